#ifndef VORN_PLUGIN_MACHINE_INFO_MACHINE_INFO_H
#define VORN_PLUGIN_MACHINE_INFO_MACHINE_INFO_H

#include <cstdint>
#include <string>

#include "memory/wiping_buffer.h"

namespace vorn {

// Kinds of machine identifier, as the page asks for them.
enum MachineInfoType : unsigned {
  kMachineIp = 1,
  kMachineMac = 2,
  kMachineBios = 3,
  kMachineDisk = 4,
};

// GetEncryptedMachineInfo gathers the identifier of `type`, packs it into a
// 128-byte record (type, length cut to 100, text, zeros), encrypts the record
// with raw RSA under the DER RSAPublicKey whose Base64 text is `key_base64`
// and sets `out` to the 256 hexadecimal digits followed by the type as two
// decimal digits and the length as two lowercase hexadecimal digits. It
// returns 0, result::kInvalidArgument (also for an unknown type or no identifier), or
// the Base64, RSA and memory codes.
int32_t GetEncryptedMachineInfo(const char* key_base64, unsigned type, WipingBuffer* out);

// GetIpAddressList sets `out` to the machine's IPv4 and IPv6 addresses of
// non-loopback interfaces, joined by ";". It returns 0 or the mapped errno.
int32_t GetIpAddressList(std::string* out);

// GetMacAddressList sets `out` to "1||" and the hardware addresses of the
// non-loopback IPv4 interfaces joined by ";", or "XX-XX-XX-XX-XX-XX" when
// there is none. It returns 0 or the mapped errno.
int32_t GetMacAddressList(std::string* out);

// GetNetInfo sets `out` to one entry per non-loopback IPv4 interface,
// joined by ";": its hardware address in colon-separated pairs and "|" with
// its IPv4 address, each part left out when it cannot be read. With
// `best_only` 1 the text is the entry of the interface that ranks first by
// its flags (the first of equals) alone. It returns 0 or the mapped errno.
int32_t GetNetInfo(std::string* out, int best_only);

// GetHostProcessName sets `out` to "NAME||#||#", NAME being the upper-cased
// name of this process, or of its parent when this one is the helper
// "VelquorineHost.", and "#" when the name is empty. When the process
// status file cannot be read, `out` is left alone. It returns 0.
int32_t GetHostProcessName(std::string* out);

// ReadDeviceInfoLine sets `out` to the value after the colon on line
// `line_number` of the device-information file and returns true; false when
// the file or the line is missing, the line has no colon or its value is
// "none" in any letter case.
bool ReadDeviceInfoLine(int line_number, std::string* out);

// GetBiosSerial sets `out` to the firmware serial of the device-information
// file, or the fixed identifier when it has none.
void GetBiosSerial(std::string* out);

// GetSystemDiskId sets `out` to the name under /dev/disk/by-id of the first
// fixed, non-virtual disk, or to an empty text, and returns true; false when
// one of the two directories cannot be opened.
bool GetSystemDiskId(std::string* out);

}  // namespace vorn

#endif  // VORN_PLUGIN_MACHINE_INFO_MACHINE_INFO_H
