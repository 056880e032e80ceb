/*
 * Checks the compact and local-time printers for ASN.1 times by capturing what they write to a
 * memory BIO and comparing text and return value together. The vector tests build a string from
 * each stanza and take the expected text from it; local printing there uses an injected offset, so
 * those results do not depend on the machine. The MachineZone tests instead change the TZ variable
 * of the process and put it back afterwards.
 */
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "crypto/ext/ossl_ptr.h"
#include "crypto/ext/time/local_print.h"
#include "ext/cert_time.h"
#include "vector_file.h"

namespace ext {
namespace {

using StringPtr = OsslPtr<ASN1_STRING, ASN1_STRING_free>;

int TypeNamed(const std::string& name) {
  if (name == "UTCTime") return V_ASN1_UTCTIME;
  if (name == "GeneralizedTime") return V_ASN1_GENERALIZEDTIME;
  if (name == "IA5String") return V_ASN1_IA5STRING;
  throw std::runtime_error("unknown type " + name);
}

// ASN1_STRING_set stores the bytes without judging them, so malformed times can be built from the
// vectors as well.
StringPtr MakeTime(int type, const std::string& value) {
  StringPtr tm(ASN1_STRING_type_new(type));
  if (!tm || !ASN1_STRING_set(tm.get(), value.data(), value.size()))
    throw std::runtime_error("cannot make a time");
  return tm;
}

// What one printer call wrote and answered.
struct Printed {
  int result;
  std::string text;
  bool operator==(const Printed& o) const {
    return result == o.result && text == o.text;
  }
};

std::ostream& operator<<(std::ostream& os, const Printed& p) {
  return os << p.result << " \"" << p.text << '"';
}

template <typename Print>
Printed Capture(Print print) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  const int result = print(bio.get());
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  // `data` points into memory owned by the BIO, so the text is copied before the BIO is freed on
  // return.
  return {result, std::string(data, static_cast<size_t>(n))};
}

using Printer = int (*)(BIO*, const ASN1_STRING*);

Printed Print(Printer printer, const ASN1_STRING* tm) {
  return Capture([&](BIO* b) { return printer(b, tm); });
}

// A stanza without a Result expects success, which is 1. The text counts even where the call is
// expected to fail.
Printed Expected(const vorn::test::Stanza& v, const std::string& key) {
  return {v.Has("Result") ? std::stoi(v.Text("Result")) : 1, v.Text(key)};
}

// The dispatcher, and the printer of the value's own type when it has one.
std::vector<Printer> CompactPrinters(int type) {
  std::vector<Printer> printers{ASN1_TIME_print_compact};
  if (type == V_ASN1_UTCTIME) printers.push_back(ASN1_UTCTIME_print_compact);
  if (type == V_ASN1_GENERALIZEDTIME)
    printers.push_back(ASN1_GENERALIZEDTIME_print_compact);
  return printers;
}

TEST(CompactTimePrinters, PrintTheVectors) {
  for (const auto& v : vorn::test::ReadVectorFile("cert_time.txt")) {
    if (!v.Has("Compact")) continue;
    SCOPED_TRACE(v.line());
    const int type = TypeNamed(v.Text("Type"));
    const StringPtr tm = MakeTime(type, v.Text("Value"));
    for (Printer printer : CompactPrinters(type))
      EXPECT_EQ(Print(printer, tm.get()), Expected(v, "Compact"));
  }
}

// The zone of the local-time printers, set per vector.
long g_seconds_east = 0;
// Gives the same offset for every instant, so no summer-time rule affects the vectors.
bool FixedOffset(std::time_t, long* seconds_east) {
  *seconds_east = g_seconds_east;
  return true;
}

TEST(LocalTimePrinters, PrintTheVectorsInTheirZones) {
  for (const auto& v : vorn::test::ReadVectorFile("cert_time.txt")) {
    if (!v.Has("Local")) continue;
    SCOPED_TRACE(v.line());
    const int type = TypeNamed(v.Text("Type"));
    const StringPtr tm = MakeTime(type, v.Text("Value"));
    // West holds minutes west of UTC while the printer takes seconds east: -480 becomes 28800,
    // eight hours east.
    g_seconds_east = -60L * std::stol(v.Text("West"));
    const Printed expected = Expected(v, "Local");
    cert_time::TimeKind kind;
    // print_local needs a kind. A value for which none is found goes through the public printer,
    // which must then give the expected answer itself.
    if (cert_time::kind_of(tm.get(), &kind)) {
      EXPECT_EQ(Capture([&](BIO* b) {
                  return cert_time::print_local(b, tm.get(), kind, FixedOffset);
                }),
                expected);
    } else {
      EXPECT_EQ(Print(ASN1_TIME_print_local, tm.get()), expected);
    }
  }
}

// The public printers take the machine's zone, at the instant printed.
class MachineZone : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset TZ leaves saved_ without a value, so TearDown can tell it from an empty one and
    // remove the variable again.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static void Use(const char* tz) {
    setenv("TZ", tz, 1);
    // The C library keeps the zone it last read; tzset makes it look at TZ again.
    tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(MachineZone, EightHoursEast) {
  // POSIX offsets count westward, so -8 means eight hours east. 12:34:56 becomes 20:34:56, and the
  // last second of 2020 moves into 1 January 2021.
  Use("<+08>-8");
  const StringPtr gt = MakeTime(V_ASN1_GENERALIZEDTIME, "20200615123456Z");
  const StringPtr utc = MakeTime(V_ASN1_UTCTIME, "201231235959Z");
  const Printed gt_local{1, "20200615203456"};
  EXPECT_EQ(Print(ASN1_TIME_print_local, gt.get()), gt_local);
  EXPECT_EQ(Print(ASN1_GENERALIZEDTIME_print_local, gt.get()), gt_local);
  EXPECT_EQ(Print(ASN1_UTCTIME_print_local, utc.get()),
            (Printed{1, "20210101075959"}));
}

TEST_F(MachineZone, SummerTimeCountsAtTheInstantPrinted) {
  // Summer time runs from the last Sunday of March to the last Sunday of October. Noon UTC must
  // print as 13:00 in January and 14:00 in June, whatever the season in which the test runs.
  Use("CET-1CEST,M3.5.0,M10.5.0/3");
  const StringPtr winter = MakeTime(V_ASN1_GENERALIZEDTIME, "20200115120000Z");
  const StringPtr summer = MakeTime(V_ASN1_GENERALIZEDTIME, "20200615120000Z");
  EXPECT_EQ(Print(ASN1_TIME_print_local, winter.get()),
            (Printed{1, "20200115130000"}));
  EXPECT_EQ(Print(ASN1_TIME_print_local, summer.get()),
            (Printed{1, "20200615140000"}));
}

// A null time still writes the error text, and the answer is 0.
TEST(TimePrinters, NullTimeIsABadValue) {
  const Printed bad{0, "Bad time value"};
  EXPECT_EQ(Print(ASN1_TIME_print_compact, nullptr), bad);
  EXPECT_EQ(Print(ASN1_TIME_print_local, nullptr), bad);
}

}  // namespace
}  // namespace ext
