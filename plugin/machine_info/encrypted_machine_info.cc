/*
 * Gathers one machine identifier as text, encrypts it under the caller's RSA key and renders the
 * result as hexadecimal digits with a short trailer. The steps run in a fixed order and the first
 * failure ends the call, with `out` assigned only at the end. The key is decoded before the type
 * is checked, so a bad key text is reported ahead of an unknown type.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "encoding/base64.h"
#include "encoding/hex.h"
#include "envelope/rsa.h"
#include "machine_info/machine_info.h"
#include "result_codes.h"

namespace vorn {
namespace {

// Raw RSA takes input exactly as long as the modulus, so 128 bytes imply a 1024-bit key.
constexpr size_t kRecordSize = 128;
constexpr size_t kMaxTextLength = 100;

// Each gatherer reports whether it produced a text; its own code is not
// what the page is told.
bool GatherMachineText(unsigned type, std::string* text) {
  switch (type) {
    case kMachineIp: return GetIpAddressList(text) == result::kOk;
    case kMachineMac: return GetMacAddressList(text) == result::kOk;
    case kMachineBios: GetBiosSerial(text); return true;
    case kMachineDisk: return GetSystemDiskId(text);
    default: return false;
  }
}

}  // namespace

int32_t GetEncryptedMachineInfo(const char* key_base64, unsigned type, WipingBuffer* out) {
  if (key_base64 == nullptr || out == nullptr) return result::kInvalidArgument;
  WipingBuffer key;
  if (const int32_t code = Base64DecodeAlloc(key_base64, static_cast<int>(std::strlen(key_base64)), &key);
      code != result::kOk)
    return code;
  if (type < kMachineIp || type > kMachineDisk) return result::kInvalidArgument;
  std::string text;
  // An empty text passes: GetSystemDiskId returns true without a matching disk, and the record
  // then carries length 0.
  if (!GatherMachineText(type, &text)) return result::kInvalidArgument;

  const size_t length = text.size() < kMaxTextLength ? text.size() : kMaxTextLength;
  WipingBuffer record = WipingBuffer::Allocate(kRecordSize);
  if (!record) return result::kOutOfMemory;
  // The type byte keeps the record, read as a number, below any 1024-bit modulus.
  record.data()[0] = static_cast<unsigned char>(type);
  record.data()[1] = static_cast<unsigned char>(length);
  std::memcpy(record.data() + 2, text.data(), length);

  WipingBuffer cipher;
  if (const int32_t code = RsaPublicEncrypt(key.data(), key.length(), record.data(),
                                            static_cast<int>(kRecordSize), &cipher, kRsaNoPadding);
      code != result::kOk)
    return code;
  WipingBuffer hex;
  if (const int32_t code = HexEncode(cipher.data(), cipher.length(), &hex, false); code != result::kOk)
    return code;
  // Two digits per cipher byte, four for the trailer and one for the NUL: 128 bytes give 261.
  const size_t size = static_cast<size_t>(cipher.length()) * 2 + 5;
  WipingBuffer result = WipingBuffer::Allocate(size);
  if (!result) return result::kOutOfMemory;
  // Type 2 with 100 characters ends in "0264", as 100 is 0x64. Both values fit two digits, so the
  // text cannot outgrow `size`.
  const int written = std::snprintf(result.chars(), size, "%s%02u%02zx", hex.chars(), type, length);
  result.set_length(written);
  *out = std::move(result);
  return result::kOk;
}

}  // namespace vorn
