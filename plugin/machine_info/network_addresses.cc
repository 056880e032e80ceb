#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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
  if (sock.fd() < 0) return result::FromErrno();
  ifreq requests[kMaxInterfaces] = {};
  ifconf config{};
  config.ifc_len = sizeof(requests);
  config.ifc_req = requests;
  if (ioctl(sock.fd(), SIOCGIFCONF, &config) != 0) return result::FromErrno();
  const size_t count = static_cast<size_t>(config.ifc_len) / sizeof(ifreq);
  std::string list;
  for (size_t i = 0; i < count && i < kMaxInterfaces; ++i) {
    ifreq request{};
    std::memcpy(request.ifr_name, requests[i].ifr_name, sizeof(request.ifr_name));
    if (ioctl(sock.fd(), SIOCGIFFLAGS, &request) != 0 || (request.ifr_flags & IFF_LOOPBACK) != 0)
      continue;
    const char* separator = list.empty() ? "1||" : ";";
    char address[18] = {};
    if (ioctl(sock.fd(), SIOCGIFHWADDR, &request) == 0) {
      const unsigned char* hw = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
      std::snprintf(address, sizeof(address), "%02X-%02X-%02X-%02X-%02X-%02X", hw[0], hw[1], hw[2],
                    hw[3], hw[4], hw[5]);
    }
    AppendEntry(&list, separator, address);
  }
  *out = list.empty() ? "XX-XX-XX-XX-XX-XX" : list;
  return result::kOk;
}

}  // namespace vorn
