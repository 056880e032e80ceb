/*
 * Checks how a plug-in instance stores the name and value pairs of its page element, and what two
 * callbacks answer for a null or bare instance. Pairs pass through the local SetParams helper into
 * the instance, and GetParam reads them back, where a null pointer means absent and an empty text
 * is a stored value. Each instance is built on a local NPP_t that is declared first and so
 * outlives it.
 */
#include "instance/plugin_instance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "module/plugin_callbacks.h"

namespace vorn {
namespace {

using Pair = std::pair<const char*, const char*>;

// Hands `pairs` to SetParams as the browser would: two arrays of C strings.
void SetParams(CPluginInstance& instance, const std::vector<Pair>& pairs,
               std::optional<int16_t> argc = std::nullopt) {
  std::vector<char*> names;
  std::vector<char*> values;
  for (const auto& [name, value] : pairs) {
    // The browser's interface takes char*, but these point at string literals, so SetParams must
    // not write through them.
    names.push_back(const_cast<char*>(name));
    values.push_back(const_cast<char*>(value));
  }
  // A given argc replaces the real number of pairs, which lets a test pass a count that disagrees
  // with the arrays.
  instance.SetParams(argc.value_or(static_cast<int16_t>(pairs.size())),
                     names.data(), values.data());
}

TEST(CPluginInstanceParams, KeepsTheFirstUsableValueOfEachName) {
  const struct {
    const char* label;
    std::vector<Pair> pairs;
    const char* lookup;
    const char* expected;  // null: absent
  } cases[] = {
      {"first value wins", {{"MaxLength", "4"}, {"MaxLength", "12"}},
       "MaxLength", "4"},
      {"names are case-sensitive", {{"maxlength", "4"}, {"MaxLength", "12"}},
       "MaxLength", "12"},
      {"lower case is its own name", {{"maxlength", "4"}, {"MaxLength", "12"}},
       "maxlength", "4"},
      {"null value skipped", {{"MaxLength", nullptr}, {"MaxLength", "12"}},
       "MaxLength", "12"},
      {"null name skipped", {{nullptr, "4"}, {"MaxLength", "12"}}, "MaxLength",
       "12"},
      {"empty value is a value", {{"MaxLength", ""}, {"MaxLength", "12"}},
       "MaxLength", ""},
      {"absent name", {{"MinLength", "6"}}, "MaxLength", nullptr},
      {"lookup is exact", {{"MaxLength", "4"}}, "MaxLength ", nullptr},
  };
  for (const auto& c : cases) {
    NPP_t npp{};
    CPluginInstance instance(&npp);
    SetParams(instance, c.pairs);
    const char* value = instance.GetParam(c.lookup);
    if (c.expected == nullptr) {
      EXPECT_EQ(value, nullptr) << c.label;
    } else {
      // Fatal, so that an absent value ends the test here with its label.
      ASSERT_NE(value, nullptr) << c.label;
      EXPECT_STREQ(value, c.expected) << c.label;
    }
  }
}

// Every call starts from an empty set, so ObjectID is gone after the second one although that call
// never names it.
TEST(CPluginInstanceParams, ReplacesEarlierParamsAndIgnoresCountsBelowOne) {
  NPP_t npp{};
  CPluginInstance instance(&npp);
  SetParams(instance, {{"ObjectID", "pwd1"}});
  SetParams(instance, {{"MaxLength", "8"}});
  EXPECT_EQ(instance.GetParam("ObjectID"), nullptr);
  EXPECT_STREQ(instance.GetParam("MaxLength"), "8");

  // The arrays still hold a valid pair, so finding MaxLength would mean that the count was not
  // respected. The value 8 from the call before must vanish as well.
  for (const int16_t argc : {int16_t{0}, int16_t{-1}}) {
    SetParams(instance, {{"MaxLength", "8"}}, argc);
    EXPECT_EQ(instance.GetParam("MaxLength"), nullptr) << "argc " << argc;
  }
  EXPECT_EQ(instance.GetParam(nullptr), nullptr);
}

// The callbacks that the plug-in table leaves out still check their
// instance where they have one to check.
TEST(CallbacksOutsideThePluginTable, AnswerWithoutTheBrowser) {
  EXPECT_EQ(NPP_SetValue(nullptr, NPNVariable{}, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  NPP_t npp{};
  // An NPP without instance data is accepted here; only the null NPP above is refused.
  EXPECT_EQ(NPP_SetValue(&npp, NPNVariable{}, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(NPP_HandleEvent(nullptr, nullptr), 0);
  CPluginInstance instance(&npp);
  // Set by hand, as no NPP_New runs here. The answer stays 0, meaning not handled, with an
  // instance attached too.
  npp.pdata = &instance;
  EXPECT_EQ(NPP_HandleEvent(&npp, nullptr), 0);
  EXPECT_STREQ(NPP_GetMIMEDescription(), "application/libnpVelquorine-WEXAN-plugin::VORN");
}

}  // namespace
}  // namespace vorn
