#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kestrow::highlighting {

// A running highlight.js worker: a child process whose standard input and output are one end of
// a socket pair; the other end stays here. Killing is thread-safe, so that a caller that gave up
// waiting can stop a worker another thread is still talking to; the destructor kills and reaps.
class HighlightJSWorkerProcess {
 public:
  // Starts `program` with `arguments` (argv[1]...); null when it cannot be started.
  [[nodiscard]] static std::unique_ptr<HighlightJSWorkerProcess> launch(
      const std::filesystem::path& program, const std::vector<std::string>& arguments);

  // Only `launch` can make the key.
  class Key {
    friend class HighlightJSWorkerProcess;
    Key() = default;
  };
  HighlightJSWorkerProcess(Key, pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~HighlightJSWorkerProcess();
  HighlightJSWorkerProcess(const HighlightJSWorkerProcess&) = delete;
  HighlightJSWorkerProcess& operator=(const HighlightJSWorkerProcess&) = delete;

  // This side of the socket (non-blocking, close-on-exec).
  [[nodiscard]] int fd() const { return fd_; }
  // Sends SIGKILL; does nothing after the first call. Any thread.
  void kill();

 private:
  std::mutex lock_;
  pid_t pid_;
  int fd_;
  bool killed_ = false;
};

}  // namespace kestrow::highlighting
