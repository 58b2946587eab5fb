/*
 * Turns page messages and native whole-document replacements into one numbered series of edit
 * events, backed by mirrors of the page's text, selection and viewport. A page message enters
 * through `handleInbound`, which updates the matching mirror, publishes an event for a text change
 * it accepts, and then forwards the message itself. `setDoc` and `loadDocument` go through
 * `replaceMirror`, publish, and then call their sink. On both paths the mirror is changed before
 * the event takes its number, and `textAfter` relies on that order. The two subscriber maps have a
 * mutex each and share the helper templates below.
 */
#include "app/editor/bridge/BridgeEditEventTranslator.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/base/Lines.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

const kf::Logger& translatorLog() {
  static const kf::Logger log("BridgeEditEventTranslator");
  return log;
}

// `to - from`, at least 0, saturated where it would overflow (the page's numbers are unchecked).
int64_t spanLength(int64_t from, int64_t to) {
  // The subtraction overflows only when the two ends have opposite signs: from -1 to the largest
  // int64_t gives that largest value, and the reverse order gives 0. Reversed ends that do not
  // overflow, such as 9 to 4, also give 0.
  int64_t span = 0;
  if (__builtin_sub_overflow(to, from, &span)) {
    return to > from ? std::numeric_limits<int64_t>::max() : 0;
  }
  return std::max<int64_t>(span, 0);
}

// Needs `count` of at least 1, since a count of 0 would turn an index of 0 or more into -1. With 3
// entries, -2 becomes 0 and 7 becomes 2.
int64_t clampIndex(int64_t index, size_t count) {
  if (index < 0) return 0;
  return std::min(index, static_cast<int64_t>(count) - 1);
}

// Sends to every live subscriber and drops those whose receiving end is gone. Each subscriber
// but the last gets a copy and the last `value` itself: an event that replaces the whole text
// lists every line of the note, and a copy of it is a second whole note.
template <class T>
void sendToAll(std::mutex& mutex, std::map<uint64_t, kf::StreamSender<T>>& subscribers, T value) {
  // The lock is held over the sends, so a subscriber cannot be added or taken out while the map is
  // walked.
  std::lock_guard lock(mutex);
  for (auto entry = subscribers.begin(); entry != subscribers.end();) {
    // Whether this is the last entry is settled before sending, because `value` may be moved from
    // only when no later subscriber still needs it.
    const bool isLast = std::next(entry) == subscribers.end();
    const bool sent = isLast ? entry->second.send(std::move(value)) : entry->second.send(value);
    entry = sent ? std::next(entry) : subscribers.erase(entry);
  }
}

// Ids only serve as map keys. As they grow with each subscription, the map's order, and so the
// order of delivery, is the order of subscribing. A new subscriber gets nothing published before
// it was added.
template <class T>
kf::Stream<T> subscribe(std::mutex& mutex, uint64_t& nextId,
                        std::map<uint64_t, kf::StreamSender<T>>& subscribers) {
  auto [stream, sender] = kf::makeStream<T>();
  std::lock_guard lock(mutex);
  subscribers.emplace(nextId++, std::move(sender));
  // `stream` is a structured binding, which a plain return would copy instead of move.
  return std::move(stream);
}

// Empties the map under the lock but finishes the senders after releasing it, so whatever
// finishing sets off can take the same mutex without a deadlock.
template <class T>
void finishAll(std::mutex& mutex, std::map<uint64_t, kf::StreamSender<T>>& subscribers) {
  std::map<uint64_t, kf::StreamSender<T>> taken;
  {
    std::lock_guard lock(mutex);
    taken.swap(subscribers);
  }
  for (const auto& [id, sender] : taken) sender.finish();
}

}  // namespace

// Turns anchor and head into a start and a length: anchor 9 with head 4 becomes location 4, length
// 5. Which end was the head is not kept. `handleInbound` passes only reports without negative
// positions, so the subtraction cannot overflow.
void SelectionMirror::apply(const SelectionChangedPayload& payload) {
  std::vector<SelectionSpan> spans;
  spans.reserve(payload.ranges.size());
  for (const InboundSelectionRange& range : payload.ranges) {
    const int64_t from = std::min(range.anchor, range.head);
    spans.push_back({from, std::max(range.anchor, range.head) - from});
  }
  adopt(std::move(spans), payload.mainIndex);
  isComposing_ = payload.isComposing;
}

void SelectionMirror::reset(const std::vector<SelectionSpan>& ranges, int64_t mainIndex) {
  adopt(ranges, mainIndex);
  isComposing_ = false;
}

// Keeps the two rules of the mirror for both callers: at least one range, and a main index inside
// the list. An empty list first gets a span of length 0 at 0, which also gives `clampIndex` the
// count of at least 1 it needs. The size must be read before `ranges` is moved away.
void SelectionMirror::adopt(std::vector<SelectionSpan> ranges, int64_t mainIndex) {
  if (ranges.empty()) ranges.push_back({});
  mainIndex_ = clampIndex(mainIndex, ranges.size());
  ranges_ = std::move(ranges);
}

BridgeEditEventTranslator::BridgeEditEventTranslator(SetDocSink setDocSink,
                                                     LoadDocumentSink loadDocumentSink)
    : setDocSink_(std::move(setDocSink)), loadDocumentSink_(std::move(loadDocumentSink)) {}

std::shared_ptr<BridgeEditEventTranslator> BridgeEditEventTranslator::create(
    SetDocSink setDocSink, LoadDocumentSink loadDocumentSink) {
  // The constructor is private, so `std::make_shared` cannot reach it and the object is created
  // with `new`.
  return std::shared_ptr<BridgeEditEventTranslator>(
      new BridgeEditEventTranslator(std::move(setDocSink), std::move(loadDocumentSink)));
}

std::shared_ptr<BridgeEditEventTranslator> BridgeEditEventTranslator::create(
    kf::Stream<InboundMessage> inbound, SetDocSink setDocSink, LoadDocumentSink loadDocumentSink) {
  auto translator = create(std::move(setDocSink), std::move(loadDocumentSink));
  std::weak_ptr<BridgeEditEventTranslator> weak = translator;
  // The task holds the translator weakly only through `weak`, so a message that arrives after
  // the translator is gone is dropped, and the loop ends with the inbound stream.
  translator->inboundTask_ =
      kf::spawnMain([weak, inbound = std::move(inbound)]() mutable -> kf::Task<> {
        while (auto message = co_await inbound.next()) {
          // The strong reference lasts for one message only. If it were held across the next
          // `co_await`, the waiting loop would keep the translator alive.
          if (auto translator = weak.lock()) translator->handleInbound(*message);
        }
      });
  return translator;
}

// Stops the inbound loop first, then finishes both kinds of stream, so that subscribers see an end
// and do not wait for events that cannot come.
BridgeEditEventTranslator::~BridgeEditEventTranslator() {
  inboundTask_.cancel();
  finishAll(editEventMutex_, editEventSubscribers_);
  finishAll(inboundMutex_, inboundSubscribers_);
}

kf::Stream<EditEvent> BridgeEditEventTranslator::editEvents() {
  kf::assertMain();
  return subscribe(editEventMutex_, nextEditSubscriber_, editEventSubscribers_);
}

kf::Stream<InboundMessage> BridgeEditEventTranslator::inboundMessages() {
  kf::assertMain();
  return subscribe(inboundMutex_, nextInboundSubscriber_, inboundSubscribers_);
}

uint64_t BridgeEditEventTranslator::currentSequence() const {
  kf::assertMain();
  std::lock_guard lock(sequenceMutex_);
  return sequenceState_;
}

kf::Text BridgeEditEventTranslator::currentText() const {
  kf::assertMain();
  // A mirror with changes spliced in is copied out through `substr`, so that reading the text
  // leaves the mirror's structure as it is.
  return mirror_.isFlat() ? mirror_.text() : mirror_.substr();
}

kf::SharedText BridgeEditEventTranslator::currentSharedText() const {
  kf::assertMain();
  return mirror_;
}

// The mirror is the text after event `sequence` only while no later event has taken a number.
// After event 4 the counter stands at 5, so 4 gets the mirror and 3 gets none.
std::optional<kf::SharedText> BridgeEditEventTranslator::textAfter(uint64_t sequence) const {
  if (sequence + 1 != currentSequence()) return std::nullopt;
  return mirror_;
}

std::size_t BridgeEditEventTranslator::currentTextLength() const { return mirror_.size(); }

void BridgeEditEventTranslator::handleInbound(const InboundMessage& message) {
  // The hook must run before the mirrors are touched, because work owed to earlier messages
  // expects the state those messages left.
  if (beforeInbound_) beforeInbound_();
  if (const auto* changed = message.get<TextChangedPayload>()) {
    if (auto event = applyTextChanged(*changed)) publish(std::move(*event));
  } else if (const auto* selection = message.get<SelectionChangedPayload>()) {
    // A negative position names no text (and its span could overflow): the report is dropped
    // and the last one stays. A position past the mirror's end is kept: the page may still be
    // reporting on the text a whole-document replacement has just taken over.
    const auto bad = std::ranges::find_if(selection->ranges, [](const InboundSelectionRange& r) {
      return r.anchor < 0 || r.head < 0;
    });
    if (bad == selection->ranges.end()) {
      // The report replaces ranges, main index and composing state together; nothing of the
      // previous selection is merged in.
      selectionMirror_.apply(*selection);
    } else {
      translatorLog().fault("selectionChanged range ({},{}) has a negative position — dropped",
                            bad->anchor, bad->head);
    }
  } else if (const auto* viewport = message.get<ViewportChangedPayload>()) {
    // All fields are replaced at once, including a `scrollTop` that `loadDocument` had set ahead
    // of the page's report.
    viewportMirror_ = ViewportMirror{.charFrom = viewport->from,
                                     .charTo = viewport->to,
                                     .scrollTop = viewport->scrollTop,
                                     .viewportHeight = viewport->viewportHeight,
                                     .contentHeight = viewport->contentHeight,
                                     .lineHeight = viewport->lineHeight,
                                     .hasReceivedUpdate = true};
  }
  // Forwarding comes last, so the mirrors are already up to date when a subscriber handles the
  // message. Messages whose change or selection was dropped above are forwarded too.
  forwardInbound(message);
}

std::optional<EditEvent> BridgeEditEventTranslator::applyTextChanged(
    const TextChangedPayload& payload) {
  // The replaced lines must lie in the mirror before any arithmetic on them: the page's numbers
  // are whatever the decoder accepted, and a line range outside the text cannot be published.
  // A text has at least one line, after the change too.
  if (payload.fromLine < 1 || payload.toLine < payload.fromLine ||
      payload.toLine > mirrorLineCount_ || payload.totalLinesAfter < 1) {
    // Setting the flag here also silences the line-count check below until `replaceMirror` clears
    // it. Range faults themselves are logged every time.
    mirrorDriftReported_ = true;
    translatorLog().fault(
        "textChanged lines ({},{}) of {} after outside mirror of {} lines — mirror desynced; "
        "change dropped",
        payload.fromLine, payload.toLine, payload.totalLinesAfter, mirrorLineCount_);
    // Returning before `takeSequence` leaves no gap in the numbering for a change that is not
    // published.
    return std::nullopt;
  }
  // At least fromLine - 1 lines stay; a sum past the largest count cannot match the page's.
  const int64_t kept = mirrorLineCount_ - (payload.toLine - payload.fromLine + 1);
  int64_t predicted = 0;
  if (__builtin_add_overflow(kept, static_cast<int64_t>(payload.newLines.size()), &predicted)) {
    predicted = std::numeric_limits<int64_t>::max();
  }
  if (predicted != payload.totalLinesAfter && !mirrorDriftReported_) {
    mirrorDriftReported_ = true;
    translatorLog().fault(
        "textChanged line-count drift: mirror predicts {} lines, CM reports {} — mirror desynced",
        predicted, payload.totalLinesAfter);
  }
  // The page's count wins even when the prediction differs, so the next change's line range is
  // checked against the page's own numbering.
  mirrorLineCount_ = payload.totalLinesAfter;

  const auto mirrorLength = static_cast<int64_t>(currentTextLength());
  // A negative start is as far outside the mirror as one past its end.
  const bool startInside = payload.fromChar >= 0 && payload.fromChar <= mirrorLength;
  const int64_t replacedLength = spanLength(payload.fromChar, payload.toChar);
  std::optional<CharSpan> spliced;
  // The start is tested first, so the subtraction on the right runs only with a start in
  // 0..`mirrorLength` and cannot go negative. Comparing with the remaining length also avoids a
  // sum that could overflow: in a text of 20 units, a start of 15 leaves 5, and a replaced length
  // of 6 is refused.
  if (!startInside || replacedLength > mirrorLength - payload.fromChar) {
    mirrorDriftReported_ = true;
    translatorLog().fault(
        "textChanged span ({},{}) exceeds mirror length {} — mirror desynced; splice dropped",
        payload.fromChar, replacedLength, mirrorLength);
  } else {
    const auto from = static_cast<size_t>(payload.fromChar);
    const auto replaced = static_cast<size_t>(replacedLength);
    // In "one\ntwo\nthree", replacing units 4 to 7 by the lines "a" and "b" gives
    // "one\na\nb\nthree". The line feed after "two" lies outside the span and stays, which is why
    // joining adds none at the end.
    mirror_ =
        kf::SharedText::spliced(mirror_, from, from + replaced, kf::joinLines(payload.newLines));
    spliced = CharSpan{.from = payload.fromChar, .to = payload.fromChar + replacedLength};
  }

  // The page counts lines from 1 and events count from 0, hence the two subtractions. An event is
  // returned even when the splice was dropped; its empty `replacedChars` tells holders of the text
  // so.
  return EditEvent{.fromLine = payload.fromLine - 1,
                   .toLine = payload.toLine - 1,
                   .newLines = payload.newLines,
                   .totalLinesAfter = payload.totalLinesAfter,
                   .isMarkedTextUpdate = payload.isMarkedText,
                   .isExternalReplacement = false,
                   .sequence = takeSequence(),
                   .replacedChars = spliced};
}

BridgeEditEventTranslator::LineCounts BridgeEditEventTranslator::replaceMirror(
    kf::SharedText text) {
  // Counted by runs: a mirror with changes spliced in is not made flat for it.
  const auto lineCount = [](const kf::SharedText& counted) {
    // Line feeds plus one: an empty text has 1 line, matching the initial `mirrorLineCount_`, and
    // "a\nb\n" has 3.
    return static_cast<int64_t>(counted.count(0, counted.size(), u'\n')) + 1;
  };
  // Both counts are taken before the move below. The old one comes from the mirror's text and not
  // from `mirrorLineCount_`, which follows the page's reports and may differ after a drift.
  const LineCounts counts{.before = lineCount(mirror_), .after = lineCount(text)};
  mirror_ = std::move(text);
  mirrorLineCount_ = counts.after;
  // Page and mirror start again from one known text, so a new drift is worth logging again.
  mirrorDriftReported_ = false;
  return counts;
}

// The event covers every old line: going from 12 lines to 3 gives `fromLine` 0, `toLine` 11 and
// `totalLinesAfter` 3. Unlike `loadDocument`, this leaves the selection and viewport mirrors as
// they are.
void BridgeEditEventTranslator::setDoc(kf::SharedText text, UndoHistory history) {
  kf::assertMain();
  const LineCounts counts = replaceMirror(std::move(text));
  publish(EditEvent{.fromLine = 0,
                    .toLine = std::max<int64_t>(counts.before - 1, 0),
                    .totalLinesAfter = counts.after,
                    .isMarkedTextUpdate = false,
                    .isExternalReplacement = true,
                    .sequence = takeSequence()});
  if (setDocSink_) setDocSink_(mirror_.text(), history);
}

void BridgeEditEventTranslator::loadDocument(kf::SharedText text,
                                             const std::vector<SelectionSpan>& ranges,
                                             const std::optional<std::string>& saveKey,
                                             const std::optional<std::string>& loadKey,
                                             double scrollOffset) {
  kf::assertMain();
  const LineCounts counts = replaceMirror(std::move(text));
  // Selection and scroll offset are set before publishing, so a subscriber reacting to the event
  // finds the new note's values. The other viewport fields keep their last reported values until
  // the page reports again.
  selectionMirror_.reset(ranges, 0);
  viewportMirror_.scrollTop = scrollOffset;
  publish(EditEvent{.fromLine = 0,
                    .toLine = std::max<int64_t>(counts.before - 1, 0),
                    .totalLinesAfter = counts.after,
                    .isMarkedTextUpdate = false,
                    .isExternalReplacement = true,
                    .sequence = takeSequence()});
  std::vector<SelectionRange> converted;
  converted.reserve(ranges.size());
  for (const SelectionSpan& span : ranges) {
    // Location 4 with length 5 becomes anchor 4 and head 9, so each range is sent as a forward
    // selection.
    converted.push_back({.anchor = static_cast<double>(span.location),
                         .head = static_cast<double>(span.location + span.length)});
  }
  if (loadDocumentSink_) {
    loadDocumentSink_(mirror_.text(), converted, 0, scrollOffset, saveKey, loadKey);
  }
}

// Only reads the mirrors: it publishes nothing and takes no sequence number. At least one range
// comes out, since the selection mirror is never empty.
DocumentRestore BridgeEditEventTranslator::documentRestore() const {
  DocumentRestore restore{.text = currentText(),
                          .mainIndex = static_cast<double>(selectionMirror_.mainIndex()),
                          .scrollOffset = viewportMirror_.scrollTop};
  for (const SelectionSpan& span : selectionMirror_.ranges()) {
    restore.ranges.push_back({.anchor = static_cast<double>(span.location),
                              .head = static_cast<double>(span.location + span.length)});
  }
  return restore;
}

// Returns the value before the increment, so the first event is number 0 and the counter equals
// the number of events so far.
uint64_t BridgeEditEventTranslator::takeSequence() {
  std::lock_guard lock(sequenceMutex_);
  return sequenceState_++;
}

void BridgeEditEventTranslator::publish(EditEvent event) {
  sendToAll(editEventMutex_, editEventSubscribers_, std::move(event));
}

// `message` is copied into the helper's by-value parameter, so the caller's object stays intact
// while the last subscriber is given the copy by move.
void BridgeEditEventTranslator::forwardInbound(const InboundMessage& message) {
  sendToAll(inboundMutex_, inboundSubscribers_, message);
}

}  // namespace kestrow::editor
