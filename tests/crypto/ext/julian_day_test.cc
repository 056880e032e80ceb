#include <gtest/gtest.h>

#include "ext/cert_time.h"

namespace ext {
namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

TEST(JulianDay, KnownDays) {
  EXPECT_EQ(date_to_julian(2000, 1, 1), 2451545);  // the J2000 epoch
  EXPECT_EQ(date_to_julian(1970, 1, 1), 2440588);  // the Unix epoch
  EXPECT_EQ(date_to_julian(1900, 1, 1), 2415021);
}

// Walks the calendar day by day: every date of 1900-9999 must get the next
// day number, and that number must convert back to the same date.
TEST(JulianDay, EveryDayFrom1900To9999RoundTrips) {
  long expected = date_to_julian(1900, 1, 1);
  for (int y = 1900; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= DaysInMonth(y, m); ++d, ++expected) {
        ASSERT_EQ(date_to_julian(y, m, d), expected) << y << '-' << m << '-' << d;
        int yy = 0, mm = 0, dd = 0;
        julian_to_date(expected, &yy, &mm, &dd);
        ASSERT_EQ(yy, y) << expected;
        ASSERT_EQ(mm, m) << expected;
        ASSERT_EQ(dd, d) << expected;
      }
    }
  }
  EXPECT_EQ(expected, date_to_julian(10000, 1, 1));
}

TEST(JulianDay, DayPastMonthEndCountsOn) {
  EXPECT_EQ(date_to_julian(2020, 6, 31), date_to_julian(2020, 7, 1));
  EXPECT_EQ(date_to_julian(2020, 2, 30), date_to_julian(2020, 3, 1));
}

}  // namespace
}  // namespace ext
