// The plug-in library itself serves as the library kept loaded.
#include "keep_loaded.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

// RTLD_NOLOAD gives a handle only when the library is already in memory, and that handle counts as
// a use, so it is closed again to leave the count as it was.
bool PluginIsLoaded() {
  void* handle = dlopen(VORN_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(KeepLoaded, KeepsALibraryInMemoryPastTheUnloadOfItsLastUser) {
  EXPECT_FALSE(KeepLoaded(nullptr));
  EXPECT_FALSE(KeepLoaded("/nonexistent/libnone.so"));

  // Shows first that a plain close unloads the library; otherwise the last check would pass
  // without KeepLoaded.
  void* handle = dlopen(VORN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  dlclose(handle);
  ASSERT_FALSE(PluginIsLoaded()) << "the library stays loaded without being kept";

  handle = dlopen(VORN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const void* entry = dlsym(handle, "NP_GetMIMEDescription");
  ASSERT_NE(entry, nullptr);
  const char* file = LoadedFileOf(entry);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(KeepLoaded(std::string(file).c_str()));
  dlclose(handle);
  EXPECT_TRUE(PluginIsLoaded());
}

}  // namespace
}  // namespace vorn
