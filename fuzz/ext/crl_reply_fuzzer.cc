// The online CRL check's reading of a reply and its handling of the DN on
// arbitrary text (up to the first NUL, as the check sees it). Besides
// crashes, it traps when the reordering breaks its promises (a longer
// text, an empty component, a text changed by a refusal) or a request
// carries markup taken from the DN.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/ext/crl/crl_request.h"
#include "ext/crl_text.h"

namespace {

void CheckReordering(const std::string& text) {
  std::string dn = text;
  const int result = ext::dn_reverse_rdn_order(dn.data());
  const std::string_view after(dn.c_str());
  if (result != 0) {
    if (after != text) __builtin_trap();
    return;
  }
  if (after.size() > text.size() || after.empty() || after.front() == ',' ||
      after.back() == ',' || after.find(",,") != std::string_view::npos)
    __builtin_trap();
}

void CheckRequest(const std::string& entry) {
  constexpr std::string_view kHead =
      "<request><head><type>3001</type></head><body><crldpn>";
  constexpr std::string_view kTail = "</crldpn><sn>01</sn></body></request>";
  ext::crl::RequestText request;
  if (!ext::crl::build_request(entry.c_str(), "01", &request)) return;
  const std::string_view sent = request.view();
  if (sent.size() > ext::crl::kMaxRequestLength || sent.size() < kHead.size() + kTail.size() ||
      sent.substr(0, kHead.size()) != kHead ||
      sent.substr(sent.size() - kTail.size()) != kTail)
    __builtin_trap();
  const std::string_view dn =
      sent.substr(kHead.size(), sent.size() - kHead.size() - kTail.size());
  if (dn.find_first_of("<>") != std::string_view::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(
      std::string(reinterpret_cast<const char*>(data), size).c_str());
  ext::crl::reply_status(text.c_str());
  CheckReordering(text);
  CheckRequest(text);
  return 0;
}
