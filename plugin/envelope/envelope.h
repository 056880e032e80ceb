#ifndef VORN_PLUGIN_ENVELOPE_ENVELOPE_H
#define VORN_PLUGIN_ENVELOPE_ENVELOPE_H

#include <cstdint>

#include "memory/wiping_buffer.h"

namespace vorn {

// A transform of the value that the protected buffer hands out: it reads the
// `length` bytes at `input`, sets `out` and returns 0 or a failure code.
using ValueTransform = int32_t (*)(const unsigned char* input, int length, WipingBuffer* out,
                                   void* context);

// What "GetValue" hands to EnvelopeValueCallback.
struct EnvelopeContext {
  int32_t cipherType;        // 1 selects SM2, anything else RSA
  const char* serverRandom;  // the page's Base64 "ServerRandom"
  int32_t serverRandomLength;
  const unsigned char* publicKey;  // the decoded built-in key
  int32_t publicKeyLength;         // 64 (SM2) or 140 (RSA)
};

// kMaxEnvelopeValueLength is the longest value whose length the envelope's
// two decimal digits can carry.
constexpr int kMaxEnvelopeValueLength = 99;

// EnvelopeValueCallback is the ValueTransform of "GetValue", `context` being
// an EnvelopeContext. It builds the envelope block (the value's length as two
// decimal digits, then the value XOR-ed with the decoded server random,
// repeated as needed), encrypts it under the public key (SM2 to the DER
// SM2_Cipher, or RSA with PKCS#1 v1.5) and sets `out` to the uppercase
// hexadecimal text. It returns 0; result::kInvalidArgument for a missing argument, a
// value longer than kMaxEnvelopeValueLength, a server random without any
// byte or an SM2 key that is not 64 bytes; or the decoding, encryption and
// memory codes.
int32_t EnvelopeValueCallback(const unsigned char* value, int n, WipingBuffer* out, void* context);

}  // namespace vorn

#endif  // VORN_PLUGIN_ENVELOPE_ENVELOPE_H
