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

// The tree's form of `event`, its lines taken from it when `lines` says so.
enum class EventLines { copied, taken };
document::EditEvent toDocumentEdit(EditEvent& event, EventLines lines) {
  return document::EditEvent{
      .fromLine = event.fromLine,
      .toLine = event.toLine,
      .newLines = lines == EventLines::taken ? std::move(event.newLines) : event.newLines,
      .totalLinesAfter = event.totalLinesAfter,
      .isMarkedTextUpdate = event.isMarkedTextUpdate,
      .isExternalReplacement = event.isExternalReplacement,
      .sequence = static_cast<int64_t>(event.sequence)};
}

}  // namespace

void EditorViewModel::attachBridgeHost(const std::shared_ptr<EditorPageHost>& host) {
  kf::assertMain();
  // The last result's pushes go to the host it was applied under.
  runWorkAfterRows();
  bridgeHost.set(host);
  const std::shared_ptr<BridgeEditEventTranslator> translator = host->translator();
  if (translator) {
    // A message from the page may read what the last sync's result gives the page's services
    // and this model (an autocomplete query, a fuzzy search): that is delivered first.
    translator->setBeforeInbound([weak = weak_from_this()] {
      if (const auto self = weak.lock()) self->runWorkAfterRows();
    });
    subscribeToEditEvents(translator);
  }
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
  runWorkAfterRows();
  if (const kf::TaskHandle& running = astMutatorTask.get()) running.cancel();
  cachedPublisher.set(publisher);
  // Another publisher numbers its events from its own start.
  publishedText_.reset();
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
    handleEditEvent(std::move(*event), publisher);
  }
}

void EditorViewModel::handleEditEvent(EditEvent event,
                                      const std::weak_ptr<EditEventPublisher>& publisher) {
  const std::optional<kf::Text> path = noteVaultPath.get();
  if (!path) return;
  liveTreeWillChange(*path);
  // Only a splice is followed by the event's own lines (see followPublishedText).
  const EventLines lines = event.replacedChars ? EventLines::copied : EventLines::taken;
  const document::TouchedCategories touched =
      syncEngine().noteEdit(*path, toDocumentEdit(event, lines));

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

  if (const auto source = publisher.lock()) followPublishedText(event, *source);
}

void EditorViewModel::followPublishedText(const EditEvent& event,
                                          const EditEventPublisher& source) {
  const kf::SharedText& current = text.shared();
  const bool followsPublisher = publishedText_ && publishedText_->textVersion == text.version();
  if (event.replacedChars && followsPublisher) {
    // Already read whole at an earlier event of the burst.
    if (event.sequence <= publishedText_->sequence) return;
    const CharSpan span = *event.replacedChars;
    const auto length = static_cast<int64_t>(current.size());
    if (event.sequence == publishedText_->sequence + 1 && span.from >= 0 && span.from <= span.to &&
        span.to <= length) {
      std::size_t inserted = event.newLines.empty() ? 0 : event.newLines.size() - 1;
      for (const kf::Text& line : event.newLines) inserted += line.size();
      const auto from = static_cast<std::size_t>(span.from);
      const auto to = static_cast<std::size_t>(span.to);
      const std::size_t after = current.size() - to + from + inserted;
      // The publisher's text after its latest event has this length; one that differs means the
      // two texts parted, and the whole text is read instead.
      if (event.sequence + 1 != source.currentSequence() || after == source.currentTextLength()) {
        // Shares the units around the splice with the text now: a long note is not copied. The
        // publisher's text after its latest event is that very splice, taken as it is, so that
        // the two hold the page's text once (and make it flat once, when either reads it whole).
        kf::SharedText spliced;
        if (std::optional<kf::SharedText> published = source.textAfter(event.sequence)) {
          spliced = std::move(*published);
        } else {
          kf::Text units;
          units.reserve(inserted);
          for (std::size_t i = 0; i < event.newLines.size(); ++i) {
            if (i > 0) units.push_back(u'\n');
            units.append(event.newLines[i]);
          }
          spliced = kf::SharedText::spliced(current, from, to, std::move(units));
        }
        // The units before the splice keep their lines: a known line up to it stays known.
        std::optional<LineAnchor> anchor;
        if (lineAnchor_ && lineAnchor_->textVersion == text.version() &&
            lineAnchor_->offset <= current.size()) {
          anchor = *lineAnchor_;
          if (anchor->offset > from) {
            anchor->line -= static_cast<int64_t>(current.count(from, anchor->offset, u'\n'));
            anchor->offset = from;
          }
        }
        setPublishedText(std::move(spliced), {from, current.size() - to}, event.sequence);
        if (anchor && publishedText_) {
          anchor->textVersion = publishedText_->textVersion;
          lineAnchor_ = anchor;
        }
        return;
      }
    }
  }
  // The publisher already holds every edit published so far, so the first event of a burst
  // read this way brings the text up to date and the rest are passed over.
  const uint64_t published = source.currentSequence();
  kf::SharedText newText = source.currentSharedText();
  // Where the two texts part, read once: the same units end here, and storing the new text
  // reads only what lies between.
  const CommonEnds ends = CanonicallyEqual::commonEnds(current, newText, {});
  if (newText.size() == current.size() && ends.head == current.size()) {
    if (published > 0) publishedText_ = {.sequence = published - 1, .textVersion = text.version()};
    return;
  }
  if (published == 0) {
    setText(std::move(newText), ends);
    return;
  }
  setPublishedText(std::move(newText), ends, published - 1);
}

void EditorViewModel::setPublishedText(kf::SharedText value, CommonEnds known, uint64_t sequence) {
  // Marked for the version about to be stored, so that the change's handlers see the mark; a
  // handler that stores another text leaves it behind.
  publishedText_ = PublishedTextMark{.sequence = sequence, .textVersion = text.version() + 1};
  setText(std::move(value), known);
}

bool EditorViewModel::textIsPublishersLatest() const {
  if (!publishedText_ || publishedText_->textVersion != text.version()) return false;
  const auto publisher = cachedPublisher.get().lock();
  return publisher && publisher->currentSequence() == publishedText_->sequence + 1;
}

kf::Task<void> EditorViewModel::mirrorBridgeState(kf::Stream<InboundMessage> stream) {
  while (std::optional<InboundMessage> message = co_await stream.next()) {
    if (const auto* viewport = message->get<ViewportChangedPayload>()) {
      if (scrollOffsetY.get() != viewport->scrollTop) setScrollOffsetY(viewport->scrollTop);
    } else if (message->get<TextChangedPayload>() != nullptr) {
      pageEditedSinceSelection_ = true;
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
  if (converted != selectedRanges.get()) {
    takingPageSelection_ = true;
    setSelectedRanges(converted);
    takingPageSelection_ = false;
  }

  const int64_t index = std::clamp<int64_t>(mainIndex, 0, std::ssize(converted) - 1);
  const kf::SharedText& current = text.shared();
  const auto limit = static_cast<std::size_t>(std::clamp<int64_t>(
      converted[static_cast<size_t>(index)].location, 0, static_cast<int64_t>(current.size())));
  // Counted from the nearest place of a known line: the caret is mostly where the last edit
  // was, far from the start of a long note.
  LineAnchor anchor{.textVersion = text.version()};
  if (lineAnchor_ && lineAnchor_->textVersion == anchor.textVersion &&
      lineAnchor_->offset <= current.size() &&
      (lineAnchor_->offset <= limit ? limit - lineAnchor_->offset : lineAnchor_->offset - limit) <
          limit) {
    anchor = *lineAnchor_;
  }
  const int64_t line =
      anchor.offset <= limit
          ? anchor.line + static_cast<int64_t>(current.count(anchor.offset, limit, u'\n'))
          : anchor.line - static_cast<int64_t>(current.count(limit, anchor.offset, u'\n'));
  lineAnchor_ = LineAnchor{.textVersion = anchor.textVersion, .offset = limit, .line = line};
  const bool edited =
      std::exchange(pageEditedSinceSelection_, false) || selectionTextVersion_ != text.version();
  selectionTextVersion_ = text.version();
  if (line == cursorLine.get()) return;
  setCursorLine(line);
  // Until the note just loaded is painted, the page is still putting its text and saved
  // selection in place (a load can reach it as several whole-document messages, each reported
  // with its own selection): none of that is the user moving the caret, and the pane has a
  // saved place of its own to restore.
  if (!edited && pagePaintedSinceLoad_) cursorMovedWithoutEdit.emit(line);
}

}  // namespace kestrow::editor
