#ifndef VORN_TESTS_PLUGIN_IN_PROCESS_PLUGIN_H
#define VORN_TESTS_PLUGIN_IN_PROCESS_PLUGIN_H

#include <gtest/gtest.h>

#include <memory>

#include "browser.h"
#include "module/plugin_module.h"
#include "page.h"

namespace vorn::test {

// The plug-in linked into the test, initialised against the test host's
// browser, so tests can reach its inner functions with a real instance.
class InProcessPlugin {
 public:
  InProcessPlugin() {
    table_ = browser_.functions();
    EXPECT_EQ(InitializeModule(&table_, &plugin_), NPERR_NO_ERROR);
  }

  std::unique_ptr<host::Page> NewPage(host::ElementParams params) {
    auto page =
        std::make_unique<host::Page>(browser_, plugin_, std::move(params));
    EXPECT_EQ(page->New(), NPERR_NO_ERROR);
    return page;
  }

  host::Browser& browser() { return browser_; }

 private:
  host::Browser browser_;
  NPNetscapeFuncs table_{};
  NPPluginFuncs plugin_{};
};

}  // namespace vorn::test

#endif
