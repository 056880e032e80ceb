/*
 * Checks which plug-in name is chosen for a system version text and pins the exact bytes of both
 * names.
 */
#include <gtest/gtest.h>

#include <string>

#include "module/plugin_module.h"
#include "module/plugin_names.h"

namespace vorn {
namespace {

// The word may stand anywhere in the text and in mixed case, but its letters must be adjacent:
// "kyli n" gets the general name, as does an empty text.
TEST(PluginNameFor, KylinInAnyLetterCaseSelectsTheKylinName) {
  const struct {
    const char* systemVersion;
    const char* expected;
  } cases[] = {
      {"#1 SMP Kylin 4.19.90", kKylinPluginName},
      {"KYLIN", kKylinPluginName},
      {"#23-kYlIn-generic", kKylinPluginName},
      {"#1 SMP PREEMPT_DYNAMIC Debian 6.1.69-1", kPluginName},
      {"kyli n", kPluginName},
      {"", kPluginName},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(PluginNameFor(c.systemVersion), c.expected)
        << c.systemVersion;
  }
}

TEST(PluginNames, AreTheUtf8TextsBrowsersList) {
  // Written as byte escapes, so the comparison does not depend on how this source file is encoded.
  EXPECT_EQ(std::string(kKylinPluginName),
            "Qorvan\xE9\x93\xB6\xE8\xA1\x8C\xE7\xBD\x91\xE9\x93\xB6\xE5\xAF\x86"
            "\xE7\xA0\x81\xE5\xAE\x89\xE5\x85\xA8\xE6\x8E\xA7\xE4\xBB\xB6");
  EXPECT_EQ(std::string(kPluginName),
            "Qorvan\xE7\xBD\x91\xE9\x93\xB6\xE7\xBB\x9F\xE4\xBF\xA1\xE5\xAF\x86"
            "\xE7\xA0\x81\xE5\xAE\x89\xE5\x85\xA8\xE6\x8E\xA7\xE4\xBB\xB6"
            " V3.1.0.9");
}

}  // namespace
}  // namespace vorn
