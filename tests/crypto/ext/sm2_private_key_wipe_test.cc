// The private scalar leaves no copy behind in memory the library frees.
// The test owns the library's allocator, so it is a program of its own.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ec_key_fixtures.h"
#include "ext/ec_private_key_decode.h"
#include "ext/sm2_private_key.h"

namespace ext::test {
namespace {

// kTestScalar times the base point of the recommended curve, worked out apart
// from the library so that no multiplication with the scalar runs here.
constexpr char kPoint[] =
    "0409F9DF311E5421A150DD7D161E4BC5C672179FAD1833FC076BB08FF356F35020"
    "CCEA490CE26775A52DC6EA718CC1AA600AED05FBF35E084A6632F6072DA9AD13";
constexpr char kSm2CurveOid[] = "1.2.156.10197.1.301";

// Every block the library frees is searched for an eight-byte run of the
// scalar, in its big-endian bytes or in the little-endian words of a
// BIGNUM.
constexpr size_t kHeader = alignof(std::max_align_t);
// Both patterns are zero until SetUp fills them, so blocks freed earlier can match by accident.
unsigned char g_scalar[32];
unsigned char g_scalar_words[32];
int g_unwiped_blocks = 0;

// Compares four runs, at offsets 0, 8, 16 and 24 of the secret, with every position in the block.
// Any 15 consecutive bytes of the scalar contain one whole run, so most partial copies are caught
// too.
bool HoldsPartOf(const unsigned char* block, size_t size,
                 const unsigned char* secret) {
  for (size_t at = 0; at < 32; at += 8) {
    if (std::search(block, block + size, secret + at, secret + at + 8) !=
        block + size)
      return true;
  }
  return false;
}

// Reads the size stored in front of the block, so `p` must have come from Allocate.
size_t BlockSize(void* p) {
  size_t size;
  std::memcpy(&size, static_cast<unsigned char*>(p) - kHeader, sizeof(size));
  return size;
}

void* Allocate(size_t size, const char*, int) {
  // The header is as wide as the strictest alignment, so the pointer handed out stays aligned as
  // malloc's was. With a 16-byte header, a request for 32 takes 48.
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof(size));
  return block + kHeader;
}

void Release(void* p, const char*, int) {
  if (p == nullptr) return;
  const auto* bytes = static_cast<const unsigned char*>(p);
  const size_t size = BlockSize(p);
  // The search has to come before the free, after which the contents may not be read. A block
  // matching both patterns counts once.
  if (HoldsPartOf(bytes, size, g_scalar) ||
      HoldsPartOf(bytes, size, g_scalar_words))
    ++g_unwiped_blocks;
  std::free(static_cast<unsigned char*>(p) - kHeader);
}

// Always moves, so that a block left behind by a growing buffer is searched
// like any other.
void* Reallocate(void* p, size_t size, const char* file, int line) {
  if (p == nullptr) return Allocate(size, file, line);
  if (size == 0) {
    Release(p, file, line);
    return nullptr;
  }
  void* moved = Allocate(size, file, line);
  // As with realloc, the old block stays valid when no new one can be had.
  if (moved == nullptr) return nullptr;
  // Growing copies the old size and shrinking copies the new one.
  std::memcpy(moved, p, std::min(size, BlockSize(p)));
  Release(p, file, line);
  return moved;
}

// Runs during static initialization, ahead of the tests, because the library refuses new memory
// functions once it has allocated anything.
const bool g_hooked = CRYPTO_set_mem_functions(Allocate, Reallocate, Release);

class Sm2PrivateKeyWipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_hooked) << "the library allocated before the test began";
    const Bytes scalar = Hex(kTestScalar);
    std::copy(scalar.begin(), scalar.end(), g_scalar);
    std::reverse_copy(scalar.begin(), scalar.end(), g_scalar_words);
    // Reset last, to discard matches made against the zero patterns or by an earlier test.
    g_unwiped_blocks = 0;
  }
  void TearDown() override { ERR_clear_error(); }

  static Bytes Structure(bool with_point) {
    Bytes fields = Cat({IntegerDer(1L), IntegerDer(Hex(kTestScalar)),
                        Tlv(0xA0, OidDer(kSm2CurveOid))});
    if (with_point) {
      fields = Cat({fields, Tlv(0xA1, Tlv(V_ASN1_BIT_STRING,
                                          Cat({{0x00}, Hex(kPoint)})))});
    }
    return Tlv(kSequenceTag, fields);
  }
};

// Shows the hooks and the search work; otherwise a count of zero in the other tests would mean
// nothing.
TEST_F(Sm2PrivateKeyWipe, TheSearchFindsAnUnwipedCopy) {
  void* copy = OPENSSL_malloc(sizeof(g_scalar));
  ASSERT_NE(copy, nullptr);
  std::memcpy(copy, g_scalar, sizeof(g_scalar));
  OPENSSL_free(copy);
  EXPECT_EQ(g_unwiped_blocks, 1);
}

TEST_F(Sm2PrivateKeyWipe, DecodeAndEncode) {
  const Bytes der = Structure(true);
  const unsigned char* p = der.data();
  EC_KEY* key = d2i_SM2PrivateKey(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(key, nullptr);
  unsigned char* out = nullptr;
  const int n = i2d_SM2PrivateKey(key, &out);
  ASSERT_EQ(Bytes(out, out + n), der);
  // The encoding contains the scalar, so the test wipes its own buffer; a plain OPENSSL_free would
  // raise the count.
  OPENSSL_clear_free(out, static_cast<size_t>(n));

  // Decoding into a key that already holds the scalar covers the release of the old value as well.
  EC_KEY* caller = EC_KEY_dup(key);
  p = der.data();
  ASSERT_EQ(d2i_SM2PrivateKey(&caller, &p, static_cast<long>(der.size())),
            caller);
  EC_KEY_free(caller);
  // Blocks are searched only when freed, so both keys have to go before the count is read.
  EC_KEY_free(key);
  EXPECT_EQ(g_unwiped_blocks, 0);
}

// Decodes and frees the ASN.1 structure without making an EC_KEY, so its own cleanup is tested.
TEST_F(Sm2PrivateKeyWipe, TheStructureAlone) {
  const Bytes der = Structure(false);
  const unsigned char* p = der.data();
  SM2_PRIVATEKEY* structure =
      d2i_SM2_PRIVATEKEY(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(structure, nullptr);
  SM2_PRIVATEKEY_free(structure);
  EXPECT_EQ(g_unwiped_blocks, 0);
}

TEST_F(Sm2PrivateKeyWipe, FailedDecodes) {
  Bytes off_curve = Structure(true);
  off_curve.back() ^= 1;
  Bytes truncated = Structure(true);
  // The last ten bytes belong to the point, so the cut comes after the complete scalar.
  truncated.resize(truncated.size() - 10);
  for (const Bytes& der : {off_curve, truncated}) {
    const unsigned char* p = der.data();
    EXPECT_EQ(d2i_SM2PrivateKey(nullptr, &p, static_cast<long>(der.size())),
              nullptr);
  }
  EXPECT_EQ(g_unwiped_blocks, 0);
}

TEST_F(Sm2PrivateKeyWipe, ThroughTheFallback) {
  const Bytes der = Structure(true);
  const unsigned char* p = der.data();
  // Feeds the same bytes through the generic private-key decoder, asking for the EC type.
  EVP_PKEY* pkey =
      ext::d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(pkey, nullptr);
  EVP_PKEY_free(pkey);
  EXPECT_EQ(g_unwiped_blocks, 0);
}

}  // namespace
}  // namespace ext::test
