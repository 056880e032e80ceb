#ifndef VORN_TESTS_PLUGIN_CAPTURE_X_SERVER_H
#define VORN_TESTS_PLUGIN_CAPTURE_X_SERVER_H

#include <X11/Xlib.h>
#include <X11/extensions/record.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace vorn::test {

// An Xvfb server of the test's own, on a display that it picks itself.
// While it runs, DISPLAY names it.
class XvfbServer {
 public:
  // Start returns the running server, or null with `*reason` when it
  // cannot be started here.
  static std::unique_ptr<XvfbServer> Start(std::string* reason);
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer();

  const std::string& display() const { return display_; }

 private:
  XvfbServer(pid_t pid, std::string display);

  pid_t pid_;
  std::string display_;
};

// A client of the test's server: it types with XTest, grabs the keyboard,
// and watches a focused window of its own, which sees every grab and
// release of the keyboard by any client.
class XClient {
 public:
  // Throws when the display cannot be opened.
  explicit XClient(const std::string& display);
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  ~XClient();

  // Keys by their Linux key code.
  void Press(int key);
  void Release(int key);
  void Tap(int key);

  // Grab grabs the keyboard for this client and returns XGrabKeyboard's
  // result; Ungrab releases it.
  int Grab();
  void Ungrab();

  // WatchFocus gives the client a focused window; then WaitForGrab and
  // WaitForRelease wait (and throw when they wait in vain) until some
  // client grabs or releases the keyboard.
  void WatchFocus();
  void WaitForGrab();
  void WaitForRelease();

 private:
  void WaitForFocusEvent(int type, int mode);

  Display* display_;
  Window window_ = 0;
};

// The GrabKeyboard requests that reach the server from every client, from
// the recorder's start on (the X RECORD extension).
class GrabRecorder {
 public:
  explicit GrabRecorder(const std::string& display);
  GrabRecorder(const GrabRecorder&) = delete;
  GrabRecorder& operator=(const GrabRecorder&) = delete;
  ~GrabRecorder();

  // WaitForRequests waits until `count` requests have come (and throws
  // when they do not), and returns the server times (ms) at which they did.
  std::vector<unsigned long> WaitForRequests(size_t count);

 private:
  static void OnRecorded(XPointer closure, XRecordInterceptData* data);
  // ProcessUntil takes what the server recorded until `done` holds, and
  // throws when the server stays silent too long.
  template <typename Done>
  void ProcessUntil(Done done);

  Display* control_;
  Display* data_;
  XRecordContext context_ = 0;
  bool started_ = false;
  std::vector<unsigned long> times_;
};

}  // namespace vorn::test

#endif
