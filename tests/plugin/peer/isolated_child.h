#ifndef VORN_TESTS_PLUGIN_PEER_ISOLATED_CHILD_H
#define VORN_TESTS_PLUGIN_PEER_ISOLATED_CHILD_H

#include <functional>
#include <string>

namespace vorn::test {

struct ChildResult {
  bool skipped = false;  // the namespaces were refused; `output` says why
  bool failed = false;   // the child did not finish; `output` says how far it got
  std::string output;
};

// RunIsolated forks a child that enters a new network and a private mount
// namespace, runs `body` there and sends its text back over a pipe. The
// machine the test runs on is not touched.
ChildResult RunIsolated(const std::function<std::string()>& body);

// Helpers for a body: a command that must succeed, and a tmpfs over `path`.
void MustRun(const std::string& command);
void MountTmpfs(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace vorn::test

#endif  // VORN_TESTS_PLUGIN_PEER_ISOLATED_CHILD_H
