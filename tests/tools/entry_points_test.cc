/*
 * Calls the plug-in's entry points and callbacks directly, with valid, undersized and null
 * arguments, and checks the returned codes and what was written to the caller's memory. The
 * LoadedPlugin fixture loads the library before each test. Callbacks can be used once
 * initialisation has filled the plug-in table, so tests reach them after host_->Initialize() or
 * InitializedPage(), while the tests of initialisation itself pass tables of their own.
 */
#include <dlfcn.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loaded_plugin.h"

namespace vorn {
namespace {

using EntryPointsTest = test::LoadedPlugin;

// Passing no new action makes sigaction report the current handler without changing it, and dladdr
// finds the loaded object that contains its address. A default or ignored signal has no such
// address; dladdr then returns 0 and the file name is not read.
bool HandlerLivesInPlugin(int signalNumber) {
  struct sigaction action {};
  sigaction(signalNumber, nullptr, &action);
  Dl_info info{};
  return dladdr(reinterpret_cast<void*>(action.sa_handler), &info) != 0 &&
         std::string(info.dli_fname).find("libnpVelquorine") !=
             std::string::npos;
}

TEST_F(EntryPointsTest, RefusesUnfitBrowserTablesWithoutTouchingThePlugins) {
  // The cases fix the limits and the order of the checks. 391 bytes is refused at version 27, and
  // the high byte of 0x0100 is major version 1. When both are wrong the version error comes back,
  // so the version is checked before the size.
  const struct {
    const char* label;
    bool nullTable;
    uint16_t size;
    uint16_t version;
    NPError expected;
  } cases[] = {
      {"null table", true, 0, 0, NPERR_INVALID_FUNCTABLE_ERROR},
      {"391 bytes", false, 391, 27, NPERR_INVALID_FUNCTABLE_ERROR},
      {"major version 1", false, 392, 0x0100, NPERR_INCOMPATIBLE_VERSION_ERROR},
      {"major version 1, 391 bytes", false, 391, 0x0100,
       NPERR_INCOMPATIBLE_VERSION_ERROR},
  };
  for (const auto& c : cases) {
    NPNetscapeFuncs table = browser().functions();
    table.size = c.size;
    table.version = c.version;
    NPPluginFuncs plugin;
    // A known fill makes a write visible: the refused call must leave the bytes equal to the copy
    // taken next.
    std::memset(&plugin, 0xAB, sizeof(plugin));
    NPPluginFuncs untouched = plugin;
    EXPECT_EQ(host_->entry().initialize(c.nullTable ? nullptr : &table, &plugin),
              c.expected)
        << c.label;
    EXPECT_EQ(std::memcmp(&plugin, &untouched, sizeof(plugin)), 0) << c.label;
  }
  // The signal handlers come before the checks.
  for (const int signalNumber : {SIGINT, SIGIO, SIGUSR2, SIGCHLD, SIGUSR1}) {
    // The calls above were all refused, so the handlers found here did not need a successful
    // initialisation.
    EXPECT_TRUE(HandlerLivesInPlugin(signalNumber)) << signalNumber;
  }
}

void BrowsersOwnSetValue() {}

TEST_F(EntryPointsTest, FillsThePluginTableAndLeavesTheRestAlone) {
  // A browser's table may be longer than the plug-in's 120 bytes.
  struct {
    NPPluginFuncs funcs;
    // Lies behind the function table, so a write that runs past the table would disturb its 0xAB
    // bytes.
    uint64_t beyond;
  } plugin;
  std::memset(&plugin, 0xAB, sizeof(plugin));
  plugin.funcs.setvalue = reinterpret_cast<decltype(plugin.funcs.setvalue)>(
      &BrowsersOwnSetValue);
  NPNetscapeFuncs table = browser().functions();
  table.size = kBrowserTableMinimumSize;
  ASSERT_EQ(host_->entry().initialize(&table, &plugin.funcs), NPERR_NO_ERROR);

  const NPPluginFuncs& f = plugin.funcs;
  EXPECT_EQ(f.size, 120);
  EXPECT_EQ(f.version, 22);
  // The fill was 0xAB, so null here means that the plug-in cleared these two slots; setvalue, by
  // contrast, keeps what the browser put there.
  EXPECT_EQ(f.event, nullptr);
  EXPECT_EQ(f.javaClass, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(f.setvalue),
            reinterpret_cast<void*>(&BrowsersOwnSetValue));
  EXPECT_EQ(plugin.beyond, 0xABABABABABABABABu);
  for (const void* callback :
       {reinterpret_cast<const void*>(f.newp),
        reinterpret_cast<const void*>(f.destroy),
        reinterpret_cast<const void*>(f.setwindow),
        reinterpret_cast<const void*>(f.newstream),
        reinterpret_cast<const void*>(f.destroystream),
        reinterpret_cast<const void*>(f.asfile),
        reinterpret_cast<const void*>(f.writeready),
        reinterpret_cast<const void*>(f.write),
        reinterpret_cast<const void*>(f.print),
        reinterpret_cast<const void*>(f.urlnotify),
        reinterpret_cast<const void*>(f.getvalue)}) {
    EXPECT_NE(callback, nullptr);
  }
  EXPECT_EQ(host_->entry().shutdown(), NPERR_NO_ERROR);
}

// Nothing initialises the plug-in here: these answers must be available beforehand and without an
// instance. The scriptable object is the exception, as it belongs to an instance.
TEST_F(EntryPointsTest, DescribesTheMimeTypeAndThePlugin) {
  EXPECT_STREQ(host_->entry().getMimeDescription(),
               "application/npVelquorine.WEXAN.x86::VORN");

  const char* name = nullptr;
  ASSERT_EQ(host_->entry().getValue(nullptr, NPPVpluginNameString, &name),
            NPERR_NO_ERROR);
  ASSERT_NE(name, nullptr);
  const std::string kylin = "Qorvan银行网银密码安全控件";
  const std::string other = "Qorvan网银统信密码安全控件 V3.1.0.9";
  EXPECT_TRUE(name == kylin || name == other) << name;

  // Starting from another text shows that the empty string was really written.
  const char* description = "unset";
  ASSERT_EQ(host_->entry().getValue(nullptr, NPPVpluginDescriptionString,
                                    &description),
            NPERR_NO_ERROR);
  EXPECT_STREQ(description, "");

  NPBool xembed = false;
  EXPECT_EQ(host_->entry().getValue(nullptr, NPPVpluginNeedsXEmbed, &xembed),
            NPERR_NO_ERROR);
  EXPECT_TRUE(xembed);

  NPObject* object = nullptr;
  EXPECT_EQ(host_->entry().getValue(nullptr, NPPVpluginScriptableNPObject,
                                    &object),
            NPERR_INVALID_INSTANCE_ERROR);
}

TEST_F(EntryPointsTest, CallbacksCheckTheirInstance) {
  ASSERT_EQ(host_->Initialize(), NPERR_NO_ERROR);
  const NPPluginFuncs& f = host_->plugin();
  const NPError invalid = NPERR_INVALID_INSTANCE_ERROR;
  NPWindow window{};
  void* value = nullptr;
  EXPECT_EQ(f.newp(nullptr, nullptr, 1, 0, nullptr, nullptr, nullptr), invalid);
  EXPECT_EQ(f.destroy(nullptr, nullptr), invalid);
  EXPECT_EQ(f.setwindow(nullptr, &window), invalid);
  EXPECT_EQ(f.newstream(nullptr, nullptr, nullptr, 0, nullptr), invalid);
  EXPECT_EQ(f.destroystream(nullptr, nullptr, 0), invalid);
  EXPECT_EQ(f.writeready(nullptr, nullptr), invalid);
  EXPECT_EQ(f.write(nullptr, nullptr, 0, 500, nullptr), invalid);
  EXPECT_EQ(f.getvalue(nullptr, NPPVpluginNameString, &value), invalid);

  // An NPP without an instance object behind it.
  NPP_t empty{};
  // Destruction and the stream calls succeed without the object, while setwindow and getvalue need
  // it and fail. write returns the 500 bytes offered, so the browser sees the whole chunk as
  // consumed.
  EXPECT_EQ(f.destroy(&empty, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(f.setwindow(&empty, &window), NPERR_GENERIC_ERROR);
  EXPECT_EQ(f.getvalue(&empty, NPPVpluginNameString, &value),
            NPERR_GENERIC_ERROR);
  EXPECT_EQ(f.newstream(&empty, nullptr, nullptr, 0, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(f.destroystream(&empty, nullptr, 0), NPERR_NO_ERROR);
  EXPECT_EQ(f.writeready(&empty, nullptr), 268435455);
  EXPECT_EQ(f.write(&empty, nullptr, 0, 500, nullptr), 500);
  EXPECT_TRUE(browser().slot_calls().empty());
}

TEST_F(EntryPointsTest, InstanceAnswersItsOwnNameAndItsObject) {
  auto page = InitializedPage({});
  const NPPluginFuncs& f = host_->plugin();
  const char* text = nullptr;
  EXPECT_EQ(f.getvalue(page->npp(), NPPVpluginNameString, &text),
            NPERR_NO_ERROR);
  EXPECT_STREQ(text, "NPRuntimeTest");
  EXPECT_EQ(f.getvalue(page->npp(), NPPVpluginDescriptionString, &text),
            NPERR_NO_ERROR);
  EXPECT_STREQ(text, "NPRuntime scriptability API test plugin");
  NPBool xembed = false;
  EXPECT_EQ(f.getvalue(page->npp(), NPPVpluginNeedsXEmbed, &xembed),
            NPERR_NO_ERROR);
  EXPECT_TRUE(xembed);
  void* untouched = &xembed;
  // A variable the instance does not answer must also leave the output pointer as it was.
  EXPECT_EQ(f.getvalue(page->npp(), static_cast<NPPVariable>(3), &untouched),
            NPERR_GENERIC_ERROR);
  EXPECT_EQ(untouched, &xembed);
  EXPECT_EQ(f.setwindow(page->npp(), nullptr), NPERR_GENERIC_ERROR);

  // Each query hands out the same object with one more reference.
  NPObject* first = page->Object();
  ASSERT_NE(first, nullptr);
  const uint32_t references = first->referenceCount;
  NPObject* second = nullptr;
  ASSERT_EQ(f.getvalue(page->npp(), NPPVpluginScriptableNPObject, &second),
            NPERR_NO_ERROR);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->referenceCount, references + 1);
  // Gives back the reference that the query added, so that the count again matches the page's own
  // holding.
  browser().ReleaseObject(second);
}

}  // namespace
}  // namespace vorn
