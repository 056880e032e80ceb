/*
 * Plays a page's part against the real plug-in: it creates elements with parameters, invokes
 * methods on their script object, and compares the answers, the page events and the browser's
 * memory counts. A result has two sides, whether the call went through and the value it returned,
 * and they can disagree. The browser's records add up over a test, so the checks on events and
 * live memory depend on the calls made before them. The plug-in must be initialised before an
 * element is created, which InitializedPage does.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "loaded_plugin.h"

namespace vorn {
namespace {

using host::ScriptArg;
using PageScenarioTest = test::LoadedPlugin;

// The signed form of 0x80000008, which is -2147483640, because script results carry a signed
// Int32. SetInputChar returns it for arguments of the wrong number or type.
constexpr int32_t kNotReady = static_cast<int32_t>(0x80000008u);

TEST_F(PageScenarioTest, TypingAnswersZeroForEveryCharacter) {
  auto page = InitializedPage({{"ObjectID", "pwd1"}, {"MaxLength", "8"}});
  for (const char* character : {"A", "b", "c", "1", "2", "3", "!", "\b"}) {
    const host::ScriptResult result =
        page->Invoke("SetInputChar", {ScriptArg::String(character)});
    EXPECT_TRUE(result.ok()) << character;
    // The value is a union, so its type is asserted before a member is read.
    ASSERT_EQ(result.value().type, NPVariantType_Int32) << character;
    EXPECT_EQ(result.value().value.intValue, 0) << character;
  }
  // Seven characters taken and one removed: one event each.
  EXPECT_EQ(browser().url_requests().size(), 8u);
}

TEST_F(PageScenarioTest, SetInputCharWantsExactlyOneString) {
  // The answer judges the form of the arguments, not their content: a single string gives 0 even
  // when it is empty or its character is refused. Whether a character was taken shows in the
  // events and the length.
  const struct {
    const char* label;
    std::vector<ScriptArg> args;
    int32_t expected;
  } cases[] = {
      {"no argument", {}, kNotReady},
      {"two strings", {ScriptArg::String("a"), ScriptArg::String("b")},
       kNotReady},
      {"an Int32", {ScriptArg::Int32(65)}, kNotReady},
      {"null", {ScriptArg::Null()}, kNotReady},
      {"empty string", {ScriptArg::String("")}, 0},
      {"two characters", {ScriptArg::String("ab")}, 0},
      {"NUL", {ScriptArg::String(std::string(1, '\0'))}, 0},
      {"a blank (refused)", {ScriptArg::String(" ")}, 0},
  };
  // The cases share one element, so the counts at the end cover them all; "ab" alone adds a
  // character.
  auto page = InitializedPage({{"ObjectID", "pwd1"}});
  for (const auto& c : cases) {
    const host::ScriptResult result = page->Invoke("SetInputChar", c.args);
    EXPECT_TRUE(result.ok()) << c.label;
    ASSERT_EQ(result.value().type, NPVariantType_Int32) << c.label;
    EXPECT_EQ(result.value().value.intValue, c.expected) << c.label;
  }
  // Only the first of the two characters was taken.
  EXPECT_EQ(browser().url_requests().size(), 1u);
  EXPECT_EQ(page->Invoke("GetPasswordLength").value().value.intValue, 1);
}

TEST_F(PageScenarioTest, MethodsAnswerOnAnEmptyField) {
  const struct {
    const char* method;
    // Whether the call went through. GetValue fails here yet still returns an empty String, while
    // an unknown name fails and leaves the result Void.
    bool ok;
    NPVariantType type;
    // Int32 value, Bool as 0/1, or for a String 1 non-empty, 0 empty, -1
    // either (the disk identifier depends on the machine).
    int32_t number;
  } cases[] = {
      {"GetVersion", true, NPVariantType_Int32, 50397193},
      {"Clear", true, NPVariantType_Bool, 1},
      {"GetLengthIntensity", true, NPVariantType_Bool, 0},
      {"GetComplexIntensity", true, NPVariantType_Bool, 0},
      {"GetValue", false, NPVariantType_String, 0},
      {"GetClientRandom", true, NPVariantType_String, 1},
      {"GetPasswordHash", false, NPVariantType_String, 0},
      {"GetPasswordLength", true, NPVariantType_Int32, 0},
      {"GetPasswordStrength", true, NPVariantType_Int32, 1},
      {"IsWeakPassword", true, NPVariantType_Bool, 0},
      {"machineIP", true, NPVariantType_String, 1},
      {"machineMAC", true, NPVariantType_String, 1},
      {"machineBIO", true, NPVariantType_String, 1},
      {"machineHARD", true, NPVariantType_String, -1},
      {"getversion", false, NPVariantType_Void, 0},  // names are exact
      {"Submit", false, NPVariantType_Void, 0},
  };
  auto page = InitializedPage({{"ObjectID", "pwd1"}});
  // Only "SetInputChar" looks at its arguments.
  const std::vector<ScriptArg> anyArgs = {ScriptArg::String("x"),
                                          ScriptArg::Int32(3)};
  for (const auto& c : cases) {
    const host::ScriptResult result = page->Invoke(c.method, anyArgs);
    EXPECT_EQ(result.ok(), c.ok) << c.method;
    ASSERT_EQ(result.value().type, c.type) << c.method;
    if (c.type == NPVariantType_Int32) {
      EXPECT_EQ(result.value().value.intValue, c.number) << c.method;
    } else if (c.type == NPVariantType_Bool) {
      EXPECT_EQ(result.value().value.boolValue, c.number != 0) << c.method;
    } else if (c.type == NPVariantType_String && c.number >= 0) {
      EXPECT_EQ(!result.text().empty(), c.number != 0) << c.method;
    }
  }
}

TEST_F(PageScenarioTest, ObjectHasMethodsButNoProperties) {
  auto page = InitializedPage({});
  NPObject* object = page->Object();
  ASSERT_NE(object, nullptr);
  // The calls below go through the function pointers of the object's class, as a browser makes
  // them.
  NPClass* aClass = object->_class;
  EXPECT_EQ(aClass->structVersion, 3u);
  for (const char* name : {"GetVersion", "SetInputChar", "machineHARD",
                           "Clear"}) {
    EXPECT_TRUE(aClass->hasMethod(object, browser().Identifier(name))) << name;
  }
  // ObjectID is a parameter of the element, yet the script object offers it neither as a method
  // nor as a property.
  const NPIdentifier id = browser().Identifier("ObjectID");
  EXPECT_FALSE(aClass->hasMethod(object, id));
  EXPECT_FALSE(aClass->hasProperty(object, id));
  NPVariant value{};
  EXPECT_FALSE(aClass->getProperty(object, id, &value));
  EXPECT_FALSE(aClass->setProperty(object, id, &value));
  EXPECT_FALSE(aClass->removeProperty(object, id));

  const host::ScriptResult result = page->InvokeDefault();
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.text(), "default method return val");
}

TEST_F(PageScenarioTest, NonNumericMinLengthCountsAsZero) {
  // Without a MinLength the same query on an empty field answers false, as
  // MethodsAnswerOnAnEmptyField shows. The true below therefore means that "abc" was read as 0 and
  // not ignored.
  auto page = InitializedPage({{"MinLength", "abc"}});
  const host::ScriptResult result = page->Invoke("GetLengthIntensity");
  ASSERT_EQ(result.value().type, NPVariantType_Bool);
  EXPECT_TRUE(result.value().value.boolValue);  // 0 <= 0 characters <= 8
}

TEST_F(PageScenarioTest, PlugInCallsOnlyTheSixBrowserFunctionsItNeeds) {
  {
    // The inner scope ends the page before the records are read, so the browser calls made while
    // it is torn down are checked too.
    auto page = InitializedPage({{"ObjectID", "pwd1"}});
    for (const char* method : {"GetVersion", "SetInputChar", "GetValue",
                               "GetPasswordLength", "machineIP", "Clear"}) {
      page->Invoke(method, {ScriptArg::String("a")});
    }
    page->InvokeDefault();
  }
  // This is an upper bound: a function in the set may go uncalled, but a call to one outside it
  // fails the test.
  const std::set<std::string> allowed = {
      "getstringidentifier", "memalloc", "createobject",
      "retainobject",        "releaseobject", "geturl"};
  for (const auto& [slot, count] : browser().slot_calls()) {
    EXPECT_TRUE(allowed.count(slot) != 0) << slot << " called " << count;
  }
  EXPECT_TRUE(browser().unexpected_calls().empty());
  EXPECT_TRUE(browser().misuse().empty());
}

TEST_F(PageScenarioTest, BrowserMemoryComesBackWhenThePageFreesItsStrings) {
  auto page = InitializedPage({});
  {
    // Both results hold a string in browser memory, the empty one of GetValue included, hence two
    // live allocations. Leaving the scope frees them, while the page and its object live on.
    const host::ScriptResult held = page->InvokeDefault();
    const host::ScriptResult empty = page->Invoke("GetValue");
    EXPECT_EQ(browser().live_allocations(), 2u);
  }
  EXPECT_EQ(browser().live_allocations(), 0u);
  page.reset();
  EXPECT_EQ(browser().live_objects(), 0u);
}

TEST_F(PageScenarioTest, ObjectOutlivingItsInstanceFailsItsCalls) {
  auto page = InitializedPage({{"ObjectID", "pwd1"}});
  NPObject* object = page->Object();
  ASSERT_NE(object, nullptr);
  // Destroys the instance while the page still holds its object. From here on the object has no
  // instance to work on, so its methods must fail instead of reaching for the old one.
  ASSERT_EQ(page->Destroy(), NPERR_NO_ERROR);
  EXPECT_EQ(browser().live_objects(), 1u);  // the page's reference

  for (const char* method : {"GetVersion", "SetInputChar", "Clear"}) {
    const host::ScriptResult result =
        page->Invoke(method, {ScriptArg::String("a")});
    EXPECT_FALSE(result.ok()) << method;
    EXPECT_EQ(result.value().type, NPVariantType_Void) << method;
  }
  EXPECT_FALSE(page->InvokeDefault().ok());
  EXPECT_FALSE(
      object->_class->hasMethod(object, browser().Identifier("GetVersion")));
  // SetInputChar was called with "a" on the orphaned object, and no page event came of it.
  EXPECT_TRUE(browser().url_requests().empty());

  // This was the last reference, so releasing it must delete the object.
  page->ReleaseObject();
  EXPECT_EQ(browser().live_objects(), 0u);
  EXPECT_EQ(browser().live_allocations(), 0u);
}

TEST_F(PageScenarioTest, WindowInitialisesAnInstanceWhoseObjectWasRefused) {
  ASSERT_EQ(host_->Initialize(), NPERR_NO_ERROR);
  // Makes the browser refuse the script object while the element is created, so the instance
  // starts without one.
  browser().RefuseObjectCreation(true);
  NPError error = NPERR_GENERIC_ERROR;
  auto page = host_->NewPage({{"MinLength", "0"}}, &error);
  EXPECT_EQ(error, NPERR_NO_ERROR);  // a missing object is no error
  EXPECT_EQ(browser().live_objects(), 0u);

  int nativeWindow = 0;
  NPWindow window{};
  // The address of a local variable serves as a non-null window handle.
  window.window = &nativeWindow;
  EXPECT_EQ(host_->plugin().setwindow(page->npp(), &window), NPERR_NO_ERROR);

  // The query tries the creation again; the object initialises the
  // instance a second time.
  browser().RefuseObjectCreation(false);
  ASSERT_NE(page->Object(), nullptr);
  const host::ScriptResult result = page->Invoke("GetLengthIntensity");
  ASSERT_EQ(result.value().type, NPVariantType_Bool);
  // MinLength 0 must still hold after the second initialisation; with no MinLength given, an empty
  // field would answer false.
  EXPECT_TRUE(result.value().value.boolValue);
  // The page holds a reference to the object, so it has to go before the count can reach zero.
  page.reset();
  EXPECT_EQ(browser().live_objects(), 0u);
}

}  // namespace
}  // namespace vorn
