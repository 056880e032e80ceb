/*
 * Runs a test body in a forked child with its own network and mount namespaces and returns its
 * text through a pipe. The first byte of the message is a tag: S for refused namespaces, F for an
 * exception and O for a finished body. The helpers throw on failure, which RunIsolated turns into
 * an F result.
 */
#include "isolated_child.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace vorn::test {
namespace {

// A pipe may take only part of the text per write, so the loop goes on from the last byte
// accepted.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void MustRun(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

void MountTmpfs(const std::string& path) {
  if (mount("none", path.c_str(), "tmpfs", 0, nullptr) != 0)
    throw std::runtime_error("tmpfs over " + path + ": " + std::strerror(errno));
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path);
}

ChildResult RunIsolated(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {false, true, "no pipe"};
  const pid_t pid = fork();
  if (pid < 0) return {false, true, "no fork"};
  if (pid == 0) {
    close(fds[0]);
    // Mounts are made private recursively before the body runs; with shared propagation its mounts
    // could reach the parent's namespace.
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      WriteAll(fds[1], std::string("S") + "namespaces refused: " + std::strerror(errno));
      _exit(0);
    }
    try {
      WriteAll(fds[1], "O" + body());
    } catch (const std::exception& e) {
      WriteAll(fds[1], std::string("F") + e.what());
    }
    // _exit skips the exit handlers and the stdio buffers inherited from the test process, which
    // would otherwise run or be flushed twice.
    _exit(0);
  }
  // The parent must give up its own write end, or the read loop would never see the end of the
  // pipe.
  close(fds[1]);
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof(chunk))) > 0) text.append(chunk, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Even an empty body result arrives as "O", so no text at all means that the child died before
  // it could report.
  if (text.empty() || !WIFEXITED(status)) return {false, true, "child died: " + text};
  return {text[0] == 'S', text[0] == 'F', text.substr(1)};
}

}  // namespace vorn::test
