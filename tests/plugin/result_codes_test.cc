#include "result_codes.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(FromErrorNumber, MapsPositiveNumbersIntoTheErrorFacilities) {
  const struct {
    int32_t number;
    uint32_t expected;
  } cases[] = {
      {8, 0x80070008},            // REG_EPAREN
      {0x12345, 0x80072345},      // only the low 16 bits are kept
      {0x20000005, 0xA0070005},   // bit 29 selects the other facility
      {0x7FFFFFFF, 0xA007FFFF},
      {0, 0},
      {-5, static_cast<uint32_t>(-5)},  // codes pass unchanged
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(result::FromErrorNumber(c.number)),
              c.expected)
        << "for " << c.number;
  }
}

}  // namespace
}  // namespace vorn
