/*
 * Prints a certificate time as fourteen digits of local time. print_local turns the parsed date
 * into a Julian day, asks the offset source about that instant, shifts the seconds and the day,
 * and converts back. Working in day numbers lets month and year ends carry without calendar logic
 * here.
 */
#include "local_print.h"

#include "ext/cert_time.h"

namespace ext {
namespace cert_time {
namespace {

constexpr long kSecondsPerDay = 86400;
// The number date_to_julian gives for 1970-01-01; subtracting it leaves days since the Unix epoch.
constexpr long kUnixEpochJulianDay = 2440588;

}  // namespace

bool system_local_offset(std::time_t utc, long *seconds_east) {
  std::tm local;
  if (localtime_r(&utc, &local) == nullptr) return false;
  *seconds_east = local.tm_gmtoff;
  return true;
}

int print_local(BIO *bp, const ASN1_STRING *tm, TimeKind kind,
                LocalOffsetSource offset_at) {
  Fields f;
  if (!parse_time(tm, kind, &f)) return write_bad_time(bp);
  const long utc_day = date_to_julian(f.year, f.month, f.day);
  const long utc_seconds = f.hour * 3600L + f.minute * 60L + f.second;
  long offset = 0;
  if (!offset_at(static_cast<std::time_t>(utc_day - kUnixEpochJulianDay) *
                         kSecondsPerDay +
                     utc_seconds,
                 &offset))
    return 0;
  // Floor division: a negative local second count belongs to an earlier day.
  const long local_seconds = utc_seconds + offset;
  // At 01:00 UTC with an offset of -18000, local_seconds is -14400. Division truncates to 0, the
  // negative remainder lowers the shift to -1, and seconds becomes 72000, which is 20:00 the day
  // before.
  long day_shift = local_seconds / kSecondsPerDay;
  if (local_seconds % kSecondsPerDay < 0) --day_shift;
  const long seconds = local_seconds - day_shift * kSecondsPerDay;
  const long local_day = utc_day + day_shift;
  if (local_day < 0) return 0;
  int year, month, day;
  julian_to_date(local_day, &year, &month, &day);
  // The shift can leave the four-digit years: 99991231233000Z at +3600 falls in year 10000 and is
  // refused.
  if (year < 1900 || year > 9999) return 0;
  return BIO_printf(bp, "%d%02d%02d%02ld%02ld%02ld", year, month, day,
                    seconds / 3600, seconds / 60 % 60, seconds % 60) > 0;
}

}  // namespace cert_time

int ASN1_UTCTIME_print_local(BIO *bp, const ASN1_UTCTIME *tm) {
  return cert_time::print_local(bp, tm, cert_time::TimeKind::kUtc,
                                cert_time::system_local_offset);
}

int ASN1_GENERALIZEDTIME_print_local(BIO *bp, const ASN1_GENERALIZEDTIME *tm) {
  return cert_time::print_local(bp, tm, cert_time::TimeKind::kGeneralized,
                                cert_time::system_local_offset);
}

int ASN1_TIME_print_local(BIO *bp, const ASN1_TIME *tm) {
  cert_time::TimeKind kind;
  if (!cert_time::kind_of(tm, &kind)) return cert_time::write_bad_time(bp);
  return cert_time::print_local(bp, tm, kind, cert_time::system_local_offset);
}

}  // namespace ext
