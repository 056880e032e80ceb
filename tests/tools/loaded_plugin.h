#ifndef VORN_TESTS_TOOLS_LOADED_PLUGIN_H
#define VORN_TESTS_TOOLS_LOADED_PLUGIN_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "browser_host.h"

namespace vorn::test {

// The built plug-in library, loaded by the test browser host.
class LoadedPlugin : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    host_ = host::BrowserHost::Load(VORN_PLUGIN_PATH, &error);
    ASSERT_NE(host_, nullptr) << error;
  }

  // Initialises the plug-in and creates one element with `params`.
  std::unique_ptr<host::Page> InitializedPage(host::ElementParams params) {
    EXPECT_EQ(host_->Initialize(), NPERR_NO_ERROR);
    NPError error = NPERR_GENERIC_ERROR;
    auto page = host_->NewPage(std::move(params), &error);
    EXPECT_EQ(error, NPERR_NO_ERROR);
    return page;
  }

  host::Browser& browser() { return host_->browser(); }

  std::unique_ptr<host::BrowserHost> host_;
};

}  // namespace vorn::test

#endif
