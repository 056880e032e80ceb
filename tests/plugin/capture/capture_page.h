#ifndef VORN_TESTS_PLUGIN_CAPTURE_CAPTURE_PAGE_H
#define VORN_TESTS_PLUGIN_CAPTURE_CAPTURE_PAGE_H

#include <signal.h>

#include <memory>
#include <string>

#include "browser.h"
#include "edit_core/password_edit_core.h"
#include "in_process_plugin.h"
#include "page.h"
#include "patience.h"

namespace vorn::test {

// An element of a page in the linked-in plug-in, its edit core set to a
// capture mode, with what capture tests look at: the core, the page events
// and the text typed. The thread that made `plugin` is the browser's.
class CapturePage {
 public:
  // The element has ObjectID "pwd1", a server random, MaxLength 64 and the
  // parameters in `extra`.
  CapturePage(InProcessPlugin& plugin, uint64_t captureMode,
              host::ElementParams extra = {});

  CPasswordEditCore& core();
  host::Page& page() { return *page_; }
  host::Browser& browser() { return plugin_.browser(); }

  // Type sends `text` through "SetInputChar", one byte a call.
  void Type(const std::string& text);
  // NextEvents runs the calls that capture threads queued for the browser
  // until `count` page events have come since the last NextEvents, and
  // returns their names, comma-separated. It throws when they do not come.
  // It counts the events of every element of the page.
  std::string NextEvents(size_t count);
  // Events returns the names of the page events that came since the last
  // NextEvents without waiting for more.
  std::string Events();

  // Text is the typed text, from "GetValue" opened with the fixtures' RSA
  // key; CanReadText tells whether the plug-in was built with that key.
  static bool CanReadText();
  std::string Text();
  int32_t Length();

  // Active reads the core's active flag under its gate.
  bool Active();

 private:
  InProcessPlugin& plugin_;
  // Before the page: its core keeps a pointer to the set.
  sigset_t controlSignals_{};
  std::unique_ptr<host::Page> page_;
  size_t seenEvents_ = 0;
};

}  // namespace vorn::test

#endif
