#ifndef VORN_TESTS_CRYPTO_EXT_DER_BUILDER_H
#define VORN_TESTS_CRYPTO_EXT_DER_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// DER written by hand, so that fixtures do not come from the code under test.
namespace ext::test {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kSequenceTag = 0x30;  // constructed, universal 16

Bytes Tlv(uint8_t tag, const Bytes& content);
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Hex(const std::string& hex);
// An INTEGER of `value`, or of the unsigned big-endian `magnitude`.
Bytes IntegerDer(long value);
Bytes IntegerDer(const Bytes& magnitude);
Bytes OidDer(const char* dotted);
// The `length` bytes of DER that the library wrote to `der` (nothing when
// `length` is not positive), which it wipes and frees.
Bytes TakeDer(unsigned char* der, int length);
// Each element of the DER SEQUENCE `der`, as its complete encoding.
std::vector<Bytes> SequenceElements(const Bytes& der);

}  // namespace ext::test

#endif
