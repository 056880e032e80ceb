#ifndef VORN_PLUGIN_RESULT_CODES_H
#define VORN_PLUGIN_RESULT_CODES_H

#include <cerrno>
#include <cstdint>

namespace vorn {

// Result codes of the plug-in: 0 for success, negative (Windows-style) for
// failure.
constexpr int32_t kOk = 0;
constexpr int32_t kMissingKeyOrArgument = -1;
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80000002);
constexpr int32_t kSm2CipherTooShort = static_cast<int32_t>(0x80000003);
constexpr int32_t kFailure = static_cast<int32_t>(0x80000008);
constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057);
constexpr int32_t kDigestSizeZero = static_cast<int32_t>(0x800705B6);
constexpr int32_t kEncryptionFailed = static_cast<int32_t>(0x80071770);
constexpr int32_t kDecryptionFailed = static_cast<int32_t>(0x80071771);
constexpr int32_t kRsaKeyNotDecodable = static_cast<int32_t>(0x80090003);
constexpr int32_t kRsaKeySizeZero = static_cast<int32_t>(0x80090004);
constexpr int32_t kDerEncodingFailed = static_cast<int32_t>(0x80090005);
constexpr int32_t kBadSignature = static_cast<int32_t>(0x80090006);
constexpr int32_t kUnknownDigest = static_cast<int32_t>(0x80090008);
constexpr int32_t kBadCaptureMode = static_cast<int32_t>(0x80090009);
constexpr int32_t kPointNotOnCurve = static_cast<int32_t>(0x80090020);
constexpr int32_t kBase64EncodeFailed = static_cast<int32_t>(0xA0071004);
constexpr int32_t kBase64DecodeFailed = static_cast<int32_t>(0xA0071005);
constexpr int32_t kPinBlockNeedsRsa = static_cast<int32_t>(0xE0010002);
constexpr int32_t kNoPassword = static_cast<int32_t>(0xE0010003);
constexpr int32_t kUnknownOutputValueType = static_cast<int32_t>(0xE0010006);
constexpr int32_t kMaxLengthReached = static_cast<int32_t>(0xE0010008);
constexpr int32_t kCharacterRefused = static_cast<int32_t>(0xE001000B);

// ResultFromErrorNumber maps a positive error number of the system or the
// regular-expression library into the result-code space; other values pass.
constexpr int32_t ResultFromErrorNumber(int32_t c) {
  if (c <= 0) return c;
  const uint32_t base = (c & 0x20000000) != 0 ? 0xA0070000u : 0x80070000u;
  return static_cast<int32_t>((static_cast<uint32_t>(c) & 0xFFFFu) | base);
}

// ResultFromErrno is the code for a library call that failed without saying
// why: the current errno mapped, or kFailure when errno is 0.
inline int32_t ResultFromErrno() {
  return errno > 0 ? ResultFromErrorNumber(errno) : kFailure;
}

}  // namespace vorn

#endif  // VORN_PLUGIN_RESULT_CODES_H
