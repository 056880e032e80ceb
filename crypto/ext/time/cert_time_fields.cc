/*
 * Splits an ASN.1 time string into calendar fields and tells its two kinds apart. parse_time reads
 * digits by position: the kind sets the width of the year, and everything after it sits at fixed
 * distances from the year's end. Digits are required through the minutes.
 */
#include "cert_time_fields.h"

#include <cstddef>

namespace ext::cert_time {
namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool all_digits(const unsigned char *s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!is_digit(s[i])) return false;
  return true;
}

// Both bytes must already be known to be digits.
int pair_at(const unsigned char *s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

}  // namespace

bool parse_time(const ASN1_STRING *tm, TimeKind kind, Fields *out) {
  if (tm == nullptr) return false;
  const int length = ASN1_STRING_length(tm);
  const unsigned char *s = ASN1_STRING_get0_data(tm);
  const size_t year_digits = kind == TimeKind::kUtc ? 2 : 4;
  // Month, day, hour and minute take eight digits, so they end at 10 for UTCTime and at 12 for
  // GeneralizedTime.
  const size_t minute_end = year_digits + 8;
  if (s == nullptr || length < static_cast<int>(minute_end) ||
      !all_digits(s, minute_end))
    return false;
  const size_t n = static_cast<size_t>(length);
  if (kind == TimeKind::kUtc) {
    const int yy = pair_at(s);
    // Two-digit years cover 1950 to 2049: 49 becomes 2049 and 50 becomes 1950.
    out->year = yy < 50 ? 2000 + yy : 1900 + yy;
  } else {
    out->year = pair_at(s) * 100 + pair_at(s + 2);
  }
  const unsigned char *mdhm = s + year_digits;
  out->month = pair_at(mdhm);
  // The year and month are already stored by now, so out is not to be used after a false return.
  if (out->month < 1 || out->month > 12) return false;
  out->day = pair_at(mdhm + 2);
  out->hour = pair_at(mdhm + 4);
  out->minute = pair_at(mdhm + 6);
  // Seconds may be absent: UTCTime 2401021530Z has 11 characters where 12 are needed, so second is
  // 0.
  out->second = n >= minute_end + 2 && all_digits(s + minute_end, 2)
                    ? pair_at(s + minute_end)
                    : 0;
  out->zulu = s[n - 1] == 'Z';
  return true;
}

bool kind_of(const ASN1_STRING *tm, TimeKind *kind) {
  if (tm == nullptr) return false;
  switch (ASN1_STRING_type(tm)) {
    case V_ASN1_UTCTIME:
      *kind = TimeKind::kUtc;
      return true;
    case V_ASN1_GENERALIZEDTIME:
      *kind = TimeKind::kGeneralized;
      return true;
    default:
      return false;
  }
}

int write_bad_time(BIO *bp) {
  static constexpr char kBadTime[] = "Bad time value";
  BIO_write(bp, kBadTime, sizeof(kBadTime) - 1);
  return 0;
}

}  // namespace ext::cert_time
