// A dudect-style check that SM4 encryption and SM2 signing and decryption
// take no time that depends on their secrets. Each measurement runs the
// operation on an input of one of two classes, chosen by a coin flip: a
// fixed input (all zero, or the smallest scalars) or a fresh random one.
// Welch's t-test then compares the two classes' times, on all measurements
// and on those below several percentiles (which cuts the long tail that
// interrupts add).
// |t| above 4.5 means the classes are told apart. A control that compares
// bytes with an early exit shows what a leak looks like.
//
//   bench_gm_timing [sm4 measurements] [sm2 measurements]
//
// Defaults: 1,000,000 per SM4 implementation, 100,000 for each SM2 check.
#include <openssl/bn.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "crypto/gm/sm2/sm2_bytes.h"
#include "crypto/gm/sm2/sm2_nonce.h"
#include "crypto/gm/sm4/sm4_implementation.h"
#include "gm/sm2.h"
#include "gm/sm_objects.h"

namespace {

// The time stamp counter where there is one, else the steady clock in
// nanoseconds; only differences between the classes matter.
inline uint64_t Now() {
#if defined(__x86_64__)
  _mm_lfence();
  const uint64_t t = __rdtsc();
  _mm_lfence();
  return t;
#else
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
#endif
}

// Mean and variance of one class, updated one measurement at a time.
struct Moments {
  double n = 0, mean = 0, m2 = 0;
  void Add(double x) {
    n += 1;
    const double delta = x - mean;
    mean += delta / n;
    m2 += delta * (x - mean);
  }
  double Variance() const { return n > 1 ? m2 / (n - 1) : 0; }
};

struct WelchTest {
  Moments classes[2];
  void Add(int c, double x) { classes[c].Add(x); }
  double T() const {
    const Moments &a = classes[0], &b = classes[1];
    const double se = std::sqrt(a.Variance() / a.n + b.Variance() / b.n);
    return se > 0 ? (a.mean - b.mean) / se : 0;
  }
};

constexpr double kCropPercentiles[] = {50, 75, 90, 95, 99};
constexpr size_t kCrops = sizeof(kCropPercentiles) / sizeof(kCropPercentiles[0]);
// Measurements that only warm up caches and branch predictors, and set the
// crop thresholds.
constexpr size_t kWarmUp = 10000;
constexpr size_t kBatch = 10000;

// Runs `measure(c, i)` for class c on the i-th prepared input of a batch
// (`prepare(c, i)` makes it first), then reports the t values.
template <typename Prepare, typename Measure>
void RunLeakTest(const char *name, size_t measurements, Prepare prepare, Measure measure) {
  std::mt19937_64 coin(std::random_device{}());
  std::vector<int> classes(kBatch);
  std::vector<double> times(kBatch);
  std::vector<double> thresholds;
  WelchTest all, cropped[kCrops];
  size_t done = 0;
  for (size_t total = 0; total < measurements + kWarmUp; total += kBatch) {
    for (size_t i = 0; i < kBatch; ++i) {
      classes[i] = static_cast<int>(coin() & 1);
      prepare(classes[i], i);
    }
    for (size_t i = 0; i < kBatch; ++i) {
      const uint64_t start = Now();
      measure(classes[i], i);
      times[i] = static_cast<double>(Now() - start);
    }
    if (thresholds.empty()) {
      std::vector<double> sorted = times;
      std::sort(sorted.begin(), sorted.end());
      for (double p : kCropPercentiles)
        thresholds.push_back(sorted[static_cast<size_t>(p / 100 * (sorted.size() - 1))]);
      continue;
    }
    for (size_t i = 0; i < kBatch; ++i) {
      all.Add(classes[i], times[i]);
      for (size_t k = 0; k < kCrops; ++k)
        if (times[i] <= thresholds[k]) cropped[k].Add(classes[i], times[i]);
    }
    done += kBatch;
  }
  double worst = std::fabs(all.T());
  std::printf("%-22s %9zu measurements (%6.0f fixed, %6.0f random), mean %.0f / %.0f ticks\n", name,
              done, all.classes[0].n, all.classes[1].n, all.classes[0].mean, all.classes[1].mean);
  std::printf("%-22s t all %+.2f", "", all.T());
  for (size_t k = 0; k < kCrops; ++k) {
    std::printf("  p%.0f %+.2f", kCropPercentiles[k], cropped[k].T());
    worst = std::max(worst, std::fabs(cropped[k].T()));
  }
  std::printf("\n%-22s max |t| %.2f: %s\n", "", worst,
              worst < 4.5 ? "no difference found" : "THE CLASSES DIFFER");
  std::fflush(stdout);
}

void RandomBytes(unsigned char *p, size_t n) {
  if (RAND_bytes(p, static_cast<int>(n)) != 1) std::abort();
}

// Key schedule and four CBC blocks, as the product's envelopes run them.
void Sm4LeakTest(const gm::internal::Sm4Implementation &implementation, size_t measurements) {
  if (!gm::internal::Sm4Use(implementation)) return;
  struct Input {
    uint32_t key[4];
    unsigned char plain[64];
  };
  std::vector<Input> inputs(kBatch);
  uint32_t rk[32];
  unsigned char out[64];
  char name[64];
  std::snprintf(name, sizeof(name), "SM4 (%s)", implementation.name);
  RunLeakTest(
      name, measurements,
      [&](int c, size_t i) {
        std::memset(&inputs[i], 0, sizeof(Input));
        if (c == 1) RandomBytes(reinterpret_cast<unsigned char *>(&inputs[i]), sizeof(Input));
      },
      [&](int, size_t i) {
        unsigned char iv[16] = {};
        implementation.key_schedule(inputs[i].key, rk);
        implementation.cbc_encrypt(rk, iv, inputs[i].plain, out, 4);
      });
}

// Stops at the first non-zero byte: the random class exits early.
void ControlLeakTest(size_t measurements) {
  std::vector<std::array<unsigned char, 64>> inputs(kBatch);
  const std::array<unsigned char, 64> zero{};
  volatile int sink = 0;
  RunLeakTest(
      "control (early exit)", measurements,
      [&](int c, size_t i) {
        inputs[i].fill(0);
        if (c == 1) RandomBytes(inputs[i].data(), inputs[i].size());
      },
      [&](int, size_t i) {
        int differs = 0;
        for (size_t j = 0; j < zero.size() && !differs; ++j)
          differs = inputs[i][j] != zero[j];
        sink = differs;
      });
}

struct BnFree {
  void operator()(BIGNUM *bn) const { BN_clear_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Signing with d and k both 1 or both random below n - 1. k reaches the
// signature as the product's own draw hands it over (sm2::read_secret of 32
// bytes), in a number whose width does not depend on its value; BN_copy of
// a number would size it by the value, which shows in the time.
void Sm2LeakTest(size_t measurements) {
  const int nid = gm::sm_nid(gm::SmObject::ChinaSM2256);
  EC_GROUP *group = gm::SM2_group_new(nid);
  Bn below(BN_dup(EC_GROUP_get0_order(group)));
  EC_GROUP_free(group);
  BN_sub_word(below.get(), 2);
  struct Input {
    Bn d;
    unsigned char k[32];
  };
  std::vector<Input> inputs(kBatch);
  for (Input &input : inputs) input.d.reset(BN_secure_new());
  Bn e(BN_new()), k(BN_secure_new());
  BN_set_word(e.get(), 0x5A17);
  auto nonce = [](BIGNUM *k, const BIGNUM *, void *arg) {
    return gm::sm2::read_secret(static_cast<const unsigned char *>(arg), 32, k);
  };
  RunLeakTest(
      "SM2 sign", measurements,
      [&](int c, size_t i) {
        for (BIGNUM *v : {inputs[i].d.get(), k.get()}) {
          if (c == 0) {
            BN_one(v);
          } else {
            BN_rand_range(v, below.get());
            BN_add_word(v, 1);
          }
        }
        BN_bn2binpad(k.get(), inputs[i].k, 32);
      },
      [&](int, size_t i) {
        ECDSA_SIG *sig =
            gm::sm2::do_sign_with_nonce(e.get(), inputs[i].d.get(), nid, nonce, inputs[i].k);
        if (sig == nullptr) std::abort();
        ECDSA_SIG_free(sig);
      });
}

// Decryption, whose [d]C1 is the variable-point multiplication, with d 1 or
// random below n - 1. The cipher text is made for another key, so every
// run ends at the same C3 mismatch.
void Sm2DecryptLeakTest(size_t measurements) {
  const int nid = gm::sm_nid(gm::SmObject::ChinaSM2256);
  unsigned char own_d[32], x[32], y[32];
  if (gm::SM2_generate_key(own_d, x, y) != 1) std::abort();
  Bn bx(BN_bin2bn(x, 32, nullptr)), by(BN_bin2bn(y, 32, nullptr));
  const unsigned char message[16] = {0x3C};
  unsigned char cipher[sizeof(message) + gm::SM2_CIPHERTEXT_OVERHEAD];
  if (gm::SM2_encrypt(nid, message, sizeof(message), bx.get(), by.get(), cipher) != 1) std::abort();
  EC_GROUP *group = gm::SM2_group_new(nid);
  Bn below(BN_dup(EC_GROUP_get0_order(group)));
  EC_GROUP_free(group);
  BN_sub_word(below.get(), 2);
  std::vector<Bn> keys(kBatch);
  for (Bn &key : keys) key.reset(BN_secure_new());
  unsigned char out[sizeof(message)];
  RunLeakTest(
      "SM2 decrypt", measurements,
      [&](int c, size_t i) {
        if (c == 0) {
          BN_one(keys[i].get());
        } else {
          BN_rand_range(keys[i].get(), below.get());
          BN_add_word(keys[i].get(), 1);
        }
      },
      [&](int, size_t i) {
        if (gm::SM2_decrypt(nid, cipher, sizeof(cipher), keys[i].get(), out) != 0) std::abort();
      });
}

}  // namespace

int main(int argc, char **argv) {
  const size_t sm4 = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const size_t sm2 = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000;
  ControlLeakTest(100000);
  const gm::internal::Sm4Implementation &chosen = gm::internal::Sm4Active();
  for (size_t i = 0; i < gm::internal::kSm4ImplementationCount; ++i)
    Sm4LeakTest(*gm::internal::kSm4Implementations[i], sm4);
  gm::internal::Sm4Use(chosen);
  if (sm2 > 0) {
    Sm2LeakTest(sm2);
    Sm2DecryptLeakTest(sm2);
  }
  return 0;
}
