/*
 * Merges bursts of caret moves through a shared slot: the move that finds it empty queues a task,
 * and later ones just replace the line.
 */
#include "app/rendered/scroll/EditorCursorFollow.h"

#include <utility>

#include "platform/base/MainThread.h"
#include "platform/base/Task.h"

namespace kestrow::rendered {

void EditorCursorFollow::cursorMoved(int64_t line) {
  kf::assertMain();
  const auto host = host_.lock();
  if (!host || !host->isActive()) return;
  const bool alreadyQueued = queued_->line.has_value();
  queued_->line = line;
  if (alreadyQueued) return;
  kf::spawnMain(host_, [scrolling = scrolling_, queued = queued_]() -> kf::Task<void> {
    // Emptied before the wait, so a move made during this follow queues another.
    const std::optional<int64_t> latest = std::exchange(queued->line, std::nullopt);
    if (latest) co_await scrolling.followEditorLine(*latest);
  });
}

}  // namespace kestrow::rendered
