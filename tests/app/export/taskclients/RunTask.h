#pragma once

#include <optional>
#include <utility>

#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::exporting::test {

// Runs the task on the main loop until it ends (at most `budget` seconds of loop time).
template <class T>
std::optional<T> runTask(kf::Task<T> task, double budget = 5) {
  std::optional<T> result;
  kf::spawnMain([&result, task = std::move(task)]() mutable -> kf::Task<void> {
    result = co_await std::move(task);
  });
  (void)kf::turnMainLoopUntil([&] { return result.has_value(); }, budget);
  return result;
}

}  // namespace kestrow::exporting::test
