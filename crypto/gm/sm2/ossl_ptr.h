#ifndef VORN_CRYPTO_GM_SM2_OSSL_PTR_H
#define VORN_CRYPTO_GM_SM2_OSSL_PTR_H

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>

#include <memory>

// Owning handles for the library objects the SM2 code creates per call.
namespace gm::sm2 {

struct BnClearFree {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct BnCtxFree {
  void operator()(BN_CTX* ctx) const {
    BN_CTX_end(ctx);
    BN_CTX_free(ctx);
  }
};
struct GroupFree {
  void operator()(EC_GROUP* group) const { EC_GROUP_free(group); }
};
struct PointClearFree {
  void operator()(EC_POINT* point) const { EC_POINT_clear_free(point); }
};
struct SigFree {
  void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};

// Every BIGNUM here is cleared on release: most hold secrets or values
// derived from them, and telling them apart is not worth a second type.
using BnPtr = std::unique_ptr<BIGNUM, BnClearFree>;
using GroupPtr = std::unique_ptr<EC_GROUP, GroupFree>;
using PointPtr = std::unique_ptr<EC_POINT, PointClearFree>;
using SigPtr = std::unique_ptr<ECDSA_SIG, SigFree>;

// A BN_CTX with one frame started, so that temporaries come from
// BN_CTX_get and go away with the context. Its numbers live on the secure
// heap, which clears them when they are released.
class BnCtxFrame {
 public:
  BnCtxFrame() : ctx_(BN_CTX_secure_new()) {
    if (ctx_) BN_CTX_start(ctx_.get());
  }
  explicit operator bool() const { return ctx_ != nullptr; }
  BN_CTX* get() const { return ctx_.get(); }
  // Returns a zero temporary or null. Once one request fails every later one
  // does too, so checking the last of a series covers them all.
  BIGNUM* next() const { return ctx_ ? BN_CTX_get(ctx_.get()) : nullptr; }

 private:
  std::unique_ptr<BN_CTX, BnCtxFree> ctx_;
};

// Drops whatever the library pushes onto the error queue in its scope, for
// the SM2 functions that report only through their result.
class ErrorQueueScope {
 public:
  ErrorQueueScope() { ERR_set_mark(); }
  ~ErrorQueueScope() { ERR_pop_to_mark(); }
  ErrorQueueScope(const ErrorQueueScope&) = delete;
  ErrorQueueScope& operator=(const ErrorQueueScope&) = delete;
};

// Wipes a fixed-size stack buffer of secrets when it goes out of scope.
template <size_t N>
class SecretBytes {
 public:
  SecretBytes() = default;
  ~SecretBytes() { OPENSSL_cleanse(bytes_, N); }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  unsigned char* data() { return bytes_; }

 private:
  unsigned char bytes_[N] = {};
};

// Wipes a value of secrets (plain data) when it goes out of scope.
template <typename T>
struct Wiped {
  Wiped() = default;
  ~Wiped() { OPENSSL_cleanse(&value, sizeof(value)); }
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  T value{};
};

}  // namespace gm::sm2

#endif
