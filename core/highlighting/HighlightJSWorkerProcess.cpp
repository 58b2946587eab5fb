#include "core/highlighting/HighlightJSWorkerProcess.h"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrow::highlighting {

std::unique_ptr<HighlightJSWorkerProcess> HighlightJSWorkerProcess::launch(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  int ends[2];
  // Close-on-exec on both ends: a worker started by another thread at the same moment must not
  // inherit this one's socket, or this worker would never see its peer close.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
  const int ours = ends[0];
  const int theirs = ends[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies, so only fds 0 and 1 reach the worker.
  posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, theirs, STDOUT_FILENO);

  const std::string path = program.string();
  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(path);
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(theirs);
  if (error != 0) {
    ::close(ours);
    return nullptr;
  }
  ::fcntl(ours, F_SETFL, ::fcntl(ours, F_GETFL) | O_NONBLOCK);
  return std::make_unique<HighlightJSWorkerProcess>(Key{}, pid, ours);
}

HighlightJSWorkerProcess::~HighlightJSWorkerProcess() {
  kill();
  ::close(fd_);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void HighlightJSWorkerProcess::kill() {
  std::lock_guard guard(lock_);
  if (killed_) return;
  killed_ = true;
  // Not yet reaped (only the destructor reaps), so the pid is still ours.
  ::kill(pid_, SIGKILL);
}

}  // namespace kestrow::highlighting
