#pragma once

#include <deque>
#include <functional>
#include <utility>

#include "core/resolution/tree/BackgroundResolve.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::sync::synctest {

// Holds every off-main job until the test says so; results go to the main thread at once (the
// jobs run on the main thread here, which the resolve does not mind).
class ManualHandoff final : public resolution::ResolveHandoff {
 public:
  void runInBackground(std::function<void()> job) override { jobs.push_back(std::move(job)); }
  void runOnMain(std::function<void()> job) override { job(); }

  // Runs the oldest waiting job; false when none waits.
  bool finishNext() {
    if (jobs.empty()) return false;
    std::function<void()> job = std::move(jobs.front());
    jobs.pop_front();
    job();
    return true;
  }
  void finishAll() {
    while (finishNext()) {
    }
  }

  std::deque<std::function<void()>> jobs;
};

// Runs a background job as soon as it is handed over, on the calling thread.
class InlineHandoff final : public resolution::ResolveHandoff {
 public:
  void runInBackground(std::function<void()> job) override { job(); }
  void runOnMain(std::function<void()> job) override { job(); }
};

// Runs `body` as a main-loop task and turns the loop until it ends.
template <class Body>
bool runTask(Body body) {
  const kf::TaskHandle handle = kf::spawnMain(std::move(body));
  return kf::turnMainLoopUntil([&] { return handle.isFinished(); }, 30.0);
}

}  // namespace kestrow::sync::synctest
