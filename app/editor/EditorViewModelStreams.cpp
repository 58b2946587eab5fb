// How the editor view model follows the editor page: its edit events and its selection and
// viewport reports.

#include <algorithm>
#include <utility>

#include "app/editor/EditorViewModel.h"
#include "app/editor/TextEquivalence.h"
#include "app/sync/SyncEngine.h"
#include "core/document/EditEvent.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

document::EditEvent toDocumentEdit(const EditEvent& event) {
  return document::EditEvent{.fromLine = event.fromLine,
                             .toLine = event.toLine,
                             .newLines = event.newLines,
                             .totalLinesAfter = event.totalLinesAfter,
                             .isMarkedTextUpdate = event.isMarkedTextUpdate,
                             .isExternalReplacement = event.isExternalReplacement,
                             .sequence = static_cast<int64_t>(event.sequence)};
}

}  // namespace

void EditorViewModel::attachBridgeHost(const std::shared_ptr<EditorPageHost>& host) {
  kf::assertMain();
  bridgeHost.set(host);
  const std::shared_ptr<BridgeEditEventTranslator> translator = host->translator();
  if (translator) subscribeToEditEvents(translator);
  if (const kf::TaskHandle& running = bridgeMirrorTask.get()) running.cancel();
  if (!translator) {
    bridgeMirrorTask.set(kf::TaskHandle{});
    return;
  }
  bridgeMirrorTask.set(
      kf::spawnMain(weak_from_this(), mirrorBridgeState(translator->inboundMessages())));
}

void EditorViewModel::subscribeToEditEvents(const std::shared_ptr<EditEventPublisher>& publisher) {
  kf::assertMain();
  if (const kf::TaskHandle& running = astMutatorTask.get()) running.cancel();
  cachedPublisher.set(publisher);
  astMutatorTask.set(
      kf::spawnMain(weak_from_this(), consumeEditEvents(publisher->editEvents(), publisher)));
}

// Runs while the model lives: the task stops at its first resumption after the model is gone,
// dropping its stream, which unsubscribes it from the publisher.
kf::Task<void> EditorViewModel::consumeEditEvents(kf::Stream<EditEvent> stream,
                                                  std::weak_ptr<EditEventPublisher> publisher) {
  while (std::optional<EditEvent> event = co_await stream.next()) {
    // A newer subscription replaced this one: the events are its to handle.
    if (kf::isCurrentTaskCancelled()) co_return;
    handleEditEvent(*event, publisher);
  }
}

void EditorViewModel::handleEditEvent(const EditEvent& event,
                                      const std::weak_ptr<EditEventPublisher>& publisher) {
  const std::optional<kf::Text> path = noteVaultPath.get();
  if (!path) return;
  liveTreeWillChange(*path);
  const document::TouchedCategories touched = syncEngine().noteEdit(*path, toDocumentEdit(event));

  // Rows edited in place refresh at once; structural edits wait for the resync's rebuild.
  const auto host = renderHost.lock();
  if (host && !touched.lineStructureChanged && !touched.fellBackToFullRebuild &&
      !touched.touchedLines.empty()) {
    for (const auto& instance : host->aliveInstances()) {
      if (instance && instance->vaultPath() == *path) {
        instance->applyEditEvents(touched.touchedLines);
        break;
      }
    }
  }

  // The mirror already holds every edit published so far, so the first event of a burst brings
  // the text up to date and the rest only record their pending edits.
  const auto source = publisher.lock();
  if (!source) return;
  kf::Text newText = source->currentText();
  // Where the two texts part, read once: the same units end here, and storing the new text
  // reads only what lies between.
  const kf::Text& current = text.get();
  const CommonEnds ends = CanonicallyEqual::commonEnds(current, newText, {});
  if (newText.size() == current.size() && ends.head == current.size()) return;
  setText(std::move(newText), ends);
}

kf::Task<void> EditorViewModel::mirrorBridgeState(kf::Stream<InboundMessage> stream) {
  while (std::optional<InboundMessage> message = co_await stream.next()) {
    if (const auto* viewport = message->get<ViewportChangedPayload>()) {
      if (scrollOffsetY.get() != viewport->scrollTop) setScrollOffsetY(viewport->scrollTop);
    } else if (const auto* selection = message->get<SelectionChangedPayload>()) {
      applyPageSelection(selection->ranges, selection->mainIndex);
    } else if (message->get<PaintedPayload>() != nullptr) {
      pagePaintedSinceLoad_ = true;
      pageHasPainted_ = true;
      if (const auto host = bridgeHost.get().lock()) host->services().pagePainted();
      // The note just opened is on the page: its find lines are judged once the rendered pane
      // has had its frame too.
      if (std::exchange(findLinesAwaitPaint_, false) && findLineTimer_.isPending()) {
        scheduleFindLinePass(findLineSettleDelay);
      }
    }
  }
}

void EditorViewModel::applyPageSelection(const std::vector<InboundSelectionRange>& ranges,
                                         int64_t mainIndex) {
  Selection converted;
  converted.reserve(std::max<size_t>(ranges.size(), 1));
  for (const InboundSelectionRange& range : ranges) {
    const int64_t start = std::min(range.anchor, range.head);
    converted.push_back({.location = start, .length = std::max(range.anchor, range.head) - start});
  }
  if (converted.empty()) converted.push_back({});
  if (converted != selectedRanges.get()) setSelectedRanges(converted);

  const int64_t index = std::clamp<int64_t>(mainIndex, 0, std::ssize(converted) - 1);
  const kf::Text& current = text.get();
  const int64_t limit =
      std::min<int64_t>(converted[static_cast<size_t>(index)].location, std::ssize(current));
  const int64_t line = limit <= 0 ? 0 : std::count(current.begin(), current.begin() + limit, u'\n');
  if (line != cursorLine.get()) setCursorLine(line);
}

}  // namespace kestrow::editor
