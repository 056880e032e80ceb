/*
 * Calls FirePageEvent directly on pages of an in-process plug-in and judges it by the URL requests
 * that the browser side recorded. Every sink wraps the script object of such a page, or
 * deliberately none, so the result code and the list of requests together show whether the page
 * was reached. The page has to outlive the sinks that point at its object.
 */
#include "scriptable/page_event.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "in_process_plugin.h"
#include "result_codes.h"
#include "scriptable/scriptable_object.h"

namespace vorn {
namespace {

// The downcast is unchecked: it holds only while the page's object really is a
// CScriptablePluginObject.
CScriptablePluginObject* OwnerOf(host::Page& page) {
  return static_cast<CScriptablePluginObject*>(
      CScriptablePluginObjectBase::FromNPObject(page.Object()));
}

TEST(FirePageEvent, OpensTheEventUrlInThePagesOwnFrame) {
  test::InProcessPlugin plugin;
  auto page = plugin.NewPage({{"ObjectID", "pwd1"}});
  PageEventSink sink{OwnerOf(*page), FirePageEvent, 0};
  const char* expected[] = {
      "javascript:PressTab('pwd1')",        "javascript:PressEnter('pwd1')",
      "javascript:KeyPressSuccess('pwd1')", "javascript:KeyPressFailure('pwd1')",
      "javascript:FocusSet('pwd1')",        "javascript:FocusKill('pwd1')",
  };
  // The event types must be consecutive and in the order of the expected URLs, because request i
  // is compared with entry i.
  for (int32_t type = kPressTab; type <= kFocusKill; ++type) {
    sink.eventType = type;
    EXPECT_EQ(FirePageEvent(&sink), result::kOk);
  }
  const auto& requests = plugin.browser().url_requests();
  // A fatal check, since a surplus request would make the loop below read past the expected array.
  ASSERT_EQ(requests.size(), std::size(expected));
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].url, expected[i]);
    EXPECT_EQ(requests[i].target, "_self");
    EXPECT_EQ(requests[i].instance, page->npp());
  }
}

TEST(FirePageEvent, RefusesBadSinksAndTypesWithoutTouchingThePage) {
  test::InProcessPlugin plugin;
  auto page = plugin.NewPage({{"ObjectID", "pwd1"}});
  CScriptablePluginObject* owner = OwnerOf(*page);
  for (const int32_t type : {0, 7, -1, INT_MIN, INT_MAX}) {
    PageEventSink sink{owner, FirePageEvent, type};
    EXPECT_EQ(FirePageEvent(&sink), result::kInvalidArgument) << type;
  }
  PageEventSink noOwner{nullptr, FirePageEvent, kKeyPressSuccess};
  EXPECT_EQ(FirePageEvent(&noOwner), result::kInvalidArgument);
  EXPECT_EQ(FirePageEvent(nullptr), result::kInvalidArgument);

  // The page still holds the object after the instance has gone.
  page->Destroy();
  PageEventSink detached{owner, FirePageEvent, kKeyPressSuccess};
  EXPECT_EQ(FirePageEvent(&detached), result::kInvalidArgument);

  EXPECT_TRUE(plugin.browser().url_requests().empty());
}

TEST(FirePageEvent, CutsLongUrlsAt259Bytes) {
  test::InProcessPlugin plugin;
  const std::string objectId(300, 'x');
  auto page = plugin.NewPage({{"ObjectID", objectId}});
  PageEventSink sink{OwnerOf(*page), FirePageEvent, kKeyPressSuccess};
  ASSERT_EQ(FirePageEvent(&sink), result::kOk);
  ASSERT_EQ(plugin.browser().url_requests().size(), 1u);
  const std::string& url = plugin.browser().url_requests()[0].url;
  const std::string prefix = "javascript:KeyPressSuccess('";
  EXPECT_EQ(url.size(), 259u);
  // The prefix takes 28 bytes, so 231 of the 300 x's remain and the closing quote and parenthesis
  // are cut off.
  EXPECT_EQ(url, prefix + objectId.substr(0, 259 - prefix.size()));
}

}  // namespace
}  // namespace vorn
