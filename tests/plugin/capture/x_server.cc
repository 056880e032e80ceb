/*
 * Starts a private Xvfb process and drives it over several Xlib connections. XvfbServer::Start
 * comes first, and its server has to outlive the connections. An XClient fakes keys or takes the
 * keyboard grab; one that has called WatchFocus can also wait for grabs and releases, which show
 * as focus events on its window. GrabRecorder notes the server time of grab requests, refused ones
 * included. Waits poll the connection and throw after kPatience of silence.
 */
#include "x_server.h"

#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "patience.h"

extern char** environ;

namespace vorn::test {
namespace {

// The letter a is Linux key code 30 and X keycode 38.
constexpr int kXKeycodeOffset = 8;

int PatienceMs() {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count());
}

// Waits until `display` has something to read, or throws.
void WaitReadable(Display* display, const char* what) {
  // poll sees the socket but not events Xlib has already queued, so callers empty the queue first.
  pollfd ready{ConnectionNumber(display), POLLIN, 0};
  if (poll(&ready, 1, PatienceMs()) != 1) {
    throw std::runtime_error(std::string("timed out waiting for ") + what);
  }
}

// Takes the next event of `display`, waiting for it.
XEvent NextEvent(Display* display, const char* what) {
  while (XPending(display) == 0) WaitReadable(display, what);
  XEvent event;
  XNextEvent(display, &event);
  return event;
}

Display* OpenDisplay(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) throw std::runtime_error("cannot open " + name);
  return display;
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::Start(std::string* reason) {
  // The capture thread and the test's clients use Xlib at once.
  XInitThreads();
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    *reason = std::string("no pipe: ") + std::strerror(errno);
    return nullptr;
  }
  fcntl(ready[1], F_SETFD, 0);  // Xvfb writes its display number here
  const std::string fd = std::to_string(ready[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
                        "-noreset", "-screen", "0", "640x480x24", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, "Xvfb", &actions, nullptr,
                                 const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our copy closed, the death of Xvfb ends the read below at once instead of after
  // kPatience.
  close(ready[1]);
  if (error != 0) {
    close(ready[0]);
    *reason = std::string("Xvfb cannot be started: ") + std::strerror(error);
    return nullptr;
  }
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  char c = 0;
  // The newline shows that the number is complete: 99 and a newline give display :99, while end of
  // file after a lone 9 leaves c at '9' and counts as a failure.
  while (poll(&wait, 1, PatienceMs()) == 1 && read(ready[0], &c, 1) == 1 &&
         c != '\n') {
    number += c;
  }
  close(ready[0]);
  if (number.empty() || c != '\n') {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    *reason = "Xvfb did not come up";
    return nullptr;
  }
  const std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  return std::unique_ptr<XvfbServer>(new XvfbServer(pid, display));
}

XvfbServer::XvfbServer(pid_t pid, std::string display)
    : pid_(pid), display_(std::move(display)) {}

// A connection still open now would be lost, and Xlib's default handler for that exits the
// process.
XvfbServer::~XvfbServer() {
  unsetenv("DISPLAY");
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

XClient::XClient(const std::string& display) : display_(OpenDisplay(display)) {}

XClient::~XClient() { XCloseDisplay(display_); }

void XClient::Press(int key) {
  XTestFakeKeyEvent(display_, static_cast<unsigned>(key + kXKeycodeOffset),
                    True, CurrentTime);
  // XSync returns after the server has handled the event, so keys keep their order against later
  // requests on other connections.
  XSync(display_, False);
}

void XClient::Release(int key) {
  XTestFakeKeyEvent(display_, static_cast<unsigned>(key + kXKeycodeOffset),
                    False, CurrentTime);
  XSync(display_, False);
}

void XClient::Tap(int key) {
  Press(key);
  Release(key);
}

int XClient::Grab() {
  const int result =
      XGrabKeyboard(display_, DefaultRootWindow(display_), True, GrabModeAsync,
                    GrabModeAsync, CurrentTime);
  XSync(display_, False);
  return result;
}

void XClient::Ungrab() {
  XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);
}

void XClient::WatchFocus() {
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                10, 10, 0, 0, 0);
  XSelectInput(display_, window_, FocusChangeMask | StructureNotifyMask);
  XMapWindow(display_, window_);
  // Setting the focus to a window that is not yet viewable is a BadMatch error.
  while (NextEvent(display_, "the window to be mapped").type != MapNotify) {
  }
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  XSync(display_, False);
}

void XClient::WaitForFocusEvent(int type, int mode) {
  for (;;) {
    // Events that do not match are dropped, so waits must follow the order of the changes: waiting
    // for a release first discards the grab before it. The mode tells a release from
    // XSetInputFocus, whose FocusIn has NotifyNormal.
    const XEvent event = NextEvent(display_, "a change of the keyboard grab");
    if (event.type == type && event.xfocus.window == window_ &&
        event.xfocus.mode == mode) {
      return;
    }
  }
}

// A grab moves the focus away from our window, a release brings it back.
void XClient::WaitForGrab() { WaitForFocusEvent(FocusOut, NotifyGrab); }
void XClient::WaitForRelease() { WaitForFocusEvent(FocusIn, NotifyUngrab); }

// The enable request keeps data_ busy delivering records, so control_ is needed to make and
// disable the context.
GrabRecorder::GrabRecorder(const std::string& display)
    : control_(OpenDisplay(display)), data_(OpenDisplay(display)) {
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(control_, &major, &minor)) {
    throw std::runtime_error("the server has no RECORD extension");
  }
  XRecordRange* range = XRecordAllocRange();
  range->core_requests.first = X_GrabKeyboard;
  range->core_requests.last = X_GrabKeyboard;
  // Covers clients that connect later too.
  XRecordClientSpec clients = XRecordAllClients;
  context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
  XFree(range);
  XSync(control_, False);
  XRecordEnableContextAsync(data_, context_, OnRecorded,
                            reinterpret_cast<XPointer>(this));
  XFlush(data_);
  // Requests sent before the start-of-data record could be missed, so construction ends after it.
  ProcessUntil([this] { return started_; });
}

GrabRecorder::~GrabRecorder() {
  XRecordDisableContext(control_, context_);
  XSync(control_, False);
  XRecordFreeContext(control_, context_);
  XCloseDisplay(data_);
  XCloseDisplay(control_);
}

void GrabRecorder::OnRecorded(XPointer closure, XRecordInterceptData* data) {
  auto* self = reinterpret_cast<GrabRecorder*>(closure);
  if (data->category == XRecordStartOfData) self->started_ = true;
  // A request's first byte is its major opcode.
  if (data->category == XRecordFromClient && data->data_len > 0 &&
      data->data[0] == X_GrabKeyboard) {
    self->times_.push_back(data->server_time);
  }
  // The callback owns the data, that of the start record included.
  XRecordFreeData(data);
}

template <typename Done>
void GrabRecorder::ProcessUntil(Done done) {
  for (;;) {
    // Handles what has arrived without blocking and runs OnRecorded on the calling thread, so done
    // sees the updated started_ and times_.
    XRecordProcessReplies(data_);
    if (done()) return;
    WaitReadable(data_, "recorded requests");
  }
}

std::vector<unsigned long> GrabRecorder::WaitForRequests(size_t count) {
  // times_ is never cleared, so count includes requests since construction and the result may hold
  // more.
  ProcessUntil([this, count] { return times_.size() >= count; });
  return times_;
}

}  // namespace vorn::test
