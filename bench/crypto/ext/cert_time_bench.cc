// The certificate-time printers against the library's own ASN1_TIME_print,
// each writing one time per iteration to a memory BIO that is emptied as it
// goes.
#include <benchmark/benchmark.h>

#include <openssl/asn1.h>
#include <openssl/bio.h>

#include "ext/cert_time.h"

namespace {

using Printer = int (*)(BIO *, const ASN1_TIME *);

// The printer is a parameter so that both sides run the same loop. `value` must be in the format
// that `type` calls for.
void Print(benchmark::State &state, Printer printer, int type, const char *value) {
  ASN1_TIME *tm = ASN1_STRING_type_new(type);
  // A length of -1 makes the call take the length from the terminating NUL.
  ASN1_STRING_set(tm, value, -1);
  BIO *bio = BIO_new(BIO_s_mem());
  for (auto _ : state) {
    if (printer(bio, tm) != 1) {
      // Leaving the loop with break rather than return lets the frees below run after a failure.
      state.SkipWithError("print failed");
      break;
    }
    (void)BIO_reset(bio);
  }
  BIO_free(bio);
  ASN1_STRING_free(tm);
  // Yields the items_per_second counter, so the result reads as operations per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// UTCTime has a two-digit year, here 20 for 2020, while GeneralizedTime below spells out all four
// digits.
constexpr char kUtc[] = "201231235959Z";
constexpr char kGeneralized[] = "20200615123456Z";

}  // namespace

// Names in a pair differ only in the ours or library part. ASN1_TIME_print is registered under
// both compact and local so that each of our printers has a peer with the same last part.
BENCHMARK_CAPTURE(Print, utctime/ours/compact, ext::ASN1_TIME_print_compact,
                  V_ASN1_UTCTIME, kUtc);
BENCHMARK_CAPTURE(Print, utctime/library/compact, ASN1_TIME_print, V_ASN1_UTCTIME,
                  kUtc);
BENCHMARK_CAPTURE(Print, utctime/ours/local, ext::ASN1_TIME_print_local,
                  V_ASN1_UTCTIME, kUtc);
BENCHMARK_CAPTURE(Print, utctime/library/local, ASN1_TIME_print, V_ASN1_UTCTIME,
                  kUtc);
BENCHMARK_CAPTURE(Print, generalized/ours/compact, ext::ASN1_TIME_print_compact,
                  V_ASN1_GENERALIZEDTIME, kGeneralized);
BENCHMARK_CAPTURE(Print, generalized/library/compact, ASN1_TIME_print,
                  V_ASN1_GENERALIZEDTIME, kGeneralized);
BENCHMARK_CAPTURE(Print, generalized/ours/local, ext::ASN1_TIME_print_local,
                  V_ASN1_GENERALIZEDTIME, kGeneralized);
BENCHMARK_CAPTURE(Print, generalized/library/local, ASN1_TIME_print,
                  V_ASN1_GENERALIZEDTIME, kGeneralized);
