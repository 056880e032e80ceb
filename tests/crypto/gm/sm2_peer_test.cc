// Cross-checks with the installed library's own SM2 (EVP), as an independent
// peer, on the recommended curve.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "gm/sm2.h"
#include "gm/sm3.h"
#include "sm2_test_util.h"

namespace gm::test {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// --- The DER SM2 cipher text, SEQUENCE { x, y INTEGER, C3, C2 OCTET STRING }.

void AppendDer(Bytes& out, uint8_t tag, const Bytes& content) {
  // Lengths below 0x80 take one byte. Longer ones take 0x80 plus the count of length bytes, then
  // the length with its high byte first: 200 becomes 81 C8 and 300 becomes 82 01 2C.
  out.push_back(tag);
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    Bytes len;
    // The low byte is taken first and each later one goes in front of it, which leaves the bytes
    // in big-endian order.
    for (size_t v = n; v; v >>= 8)
      len.insert(len.begin(), static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), content.begin(), content.end());
}

// Gives the shortest INTEGER content for a big-endian number. Leading zeros go, but one byte is
// kept so that zero is 00, and a 00 is put in front when the top bit is set, since DER integers
// are signed: 00 00 85 becomes 00 85. n must be at least 1, because v[0] is read.
Bytes DerInteger(const uint8_t* be, size_t n) {
  size_t skip = 0;
  while (skip + 1 < n && be[skip] == 0) ++skip;
  Bytes v(be + skip, be + n);
  if (v[0] & 0x80) v.insert(v.begin(), 0);
  return v;
}

Bytes C1C2C3ToDer(const Bytes& c) {
  // 97 is the 04 prefix, 32 bytes each for x and y, and 32 for C3. The input must be at least that
  // long, or the unsigned subtraction wraps.
  const size_t mlen = c.size() - 97;
  Bytes body;
  AppendDer(body, 0x02, DerInteger(&c[1], 32));
  AppendDer(body, 0x02, DerInteger(&c[33], 32));
  // C3 sits at the end of our format but comes before C2 in the DER form. For a 1-byte message c
  // has 98 bytes: C2 is c[65] and C3 is c[66] to c[97].
  AppendDer(body, 0x04, Bytes(c.end() - 32, c.end()));
  AppendDer(body, 0x04, Bytes(c.begin() + 65, c.begin() + 65 + mlen));
  Bytes der;
  AppendDer(der, 0x30, body);
  return der;
}

// Reads one element of `tag` at `pos` and returns its content.
Bytes ReadDer(const Bytes& der, size_t& pos, uint8_t tag) {
  if (pos + 2 > der.size() || der[pos] != tag)
    throw std::runtime_error("bad DER tag");
  size_t len = der[pos + 1];
  pos += 2;
  // In the long form the low seven bits count the length bytes that follow, so 81 C8 reads one
  // byte and gives 200. at() throws if the input ends inside the length.
  if (len & 0x80) {
    const size_t count = len & 0x7F;
    len = 0;
    for (size_t i = 0; i < count; ++i) len = (len << 8) | der.at(pos++);
  }
  if (pos + len > der.size()) throw std::runtime_error("bad DER length");
  Bytes content(der.begin() + pos, der.begin() + pos + len);
  // Moves past the element, so repeated calls with the same `pos` read neighbouring elements in
  // turn.
  pos += len;
  return content;
}

// Undoes DerInteger for a coordinate: a 33-byte value loses the sign byte in front, and a shorter
// one is padded on the left. A 31-byte value gets one zero.
Bytes Fit32(const Bytes& integer) {
  Bytes v(integer.begin() + (integer.size() > 32 ? integer.size() - 32 : 0),
          integer.end());
  v.insert(v.begin(), 32 - v.size(), 0);
  return v;
}

Bytes DerToC1C2C3(const Bytes& der) {
  size_t pos = 0;
  const Bytes body = ReadDer(der, pos, 0x30);
  // `body` is a buffer of its own, so reading starts again at 0. The declarations that follow must
  // keep the element order x, y, C3, C2, because each call advances `pos`.
  pos = 0;
  const Bytes x = ReadDer(body, pos, 0x02), y = ReadDer(body, pos, 0x02);
  const Bytes c3 = ReadDer(body, pos, 0x04), c2 = ReadDer(body, pos, 0x04);
  Bytes c = {0x04};
  for (const Bytes& part : {Fit32(x), Fit32(y), c2, c3})
    c.insert(c.end(), part.begin(), part.end());
  return c;
}

// --- The peer: an EVP SM2 key built from our key pair.

class Sm2Peer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SM2_generate_key(d, x, y), 1);
    // The library expects the uncompressed point form, 04 followed by x and y.
    Bytes pub = {0x04};
    pub.insert(pub.end(), x, x + 32);
    pub.insert(pub.end(), y, y + 32);
    Bn priv = BnFromBytes(Bytes(d, d + 32));
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, priv.get());
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, pub.data(),
                                     pub.size());
    // The builder refers to the pushed BIGNUM and byte string until this call, so `priv` and `pub`
    // have to stay alive up to here.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
    EVP_PKEY* raw = nullptr;
    ASSERT_EQ(EVP_PKEY_fromdata_init(ctx.get()), 1);
    ASSERT_EQ(EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params), 1);
    // EVP_PKEY_fromdata allocates the key into the null `raw`; ownership passes to the fixture
    // here.
    pkey.reset(raw);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
  }

  // e = SM3(Z || M) by our code alone; Z with the default identifier unless
  // `id` is given.
  Bytes OurDigest(const Bytes& m, const Bytes* id = nullptr) {
    Bytes zm(32);
    // Without an identifier the default one and the built-in curve constants are used. With one,
    // the general function is called, which also needs a, b and the generator, and these are read
    // from the library's own group.
    if (id == nullptr) {
      EXPECT_EQ(SM2_compute_Z_default(x, y, zm.data()), 1);
    } else {
      Group group(EC_GROUP_new_by_curve_name(NID_sm2));
      Bn a(BN_new()), b(BN_new()), gx(BN_new()), gy(BN_new());
      EC_GROUP_get_curve(group.get(), nullptr, a.get(), b.get(), nullptr);
      EC_POINT_get_affine_coordinates(group.get(),
                                      EC_GROUP_get0_generator(group.get()),
                                      gx.get(), gy.get(), nullptr);
      EXPECT_EQ(
          SM2_compute_Z(id->data(), id->size(), a.get(), b.get(), gx.get(),
                        gy.get(), BnFromBytes(Bytes(x, x + 32)).get(),
                        BnFromBytes(Bytes(y, y + 32)).get(), zm.data()),
          1);
    }
    // The message is appended to the 32 bytes of Z and the whole is hashed in one go.
    zm.insert(zm.end(), m.begin(), m.end());
    Bytes e(32);
    SM3_digest(zm.data(), zm.size(), e.data());
    return e;
  }

  // A signing or verifying EVP context over SM3 with the default identifier
  // unless `id` is given.
  MdCtx DigestContext(bool sign, const Bytes* id = nullptr) {
    MdCtx md(EVP_MD_CTX_new());
    PkeyCtx pctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    if (id == nullptr)
      EXPECT_GT(EVP_PKEY_CTX_set1_id(pctx.get(), SM2_DEFAULT_ID,
                                     SM2_DEFAULT_ID_LENGTH),
                0);
    else
      EXPECT_GT(EVP_PKEY_CTX_set1_id(pctx.get(), id->data(), id->size()), 0);
    // The identifier has to be set on the key context, and that context attached, before the init
    // call, because Z is hashed ahead of the message. Attaching does not transfer ownership, so
    // the context still has to be freed by us.
    EVP_MD_CTX_set_pkey_ctx(md.get(), pctx.get());
    const EVP_MD* sm3 = EVP_get_digestbyname("SM3");
    EXPECT_EQ(
        sign
            ? EVP_DigestSignInit(md.get(), nullptr, sm3, nullptr, pkey.get())
            : EVP_DigestVerifyInit(md.get(), nullptr, sm3, nullptr, pkey.get()),
        1);
    pkey_ctxs.push_back(std::move(pctx));  // must outlive the digest context
    return md;
  }

  unsigned char d[32], x[32], y[32];
  Pkey pkey;
  // The digest contexts are locals of the test bodies and are gone before the fixture is
  // destroyed, so keeping the key contexts here satisfies the lifetime rule. Moving a unique_ptr
  // leaves the raw pointer inside the digest context valid.
  std::vector<PkeyCtx> pkey_ctxs;
};

TEST_F(Sm2Peer, LibrarySignatureVerifiesWithOurs) {
  const Bytes m = {'p', 'e', 'e', 'r', ' ', 's', 'i', 'g', 'n', 'e', 'd'};
  // The long identifier's bit length (0x0960) fills both bytes of ENTL.
  const Bytes long_id(300, 'L');
  // The cast gives both list elements the same type; a bare nullptr beside a pointer would not let
  // the list type be deduced.
  for (const Bytes* id : {static_cast<const Bytes*>(nullptr), &long_id}) {
    SCOPED_TRACE(id ? "300-byte identifier" : "default identifier");
    MdCtx md = DigestContext(true, id);
    size_t len = 0;
    // With a null buffer this reports the largest possible size. The second call sets `len` to the
    // real one, which may be smaller since r and s vary in DER length.
    ASSERT_EQ(EVP_DigestSign(md.get(), nullptr, &len, m.data(), m.size()), 1);
    Bytes der(len);
    ASSERT_EQ(EVP_DigestSign(md.get(), der.data(), &len, m.data(), m.size()),
              1);
    // d2i advances the pointer it is given, so it works on a copy and is told `len`, not the size
    // of the buffer.
    const unsigned char* p = der.data();
    Sig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(len)));
    ASSERT_TRUE(sig);
    const Bytes r = Bytes32(ECDSA_SIG_get0_r(sig.get()));
    const Bytes s = Bytes32(ECDSA_SIG_get0_s(sig.get()));
    Bytes e = OurDigest(m, id);
    EXPECT_EQ(SM2_verify(r.data(), s.data(), x, y, e.data()), 1);
    // One flipped bit of the digest must make the same signature fail.
    e[0] ^= 0x80;
    EXPECT_EQ(SM2_verify(r.data(), s.data(), x, y, e.data()), 0);
    ERR_clear_error();
  }
}

TEST_F(Sm2Peer, OurSignatureVerifiesWithTheLibrary) {
  const Bytes m(100, 'q');
  const Bytes e = OurDigest(m);
  unsigned char r[32], s[32];
  ASSERT_EQ(SM2_sign(e.data(), d, r, s), 1);
  Sig sig(ECDSA_SIG_new());
  // set0 hands both new numbers over to the signature object, so they must not be freed here.
  ECDSA_SIG_set0(sig.get(), BN_bin2bn(r, 32, nullptr),
                 BN_bin2bn(s, 32, nullptr));
  unsigned char* der = nullptr;
  const int len = i2d_ECDSA_SIG(sig.get(), &der);
  ASSERT_GT(len, 0);
  MdCtx md = DigestContext(false);
  EXPECT_EQ(EVP_DigestVerify(md.get(), der, len, m.data(), m.size()), 1);
  // A one-shot verification finishes its context, so the second message gets a fresh one.
  MdCtx md2 = DigestContext(false);
  const Bytes other(100, 'Q');
  // 0 means that the signature does not match; a negative value would be an error of another kind.
  EXPECT_EQ(EVP_DigestVerify(md2.get(), der, len, other.data(), other.size()),
            0);
  OPENSSL_free(der);
}

TEST_F(Sm2Peer, OurCipherTextDecryptsWithTheLibrary) {
  // 1 and 32 bytes fit the short DER length for C2, while 200 needs the long form 81 C8. For the
  // key stream, 32 bytes are exactly one SM3 output and 200 bytes need seven.
  for (size_t mlen : {1, 32, 200}) {
    SCOPED_TRACE(mlen);
    Bytes m(mlen);
    RAND_bytes(m.data(), static_cast<int>(mlen));
    Bytes c(mlen + SM2_CIPHERTEXT_OVERHEAD);
    ASSERT_EQ(SM2_encrypt(Sm2Nid(), m.data(), static_cast<int>(mlen),
                          BnFromBytes(Bytes(x, x + 32)).get(),
                          BnFromBytes(Bytes(y, y + 32)).get(), c.data()),
              1);
    const Bytes der = C1C2C3ToDer(c);
    PkeyCtx ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
    size_t len = 0;
    ASSERT_EQ(
        EVP_PKEY_decrypt(ctx.get(), nullptr, &len, der.data(), der.size()), 1);
    Bytes plain(len);
    ASSERT_EQ(
        EVP_PKEY_decrypt(ctx.get(), plain.data(), &len, der.data(), der.size()),
        1);
    // The size query may report more than the message length, so the buffer is cut to what was
    // written before comparing.
    plain.resize(len);
    EXPECT_EQ(plain, m);
  }
}

TEST_F(Sm2Peer, LibraryCipherTextDecryptsWithOurs) {
  for (size_t mlen : {1, 32, 200}) {
    SCOPED_TRACE(mlen);
    Bytes m(mlen);
    RAND_bytes(m.data(), static_cast<int>(mlen));
    PkeyCtx ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_encrypt_init(ctx.get()), 1);
    size_t len = 0;
    ASSERT_EQ(EVP_PKEY_encrypt(ctx.get(), nullptr, &len, m.data(), m.size()),
              1);
    Bytes der(len);
    ASSERT_EQ(EVP_PKEY_encrypt(ctx.get(), der.data(), &len, m.data(), m.size()),
              1);
    // The first call gave an upper bound; the true length depends on how many bytes the two
    // INTEGERs need.
    der.resize(len);
    const Bytes c = DerToC1C2C3(der);
    // Confirms that the coordinates were brought back to 32 bytes each before our decryption sees
    // the data.
    ASSERT_EQ(c.size(), mlen + SM2_CIPHERTEXT_OVERHEAD);
    Bytes plain(mlen);
    ASSERT_EQ(SM2_decrypt(Sm2Nid(), c.data(), static_cast<int>(c.size()),
                          BnFromBytes(Bytes(d, d + 32)).get(), plain.data()),
              1);
    EXPECT_EQ(plain, m);
  }
}

}  // namespace
}  // namespace gm::test
