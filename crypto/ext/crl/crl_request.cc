/*
 * Builds the XML request that asks about one certificate and reads the verdict out of the XML
 * reply. build_request cuts the DN out of the distribution point text, settles its RDN order, then
 * appends it and the serial, both escaped, between fixed pieces of markup. reply_status works the
 * other way, taking the body first and then the two codes inside it.
 */
#include "crl_request.h"

#include <cstring>
#include <memory>

#include "ext/crl_text.h"

namespace ext::crl {
namespace {

constexpr std::string_view kRequestHead =
    "<request><head><type>3001</type></head><body><crldpn>";
constexpr std::string_view kRequestMiddle = "</crldpn><sn>";
constexpr std::string_view kRequestTail = "</sn></body></request>";

constexpr std::string_view kLdapScheme = "ldap://";

// Finds the DN part of an LDAP URI in `entry`: after the first '/' that
// follows the scheme, up to the first '?' after that '/'.
bool dn_of_entry(const char* entry, std::string_view* dn) {
  const char* scheme = std::strstr(entry, kLdapScheme.data());
  if (scheme == nullptr) {
    *dn = entry;
    return true;
  }
  const char* host = scheme + kLdapScheme.size();
  const char* slash = std::strchr(host, '/');
  if (slash == nullptr) return false;
  const char* dn_start = slash + 1;
  if (std::strchr(host, '?') == nullptr) {
    *dn = dn_start;
    return true;
  }
  const char* query = std::strchr(dn_start, '?');
  if (query == nullptr) return false;
  *dn = {dn_start, static_cast<size_t>(query - dn_start)};
  return true;
}

bool starts_with_cn(std::string_view dn) {
  return dn.size() >= 3 && (dn[0] == 'C' || dn[0] == 'c') &&
         (dn[1] == 'N' || dn[1] == 'n') && dn[2] == '=';
}

// Escapes one character at a time, so A&B takes 7 characters of the bound instead of 3. On failure
// the part already appended stays in the request, which must then be discarded.
bool append_escaped(RequestText* request, std::string_view text) {
  for (char c : text) {
    bool ok;
    switch (c) {
      case '&': ok = request->append("&amp;"); break;
      case '<': ok = request->append("&lt;"); break;
      case '>': ok = request->append("&gt;"); break;
      case '"': ok = request->append("&quot;"); break;
      case '\'': ok = request->append("&apos;"); break;
      default: ok = request->append({&c, 1}); break;
    }
    if (!ok) return false;
  }
  return true;
}

TextPtr element(const char* text, const char* open, const char* close) {
  char* copy = nullptr;
  if (xml_get_element_text(text, open, close, &copy) != 0) return nullptr;
  return TextPtr(copy);
}

}  // namespace

bool build_request(const char* entry, std::string_view serial,
                   RequestText* request) {
  std::string_view dn;
  if (!dn_of_entry(entry, &dn)) return false;
  // A DN that does not fit unescaped cannot fit escaped either.
  if (dn.size() > kMaxRequestLength) return false;
  char ordered[kMaxRequestLength + 1];
  std::memcpy(ordered, dn.data(), dn.size());
  ordered[dn.size()] = '\0';
  // The reordering works in place, hence the writable, NUL-terminated copy. A DN that already
  // begins with CN=, in either case, keeps its order.
  if (!starts_with_cn(dn) && dn_reverse_rdn_order(ordered) != 0) return false;
  return request->append(kRequestHead) && append_escaped(request, ordered) &&
         request->append(kRequestMiddle) && append_escaped(request, serial) &&
         request->append(kRequestTail);
}

// Codes are compared as exact strings, so a status of 1 is not 0001. The status counts only beside
// a result of 1001: with it, 0000 means revoked; with another result the reply is unusable.
ReplyStatus reply_status(const char* reply) {
  const TextPtr body = element(reply, "<body>", "</body>");
  if (!body) return ReplyStatus::kUnusable;
  const TextPtr result = element(body.get(), "<result>", "</result>");
  const TextPtr status = element(body.get(), "<status>", "</status>");
  if (!result || !status || std::string_view(result.get()) != "1001")
    return ReplyStatus::kUnusable;
  const std::string_view verdict(status.get());
  if (verdict == "0001") return ReplyStatus::kGood;
  if (verdict == "0000") return ReplyStatus::kRevoked;
  return ReplyStatus::kUnusable;
}

}  // namespace ext::crl
