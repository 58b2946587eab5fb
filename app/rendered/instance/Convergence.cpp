#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Stream.h"

namespace kestrow::rendered {

namespace {

// How long a windowed build waits for the pane's view of the note before it goes on without it.
constexpr int paneViewWaitFrames = 30;
// How long the rest of the build then waits for that view to draw the note's rows.
constexpr int rowsDrawnWaitFrames = 60;
constexpr double frameSeconds = 1.0 / 60;

}  // namespace

void NoteRenderInstance::seedScrollRestore(ScrollRestore restore) {
  kf::assertMain();
  pendingScrollRestore = std::move(restore);
  // The tick comes last: whoever applies the restore on it must see the seed's own generation.
  ++scrollIntentGeneration;
  restoreSeedTick.set(restoreSeedTick.get() + 1);
}

kf::Task<void> NoteRenderInstance::paneRowsDrawn() {
  // A note's first build comes before the pane has made its view for it: that view is waited for,
  // a frame's time at a time, and the rest of the note follows the first frame that view draws
  // with the note's rows in it, not the next turn nor the view's next frame (the rows reach the
  // view on an idle after this task's turn). An instance no view takes up in that time (one not
  // shown) goes on without it, and so does one whose view draws no rows in time.
  bool viewWaitedFor = false;
  for (int frame = 0; frame < paneViewWaitFrames; ++frame) {
    {
      const auto hooks = pane.lock();
      if (hooks && hooks->hasScrollView()) break;
    }
    viewWaitedFor = true;
    const bool slept = co_await kf::sleepFor(frameSeconds);
    if (!slept) co_return;
  }
  auto [drawn, sender] = kf::makeStream<bool>();
  bool waitForRows = false;
  {
    // The pane is not held across the wait: it keeps the callback, which must not keep it. A view
    // made while this task waited has shown this note only, so rows it drew are this note's; a
    // view there from the start may still show the note before until its update comes.
    const auto hooks = pane.lock();
    if (hooks && hooks->hasScrollView() && !(viewWaitedFor && hooks->hasDrawnRows())) {
      hooks->whenRowsDrawn([sender]() { sender.send(true); });
      waitForRows = true;
    }
  }
  if (!waitForRows) {
    co_await kf::nextTurn();
    co_return;
  }
  const int64_t deadline =
      kf::mainLoopNow() + kf::mainLoopDuration(rowsDrawnWaitFrames * frameSeconds);
  kf::MainTimer bound(deadline, [sender = std::move(sender)]() { sender.send(false); });
  // Whichever comes first ends the wait: the rows drawn, or the bound.
  (void)co_await drawn.next();
}

void NoteRenderInstance::scheduleConvergence() {
  // The windowed sections are drawn first; the rest follows the frame that shows them. A full build
  // in between (an editor sync) clears the deferred inputs and leaves this task nothing to do.
  kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> {
    co_await paneRowsDrawn();
    convergeWindowedBuild();
  });
}

namespace {

// The render structure fold of the rows a windowed build deferred, when the last build was made of
// those very rows: it folded them already.
std::optional<int64_t> foldOfDeferredRows(const NoteRenderInstance& instance) {
  if (!instance.lastRenderDigest || !instance.lastNodes || !instance.windowedDeferredNodes ||
      *instance.lastNodes != *instance.windowedDeferredNodes) {
    return std::nullopt;
  }
  return instance.lastRenderDigest->structureFold;
}

}  // namespace

void NoteRenderInstance::convergeWindowedBuild() {
  kf::assertMain();
  if (!windowedDeferredNodes) return;
  static const kf::Logger log("NoteRenderInstance");
  const kf::Signpost signpost(log, "WindowedBuildTail");
  RebuildInput input{.nodes = *windowedDeferredNodes,
                     .document = windowedDeferredDocument,
                     .footnotePairs = windowedDeferredFootnotePairs,
                     .itemsHash = windowedDeferredItemsHash,
                     .renderStructureFold = foldOfDeferredRows(*this)};
  ConvergenceKind kind = ConvergenceKind::topOpenTail;
  if (const std::optional<DeepBand> band = windowedDeepBand) {
    // The band and everything below it; the sections above stay stubs for `convergeDeepAbove`.
    input.window = RebuildWindow::range(band->lower, std::max(band->count, band->lower));
    kind = ConvergenceKind::deepBelow;
  } else {
    input.window = RebuildWindow::complete();
  }
  if (!rebuild(std::move(input))) return;
  convergenceKind = kind;
  bumpRebuildGeneration();
}

void NoteRenderInstance::convergeDeepAbove() {
  kf::assertMain();
  if (!windowedDeferredNodes) return;
  if (!rebuild({.nodes = *windowedDeferredNodes,
                .document = windowedDeferredDocument,
                .footnotePairs = windowedDeferredFootnotePairs,
                .itemsHash = windowedDeferredItemsHash,
                .renderStructureFold = foldOfDeferredRows(*this),
                .window = RebuildWindow::complete()})) {
    return;
  }
  convergenceKind = ConvergenceKind::deepAbove;
  bumpRebuildGeneration();
}

std::optional<int64_t> NoteRenderInstance::externalEditAnchorLine() const {
  if (lastRebuildCause == RebuildCause::preference) return std::nullopt;
  const std::optional<int64_t> cursor = lastSyncCursorLine;
  std::vector<EditEvent> candidates = lastExternalEditEvents;
  if (cursor) {
    lastAddedLineRuns.forEachWithin(*cursor - 2, *cursor + 2, [&](int64_t line) {
      candidates.push_back({.triggerLine = line, .primaryLine = line});
    });
  }
  if (!candidates.empty()) {
    const int64_t c = cursor.value_or(0);
    const EditEvent* best = nullptr;
    for (const EditEvent& event : candidates) {
      if (best == nullptr) {
        best = &event;
        continue;
      }
      const int64_t distance = std::llabs(event.triggerLine - c);
      const int64_t bestDistance = std::llabs(best->triggerLine - c);
      // Nearest first, then the smaller trigger line; full ties keep the earlier candidate.
      if (distance < bestDistance ||
          (distance == bestDistance && event.triggerLine < best->triggerLine)) {
        best = &event;
      }
    }
    return best->primaryLine;
  }
  // The caret's own line, when it is drawn in a chunk. A line inside a multi-line block is
  // anchored at the block's first line, which lies as far above it as the block is long: the
  // follow places the line itself inside its block from the pane's line map.
  if (cursor && scrollAnchorLine(*cursor)) return cursor;
  return std::nullopt;
}

}  // namespace kestrow::rendered
