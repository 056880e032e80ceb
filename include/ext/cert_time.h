#ifndef VORN_EXT_CERT_TIME_H
#define VORN_EXT_CERT_TIME_H

#include <openssl/asn1.h>
#include <openssl/bio.h>

// Certificate times as fourteen digits, YYYYMMDDhhmmss, beside the
// library's own ASN1_TIME_print, and the Julian-day conversions behind the
// local-time form. Everything lives in namespace `ext` so that no name can
// collide with a symbol of the installed libcrypto.
//
// A UTCTime is read as YYMMDDhhmm[ss] (YY below 50 is 20YY, else 19YY) and
// a GeneralizedTime as YYYYMMDDhhmm[ss[.fraction]]; missing seconds are 0.
// Only the digits and the last character (a final 'Z') are looked at: an
// offset such as +0800 is not applied, and the day, hour and minute are
// taken without range checks. A value that is too short, has a non-digit
// where a digit is needed or a month outside 1..12 is a bad value: the
// printer writes the 14 bytes "Bad time value" and returns zero.
namespace ext {

// ASN1_UTCTIME_print_compact writes the UTCTime `tm` to `bp` as stored,
// "%d%02d%02d%02d%02d%02d" followed by "Z" when the value ends in 'Z'. It
// returns one when the text was written, zero for a bad value or a failed
// write.
int ASN1_UTCTIME_print_compact(BIO *bp, const ASN1_UTCTIME *tm);

// ASN1_GENERALIZEDTIME_print_compact is ASN1_UTCTIME_print_compact for the
// GeneralizedTime `tm`; a fraction of a second is dropped.
int ASN1_GENERALIZEDTIME_print_compact(BIO *bp,
                                       const ASN1_GENERALIZEDTIME *tm);

// ASN1_TIME_print_compact passes `tm` to ASN1_UTCTIME_print_compact or
// ASN1_GENERALIZEDTIME_print_compact by its type and returns that result.
// Any other type is a bad value.
int ASN1_TIME_print_compact(BIO *bp, const ASN1_TIME *tm);

// ASN1_UTCTIME_print_local writes the UTCTime `tm`, converted to the
// machine's local time at that instant, to `bp` as "%d%02d%02d%02d%02d%02d"
// with no zone suffix. It returns one when the text was written; zero for a
// bad value, a failed write, or a local date outside the years 1900..9999
// (then nothing is written).
int ASN1_UTCTIME_print_local(BIO *bp, const ASN1_UTCTIME *tm);

// ASN1_GENERALIZEDTIME_print_local is ASN1_UTCTIME_print_local for the
// GeneralizedTime `tm`.
int ASN1_GENERALIZEDTIME_print_local(BIO *bp, const ASN1_GENERALIZEDTIME *tm);

// ASN1_TIME_print_local passes `tm` to ASN1_UTCTIME_print_local or
// ASN1_GENERALIZEDTIME_print_local by its type and returns that result.
// Any other type is a bad value.
int ASN1_TIME_print_local(BIO *bp, const ASN1_TIME *tm);

// date_to_julian returns the Julian day number of the Gregorian date
// `y`-`m`-`d` (`m` from 1 to 12; a `d` past the end of the month counts on
// into the next).
long date_to_julian(int y, int m, int d);

// julian_to_date writes the Gregorian date of Julian day number `jd` to
// `y`, `m` (1 to 12) and `d`, none of which may be null.
void julian_to_date(long jd, int *y, int *m, int *d);

}  // namespace ext

#endif  // VORN_EXT_CERT_TIME_H
