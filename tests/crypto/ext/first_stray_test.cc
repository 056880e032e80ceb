/*
 * Tests two searches for the first certificate that does not lie on the issuer path starting at
 * position 0. One takes a bare stack, the other a store context with its certificate and untrusted
 * stack. Both give a zero-based position, or -1 when there is no stray. The fixture supplies a
 * root, intermediate and leaf chain and an unrelated authority, and CrossCertified adds a path
 * that loops. Since -1 also answers unusable input, several tests look at the error queue too.
 */
#include <gtest/gtest.h>
#include <openssl/err.h>

#include <string>

#include "ext/chain_stray.h"
#include "test_certs.h"

namespace ext::test {
namespace {

// Members are built in the order they are declared, so unrelated_key_ has to stand before
// unrelated_, which uses it.
class FirstStray : public ::testing::Test {
 protected:
  // Runs after the certificates are made, so nothing queued while making them reaches the tests
  // that expect an empty queue.
  void SetUp() override { ERR_clear_error(); }

  Chain chain_ = MakeChain();
  Key unrelated_key_ = KeyFor("unrelated");
  Cert unrelated_ = MakeCert({{{"CN", "Unrelated CA"}}, 7, true, {}},
                             unrelated_key_.get(), nullptr, nullptr);
  // The accessors lend pointers that chain_ and unrelated_ keep owning.
  X509* root() const { return chain_.root.get(); }
  X509* intermediate() const { return chain_.intermediate.get(); }
  X509* leaf() const { return chain_.leaf.get(); }
  X509* unrelated() const { return unrelated_.get(); }
};

// Two authorities that certify each other, neither self-issued, and a leaf
// of the first.
struct CrossCertified {
  Key a_key = KeyFor("cross a"), b_key = KeyFor("cross b"),
      leaf_key = KeyFor("cross leaf");
  // Certificate a needs b as its issuer and b needs a, so one must exist first. This one has the
  // name and key of a and serves only to issue b. The real a, made later with the same name and
  // key, then fits as the issuer of b. The order of the members is therefore fixed.
  Cert b_by_a_placeholder = MakeCert({{{"CN", "Cross A"}}, 1, true, {}},
                                     a_key.get(), nullptr, nullptr);
  Cert b = MakeCert({{{"CN", "Cross B"}}, 2, true, {}}, b_key.get(),
                    b_by_a_placeholder.get(), a_key.get());
  Cert a = MakeCert({{{"CN", "Cross A"}}, 3, true, {}}, a_key.get(), b.get(),
                    b_key.get());
  Cert leaf = MakeCert({{{"CN", "cross leaf"}}, 4, false, {}}, leaf_key.get(),
                       a.get(), a_key.get());
};

TEST_F(FirstStray, StackOnTheIssuerPathInAnyOrderHasNone) {
  // The path is found by following issuers, so swapping root and intermediate changes nothing.
  EXPECT_EQ(X509_chain_first_stray(StackOf({leaf(), intermediate(), root()}).get()), -1);
  EXPECT_EQ(X509_chain_first_stray(StackOf({leaf(), root(), intermediate()}).get()), -1);
  EXPECT_EQ(X509_chain_first_stray(StackOf({leaf()}).get()), -1);
}

TEST_F(FirstStray, StackReportsTheFirstPositionOffThePath) {
  EXPECT_EQ(X509_chain_first_stray(
                StackOf({leaf(), intermediate(), root(), unrelated()}).get()),
            3);
  // Here the root and intermediate behind the stray are both on the path, yet the answer is the
  // lowest stray position, 1.
  EXPECT_EQ(X509_chain_first_stray(
                StackOf({leaf(), unrelated(), root(), intermediate()}).get()),
            1);
  // Without its intermediate, the root is off the leaf's path.
  EXPECT_EQ(X509_chain_first_stray(StackOf({leaf(), root()}).get()), 1);
}

// The root is its own issuer, so the path holds position 0 alone. The intermediate is a stray
// although the root issued it.
TEST_F(FirstStray, SelfIssuedFirstCertificateEndsThePathAtOnce) {
  EXPECT_EQ(X509_chain_first_stray(StackOf({root(), intermediate()}).get()), 1);
}

// The path runs from leaf to a, to b and back to a without meeting a self-issued certificate. The
// walk must still end, with a and b both counted as on the path and the unrelated certificate at
// position 3 as the stray.
TEST_F(FirstStray, StackWalkEndsInACrossCertifiedCycle) {
  CrossCertified cross;
  EXPECT_EQ(X509_chain_first_stray(
                StackOf({cross.leaf.get(), cross.a.get(), cross.b.get()}).get()),
            -1);
  EXPECT_EQ(X509_chain_first_stray(StackOf({cross.leaf.get(), cross.b.get(),
                                            cross.a.get(), unrelated()})
                                       .get()),
            3);
}

TEST_F(FirstStray, NullStackPushesTheErrorOfVerifyCert) {
  EXPECT_EQ(X509_chain_first_stray(nullptr), -1);
  const char* data = nullptr;
  int flags = 0;
  // Takes the entry off the queue, so the last check of this test shows that exactly one was
  // pushed.
  const unsigned long code =
      ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags);
  EXPECT_EQ(ERR_GET_LIB(code), ERR_LIB_X509);
  EXPECT_EQ(ERR_GET_REASON(code), ERR_GET_REASON(ERR_R_MALLOC_FAILURE));
  // The data is text only when this flag is set, so the test stops here before comparing it as a
  // string.
  ASSERT_TRUE(flags & ERR_TXT_STRING);
  EXPECT_STREQ(data, "function code 127");
  EXPECT_EQ(ERR_get_error(), 0u);
}

// A stack that exists but gives no starting certificate also returns -1, this time without an
// error.
TEST_F(FirstStray, EmptyStackOrNullFirstCertificateHasNone) {
  EXPECT_EQ(X509_chain_first_stray(StackOf({}).get()), -1);
  EXPECT_EQ(X509_chain_first_stray(StackOf({nullptr, root()}).get()), -1);
  EXPECT_EQ(ERR_peek_error(), 0u);
}

// Runs the same kind of search through a store context, where the certificate and the issuer test
// come from the context.
class FirstStrayUntrusted : public FirstStray {
 protected:
  // The stray position of a context for `cert` over `untrusted`, whose
  // store uses `check_issued` when one is given.
  static int StrayOf(X509* cert, STACK_OF(X509)* untrusted,
                     X509_STORE_CTX_check_issued_fn check_issued = nullptr) {
    Store store(X509_STORE_new());
    // Set before the context is initialised, because initialisation takes the callbacks over from
    // the store.
    if (check_issued) X509_STORE_set_check_issued(store.get(), check_issued);
    // Declared after store, so the context is released first. The untrusted stack stays with the
    // caller and must outlive this call.
    Ctx ctx(X509_STORE_CTX_new());
    if (!X509_STORE_CTX_init(ctx.get(), store.get(), cert, untrusted))
      throw std::runtime_error("cannot initialise a context");
    return X509_STORE_CTX_first_stray_untrusted(ctx.get());
  }
};

TEST_F(FirstStrayUntrusted, ContextCertificateFollowedByItsIssuersHasNone) {
  EXPECT_EQ(StrayOf(leaf(), StackOf({leaf(), intermediate(), root()}).get()), -1);
  // Position 0 is taken as the start even when it is an issuer.
  EXPECT_EQ(StrayOf(leaf(), StackOf({intermediate(), root()}).get()), -1);
}

TEST_F(FirstStrayUntrusted, ReportsACertificateThatIssuedNothingOnThePath) {
  // The unrelated certificate interrupts the path at position 2, before the root at 3 which does
  // belong to it.
  EXPECT_EQ(StrayOf(leaf(), StackOf({leaf(), intermediate(), unrelated(), root()})
                                .get()),
            2);
  CrossCertified cross;
  EXPECT_EQ(StrayOf(cross.leaf.get(),
                    StackOf({cross.a.get(), cross.b.get(), unrelated()}).get()),
            2);
}

int NothingIssuesAnything(X509_STORE_CTX*, X509*, X509*) { return 0; }

// With an issuer test that refuses each pair, even the true intermediate has issued nothing.
// Position 0 is still the start, so the first stray is 1.
TEST_F(FirstStrayUntrusted, UsesTheContextsIssuerTest) {
  EXPECT_EQ(StrayOf(leaf(), StackOf({leaf(), intermediate(), root()}).get(),
                    NothingIssuesAnything),
            1);
}

// Unlike a null stack given to X509_chain_first_stray, missing input here leaves the error queue
// empty.
TEST_F(FirstStrayUntrusted, NoUntrustedStackOrNoCertificateHasNoneAndNoError) {
  EXPECT_EQ(StrayOf(leaf(), nullptr), -1);
  EXPECT_EQ(StrayOf(leaf(), StackOf({}).get()), -1);
  EXPECT_EQ(StrayOf(nullptr, StackOf({leaf(), unrelated()}).get()), -1);
  EXPECT_EQ(X509_STORE_CTX_first_stray_untrusted(nullptr), -1);
  EXPECT_EQ(ERR_peek_error(), 0u);
}

}  // namespace
}  // namespace ext::test
