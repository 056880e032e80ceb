#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "machine_info/machine_info.h"
#include "result_from_errno.h"

namespace vorn {
namespace {

// The lists are kept to what a 512-byte text holds; the record takes only
// the first 100 characters in any case.
constexpr size_t kMaxListLength = 511;
// SIOCGIFCONF is asked for at most this many interface records.
constexpr size_t kMaxInterfaces = 2048 / sizeof(ifreq);
// The interface flags (0x5347) by which GetNetInfo ranks interfaces.
constexpr unsigned kRankingFlags = IFF_UP | IFF_BROADCAST | IFF_DEBUG | IFF_RUNNING | IFF_PROMISC |
                                   IFF_ALLMULTI | IFF_MULTICAST | IFF_AUTOMEDIA;

void AppendEntry(std::string* list, const char* separator, const char* entry) {
  list->append(separator);
  list->append(entry);
  if (list->size() > kMaxListLength) list->resize(kMaxListLength);
}

// Closes the socket on every path.
class Socket {
 public:
  Socket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Calls `visit` with the request record, flags filled in, of each interface
// that has an IPv4 address and is not a loopback, in the system's order. It
// returns 0, or the mapped errno when the socket or the list fails.
int32_t ForEachInterface(const Socket& sock, const std::function<void(const ifreq&)>& visit) {
  if (sock.fd() < 0) return result::FromErrno();
  ifreq requests[kMaxInterfaces] = {};
  ifconf config{};
  config.ifc_len = sizeof(requests);
  config.ifc_req = requests;
  if (ioctl(sock.fd(), SIOCGIFCONF, &config) != 0) return result::FromErrno();
  const size_t count = static_cast<size_t>(config.ifc_len) / sizeof(ifreq);
  for (size_t i = 0; i < count && i < kMaxInterfaces; ++i) {
    ifreq request{};
    std::memcpy(request.ifr_name, requests[i].ifr_name, sizeof(request.ifr_name));
    if (ioctl(sock.fd(), SIOCGIFFLAGS, &request) != 0 || (request.ifr_flags & IFF_LOOPBACK) != 0)
      continue;
    visit(request);
  }
  return result::kOk;
}

// The interface's six-byte hardware address in uppercase digit pairs joined
// by `separator`, or an empty text when it cannot be read.
std::string HardwareAddress(const Socket& sock, ifreq request, char separator) {
  if (ioctl(sock.fd(), SIOCGIFHWADDR, &request) != 0) return {};
  const unsigned char* hw = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
  char text[18] = {};
  std::snprintf(text, sizeof(text), "%02X%c%02X%c%02X%c%02X%c%02X%c%02X", hw[0], separator, hw[1],
                separator, hw[2], separator, hw[3], separator, hw[4], separator, hw[5]);
  return text;
}

// "|" and the interface's IPv4 address in dotted form, or an empty text when
// it cannot be read.
std::string Ipv4Suffix(const Socket& sock, ifreq request) {
  if (ioctl(sock.fd(), SIOCGIFADDR, &request) != 0) return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr);
  if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) == nullptr) return {};
  return std::string("|") + text;
}

}  // namespace

int32_t GetIpAddressList(std::string* out) {
  if (out == nullptr) return result::kInvalidArgument;
  ifaddrs* addresses = nullptr;
  if (getifaddrs(&addresses) != 0) return result::FromErrno();
  std::string list;
  for (const ifaddrs* entry = addresses; entry != nullptr; entry = entry->ifa_next) {
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || entry->ifa_addr == nullptr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const int family = entry->ifa_addr->sa_family;
    const void* address;
    if (family == AF_INET) {
      address = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    } else if (family == AF_INET6) {
      address = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
    } else {
      continue;
    }
    if (inet_ntop(family, address, text, sizeof(text)) != nullptr) AppendEntry(&list, ";", text);
  }
  freeifaddrs(addresses);
  *out = list.empty() ? std::string() : list.substr(1);
  return result::kOk;
}

int32_t GetMacAddressList(std::string* out) {
  if (out == nullptr) return result::kInvalidArgument;
  Socket sock;
  std::string list;
  const int32_t code = ForEachInterface(sock, [&](const ifreq& request) {
    const char* separator = list.empty() ? "1||" : ";";
    AppendEntry(&list, separator, HardwareAddress(sock, request, '-').c_str());
  });
  if (code != result::kOk) return code;
  *out = list.empty() ? "XX-XX-XX-XX-XX-XX" : list;
  return result::kOk;
}

int32_t GetNetInfo(std::string* out, int best_only) {
  if (out == nullptr) return result::kInvalidArgument;
  Socket sock;
  std::string list;
  std::string best;
  unsigned best_rank = 0;
  const int32_t code = ForEachInterface(sock, [&](const ifreq& request) {
    const std::string entry = HardwareAddress(sock, request, ':') + Ipv4Suffix(sock, request);
    const unsigned rank = static_cast<unsigned short>(request.ifr_flags) & kRankingFlags;
    if (rank > best_rank) {
      best_rank = rank;
      best = entry;
    }
    AppendEntry(&list, list.empty() ? "" : ";", entry.c_str());
  });
  if (code != result::kOk) return code;
  *out = best_rank != 0 && best_only == 1 ? best : list;
  return result::kOk;
}

}  // namespace vorn
