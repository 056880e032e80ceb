#ifndef VORN_PLUGIN_RESULT_CODES_H
#define VORN_PLUGIN_RESULT_CODES_H

// Result codes of the plug-in: 32-bit signed values in the form of Windows
// result codes, 0 for success and negative for failure.

#include <cstdint>

namespace vorn::result {

constexpr int32_t Code(uint32_t bits) { return static_cast<int32_t>(bits); }

inline constexpr int32_t kOk = 0;
// The protected buffer's key step or decryption without key material or
// with an argument missing.
inline constexpr int32_t kNoKeyMaterial = -1;
inline constexpr int32_t kOutOfMemory = Code(0x80000002);
// An SM2 cipher text of 96 bytes or fewer, or an argument missing, for the
// DER step.
inline constexpr int32_t kSm2CipherTooShort = Code(0x80000003);
// Failure or not ready: random source, key derivation, an edit core without
// a buffer, machine information, bad "SetInputChar" arguments.
inline constexpr int32_t kNotReady = Code(0x80000008);
inline constexpr int32_t kInvalidArgument = Code(0x80070057);
inline constexpr int32_t kDigestSizeZero = Code(0x800705B6);
inline constexpr int32_t kEncryptionFailed = Code(0x80071770);
inline constexpr int32_t kDecryptionFailed = Code(0x80071771);
inline constexpr int32_t kRsaKeyNotDecodable = Code(0x80090003);
inline constexpr int32_t kRsaKeySizeZero = Code(0x80090004);
inline constexpr int32_t kDerEncodingFailed = Code(0x80090005);
inline constexpr int32_t kBadSignature = Code(0x80090006);
inline constexpr int32_t kUnknownDigest = Code(0x80090008);
inline constexpr int32_t kBadCaptureMode = Code(0x80090009);
inline constexpr int32_t kSm2PointNotOnCurve = Code(0x80090020);
inline constexpr int32_t kBase64EncodingFailed = Code(0xA0071004);
inline constexpr int32_t kBase64DecodingFailed = Code(0xA0071005);
// A PIN block requested with a cipher type other than 0.
inline constexpr int32_t kPinBlockCipherType = Code(0xE0010002);
inline constexpr int32_t kNoPassword = Code(0xE0010003);
inline constexpr int32_t kUnknownOutputValueType = Code(0xE0010006);
inline constexpr int32_t kMaxLengthReached = Code(0xE0010008);
inline constexpr int32_t kCharacterRefused = Code(0xE001000B);

// FromErrorNumber turns a positive error number `c` of the system, the
// thread functions or the regular-expression library into a result code:
// (c & 0xFFFF) | 0x80070000, or | 0xA0070000 when bit 29 of `c` is set. A
// value of 0 or less is returned unchanged.
constexpr int32_t FromErrorNumber(int32_t c) {
  if (c <= 0) return c;
  const uint32_t facility = (c & (1 << 29)) != 0 ? 0xA0070000u : 0x80070000u;
  return Code((static_cast<uint32_t>(c) & 0xFFFFu) | facility);
}

}  // namespace vorn::result

#endif
