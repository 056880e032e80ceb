/*
 * Plays a keyboard device for a reader in the same process, in two independent halves. A FIFO at
 * the device path carries the key bytes: a test waits until the reader has turned on O_ASYNC, then
 * writes, and closes the writer to end the stream. The ioctl requests are caught by a seccomp
 * filter and handed over on a listener descriptor. Install has to succeed first; after that one
 * Answer follows each Next, because just the id of the latest request is kept.
 */
#include "device_stand_in.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "patience.h"

namespace vorn::test {
namespace {

constexpr char kDevicePath[] = "/dev/kbdssvc";
constexpr unsigned long kStartRequest = 0x40044501;
constexpr unsigned long kStopRequest = 0x40044502;
// A request number of our own that the filter answers at once, to see that
// it sees our calls.
constexpr unsigned long kProbeRequest = 0x4004450F;
// ioctl on descriptor -1 gives EBADF by itself, so this value shows that the filter answered.
constexpr int kProbeError = EOWNERDEAD;

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this target"
#endif

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

DeviceFifo::DeviceFifo(bool present) {
  if (mount("none", "/dev", "tmpfs", 0, nullptr) != 0) {
    throw SystemError("tmpfs over /dev");
  }
  if (!present) return;
  if (mkfifo(kDevicePath, 0600) != 0) throw SystemError("mkfifo");
  // Read and write: opening a FIFO so does not wait for the other end.
  writer_ = open(kDevicePath, O_RDWR | O_CLOEXEC);
  if (writer_ < 0) throw SystemError("open the FIFO");
}

DeviceFifo::~DeviceFifo() { CloseWriter(); }

namespace {

// Whether a descriptor other than `except` has the device open with
// O_ASYNC, as /proc tells.
bool SomeoneListens(int except) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) throw SystemError("list /proc/self/fd");
  bool listens = false;
  while (const dirent* entry = readdir(fds)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == std::to_string(except)) continue;
    // readlink adds no terminating zero; the zeroed array and the byte held back supply it. A
    // longer path is cut to 63 characters and cannot match.
    char target[64] = {};
    const std::string link = "/proc/self/fd/" + name;
    if (readlink(link.c_str(), target, sizeof(target) - 1) <= 0 ||
        std::strcmp(target, kDevicePath) != 0) {
      continue;
    }
    std::ifstream info("/proc/self/fdinfo/" + name);
    std::string key;
    unsigned long flags = 0;
    while (info >> key) {
      // fdinfo prints the flags in octal. 020002 read that way has O_ASYNC (020000) set; read as
      // decimal 20002 it would seem clear.
      if (key == "flags:" && info >> std::oct >> flags) break;
    }
    listens = listens || (flags & O_ASYNC) != 0;
  }
  closedir(fds);
  return listens;
}

}  // namespace

void DeviceFifo::WaitUntilReaderListens() {
  WaitUntil([this] { return SomeoneListens(writer_); },
            "the capture thread listens to the device");
}

void DeviceFifo::Write(const std::string& bytes) {
  if (write(writer_, bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    throw SystemError("write the FIFO");
  }
}

void DeviceFifo::CloseWriter() {
  if (writer_ >= 0) close(writer_);
  writer_ = -1;
}

ControlRequests::~ControlRequests() {
  // The filter stays on its threads after this, and start and stop requests then fail with ENOSYS.
  if (listener_ >= 0) close(listener_);
}

bool ControlRequests::Install(std::string* reason) {
  // The architecture is checked first because system call numbers depend on it. Jump offsets count
  // the instructions skipped after the jump: a start request skips 3 (stop test, probe test,
  // allow) and a stop request 2, both landing on the notification; the probe skips 2 and lands on
  // the errno return. Adding an instruction means recounting them.
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // The low word of the request number (both targets are little-endian).
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kStartRequest, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kStopRequest, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kProbeRequest, 2, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | kProbeError),
  };
  sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  // Without this the kernel refuses a filter from a process lacking CAP_SYS_ADMIN. It cannot be
  // undone.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    *reason = std::string("no_new_privs refused: ") + std::strerror(errno);
    return false;
  }
  const long listener =
      syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER,
              SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
  if (listener < 0) {
    *reason = std::string("seccomp filter refused: ") + std::strerror(errno);
    return false;
  }
  listener_ = static_cast<int>(listener);
  errno = 0;
  if (ioctl(-1, kProbeRequest, 0) != -1 || errno != kProbeError) {
    *reason = "the seccomp filter does not see this process's system calls";
    return false;
  }
  return true;
}

// The requesting thread stays blocked in ioctl until it is answered, so Next and Answer must run
// on another thread.
ControlRequests::Request ControlRequests::Next() {
  pollfd ready{listener_, POLLIN, 0};
  const int waitMs = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count());
  if (poll(&ready, 1, waitMs) != 1) {
    throw std::runtime_error("no control request came");
  }
  // The kernel rejects a receive buffer that is not zeroed.
  seccomp_notif notice{};
  if (ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &notice) != 0) {
    throw SystemError("receive the control request");
  }
  pendingId_ = notice.id;
  return Request{static_cast<pid_t>(notice.pid),
                 static_cast<unsigned long>(notice.data.args[1]),
                 static_cast<unsigned long>(notice.data.args[2])};
}

void ControlRequests::Answer(int error) {
  seccomp_notif_resp response{};
  response.id = pendingId_;
  // The kernel wants a negative errno: Answer(EBUSY) sends -EBUSY and the caller's ioctl returns
  // -1 with errno EBUSY, while 0 makes it return val.
  response.error = -error;
  response.val = 0;
  if (ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &response) != 0) {
    throw SystemError("answer the control request");
  }
}

}  // namespace vorn::test
