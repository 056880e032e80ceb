#include "ext/cert_time.h"

// The Fliegel and Van Flandern formulas; every division truncates toward
// zero, as the formulas require.
namespace ext {

long date_to_julian(int y, int m, int d) {
  const long year = y, month = m;
  const long carry = (month - 14) / 12;
  return (1461 * (year + 4800 + carry)) / 4 +
         (367 * (month - 2 - 12 * carry)) / 12 -
         (3 * ((year + 4900 + carry) / 100)) / 4 + d - 32075;
}

void julian_to_date(long jd, int *y, int *m, int *d) {
  long l = jd + 68569;
  const long n = (4 * l) / 146097;
  l -= (146097 * n + 3) / 4;
  const long i = (4000 * (l + 1)) / 1461001;
  l = l - (1461 * i) / 4 + 31;
  const long j = (80 * l) / 2447;
  *d = static_cast<int>(l - (2447 * j) / 80);
  l = j / 11;
  *m = static_cast<int>(j + 2 - 12 * l);
  *y = static_cast<int>(100 * (n - 49) + i + l);
}

}  // namespace ext
