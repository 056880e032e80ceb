/*
 * Checks how an instance's string parameters become the element's settings. ParseIntParameter is
 * tested alone on raw text; ReadElementParameters is then run on one instance without parameters
 * and on one filled through SetParams, so defaults and overrides are seen separately.
 */
#include "scriptable/element_parameters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "instance/plugin_instance.h"

namespace vorn {
namespace {

TEST(ParseIntParameter, FollowsStrtolAndKeepsTheLow32Bits) {
  // The value is parsed as a 64-bit number and then cut to 32 bits: 4294967297 is 2^32 + 1 and
  // leaves 1, while 2147483648 sets just the sign bit and becomes INT32_MIN.
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"12", 12},
      {"  -3", -3},
      {"+7", 7},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"0x10", 0},  // base 10 only
      {"4294967297", 1},
      {"2147483648", INT32_MIN},
      {"-2147483649", INT32_MAX},
      // Beyond 64 bits the parse saturates, whose low 32 bits are all ones.
      {"99999999999999999999", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIntParameter(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(ReadElementParameters, AbsentParametersTakeTheirDefaults) {
  NPP_t npp{};
  CPluginInstance instance(&npp);
  const ElementParameters parameters = ReadElementParameters(instance);
  EXPECT_EQ(parameters.minLength, 6);
  EXPECT_EQ(parameters.maxLength, 8);
  EXPECT_EQ(parameters.outputValueType, 1);
  EXPECT_EQ(parameters.cipherType, 0);
  EXPECT_EQ(parameters.borderWidth, 1);
  EXPECT_EQ(parameters.restrictRegExp, "([!-~]+)");
  EXPECT_EQ(parameters.intensityRegExp,
            "(^[!-~]*[A-Za-z]+[!-~]*[0-9]+[!-~]*$)|"
            "(^[!-~]*[0-9]+[!-~]*[A-Za-z]+[!-~]*$)");
  EXPECT_EQ(parameters.objectId, "");
  EXPECT_EQ(parameters.keyName, "");
}

TEST(ReadElementParameters, PresentParametersReplaceDefaultsEvenWhenEmpty) {
  NPP_t npp{};
  CPluginInstance instance(&npp);
  const char* names[] = {"MinLength",      "MaxLength", "RestrictRegExp",
                         "IntensityRegExp", "ObjectID",  "KeyName",
                         "BorderWidth"};
  // Values pair with names by index. A present but unusable number does not fall back: "abc" gives
  // MinLength 0 rather than 6, and an empty MaxLength gives 0 rather than 8.
  const char* values[] = {"abc", "", "", "[0-9]+", "pwd1", "test", " 3"};
  instance.SetParams(std::size(names), const_cast<char**>(names),
                     const_cast<char**>(values));
  const ElementParameters parameters = ReadElementParameters(instance);
  EXPECT_EQ(parameters.minLength, 0);
  EXPECT_EQ(parameters.maxLength, 0);
  EXPECT_EQ(parameters.restrictRegExp, "");
  EXPECT_EQ(parameters.intensityRegExp, "[0-9]+");
  EXPECT_EQ(parameters.objectId, "pwd1");
  EXPECT_EQ(parameters.keyName, "test");
  EXPECT_EQ(parameters.borderWidth, 3);
}

}  // namespace
}  // namespace vorn
