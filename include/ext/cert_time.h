#ifndef VORN_EXT_CERT_TIME_H
#define VORN_EXT_CERT_TIME_H

// Certificate times as fourteen digits, YYYYMMDDhhmmss, beside the
// library's own ASN1_TIME_print, and the Julian-day conversions behind the
// local-time form. Everything lives in namespace `ext` so that no name can
// collide with a symbol of the installed libcrypto.
namespace ext {

// date_to_julian returns the Julian day number of the Gregorian date `y`-`m`-`d`
// (`m` from 1 to 12; a `d` past the end of the month counts on into the
// next).
long date_to_julian(int y, int m, int d);

// julian_to_date writes the Gregorian date of Julian day number `jd` to
// `y`, `m` (1 to 12) and `d`, none of which may be null.
void julian_to_date(long jd, int *y, int *m, int *d);

}  // namespace ext

#endif  // VORN_EXT_CERT_TIME_H
