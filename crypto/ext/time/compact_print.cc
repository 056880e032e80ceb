/*
 * Prints a certificate time as bare digits from year to second, without moving it to another zone.
 * The public functions share print_compact; two of them fix the kind, and the third takes it from
 * the value's own type.
 */
#include "ext/cert_time.h"
#include "cert_time_fields.h"

namespace ext {
namespace {

using cert_time::Fields;
using cert_time::TimeKind;

int print_compact(BIO *bp, const ASN1_STRING *tm, TimeKind kind) {
  Fields f;
  if (!cert_time::parse_time(tm, kind, &f)) return cert_time::write_bad_time(bp);
  // UTCTime 2401021530Z prints as 20240102153000Z.
  return BIO_printf(bp, "%d%02d%02d%02d%02d%02d%s", f.year, f.month, f.day,
                    f.hour, f.minute, f.second, f.zulu ? "Z" : "") > 0;
}

}  // namespace

int ASN1_UTCTIME_print_compact(BIO *bp, const ASN1_UTCTIME *tm) {
  return print_compact(bp, tm, TimeKind::kUtc);
}

int ASN1_GENERALIZEDTIME_print_compact(BIO *bp,
                                       const ASN1_GENERALIZEDTIME *tm) {
  return print_compact(bp, tm, TimeKind::kGeneralized);
}

int ASN1_TIME_print_compact(BIO *bp, const ASN1_TIME *tm) {
  TimeKind kind;
  if (!cert_time::kind_of(tm, &kind)) return cert_time::write_bad_time(bp);
  return print_compact(bp, tm, kind);
}

}  // namespace ext
