#pragma once

#include <functional>

namespace kestrow::resolution {

// Where the work and its result go. The standard handoff runs jobs on the shared executor and
// posts results to the GLib main loop; tests give one that runs jobs when told to.
class ResolveHandoff {
 public:
  virtual ~ResolveHandoff() = default;
  virtual void runInBackground(std::function<void()> job) = 0;
  virtual void runOnMain(std::function<void()> job) = 0;

  // The process-wide handoff over kf::Executor::shared() and kf::postToMain.
  static ResolveHandoff& standard();
};

}  // namespace kestrow::resolution
