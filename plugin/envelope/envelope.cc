/*
 * Turns a value into encrypted hexadecimal text. The callback checks its context, decodes the
 * server random into a mask, builds a block of length prefix and masked value, and passes it to
 * EncryptBlock, which chooses SM2 or RSA by cipher type. Each stage hands its own buffer to the
 * next and the first failure code ends the run; out is passed only to the final HexEncode.
 */
#include "envelope/envelope.h"

#include "encoding/base64.h"
#include "encoding/hex.h"
#include "envelope/rsa.h"
#include "envelope/sm2_encrypt.h"
#include "result_codes.h"

namespace vorn {
namespace {

constexpr int kSm2PointSize = 64;

int32_t EncryptBlock(const EnvelopeContext& context, const WipingBuffer& block, int length,
                     WipingBuffer* cipher) {
  if (context.cipherType != 1)
    return RsaPublicEncrypt(context.publicKey, context.publicKeyLength, block.data(), length, cipher,
                            kRsaPkcs1Padding);
  // The call below reads 32 bytes of x and 32 of y straight from the pointer, so the length has to
  // be settled first.
  if (context.publicKeyLength != kSm2PointSize) return result::kInvalidArgument;
  WipingBuffer raw;
  if (const int32_t code = Sm2PublicEncrypt(block.data(), length, context.publicKey, kSm2PointSize / 2,
                                            context.publicKey + kSm2PointSize / 2, kSm2PointSize / 2, &raw);
      code != result::kOk)
    return code;
  return Sm2RawCipherToDer(raw.data(), raw.length(), cipher, false);
}

}  // namespace

int32_t EnvelopeValueCallback(const unsigned char* value, int n, WipingBuffer* out, void* context) {
  const auto* envelope = static_cast<const EnvelopeContext*>(context);
  if (envelope == nullptr || value == nullptr || n <= 0 || out == nullptr ||
      envelope->serverRandom == nullptr || envelope->serverRandomLength <= 0 ||
      envelope->publicKey == nullptr)
    return result::kInvalidArgument;
  // Two decimal digits carry the length; a longer value has no defined prefix.
  if (n > kMaxEnvelopeValueLength) return result::kInvalidArgument;
  WipingBuffer mask;
  if (const int32_t code = Base64DecodeAlloc(envelope->serverRandom, envelope->serverRandomLength, &mask);
      code != result::kOk)
    return code;
  // A text without a single Base64 byte cannot mask anything.
  if (mask.length() == 0) return result::kInvalidArgument;

  WipingBuffer block = WipingBuffer::Allocate(static_cast<size_t>(n) + 3);
  if (!block) return result::kOutOfMemory;
  // A value of 7 bytes gets the prefix "07" and one of 16 bytes "16"; the prefix itself is not
  // masked.
  block.data()[0] = static_cast<unsigned char>('0' + n / 10);
  block.data()[1] = static_cast<unsigned char>('0' + n % 10);
  // With an 8-byte mask, value byte 9 is XOR-ed with mask byte 9 % 8 = 1.
  for (int i = 0; i < n; ++i) block.data()[2 + i] = value[i] ^ mask.data()[i % mask.length()];

  WipingBuffer cipher;
  if (const int32_t code = EncryptBlock(*envelope, block, n + 2, &cipher); code != result::kOk) return code;
  return HexEncode(cipher.data(), cipher.length(), out, false);
}

}  // namespace vorn
