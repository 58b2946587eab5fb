#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/bridge/InboundMessage.h"
#include "app/editor/bridge/OutboundRecords.h"
#include "app/editor/bridge/UndoHistory.h"
#include "platform/base/SharedText.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

// A span of UTF-16 units of a text, end exclusive.
struct CharSpan {
  int64_t from = 0;
  int64_t to = 0;

  bool operator==(const CharSpan&) const = default;
};

// One change of the editor's text, in line terms: lines `fromLine`..`toLine` (0-based,
// inclusive, in the text before the change) were replaced by `newLines`. A replacement of the
// whole text (`isExternalReplacement`) lists no lines, only how many there are now: no holder of
// the text follows it line by line (a sync falls back to the whole text, the model reads the
// publisher's), and listing them would copy a long note line by line.
struct EditEvent {
  int64_t fromLine = 0;
  int64_t toLine = 0;
  std::vector<kf::Text> newLines;
  int64_t totalLinesAfter = 0;
  bool isMarkedTextUpdate = false;     // an input-method composition still in progress
  bool isExternalReplacement = false;  // a whole-document replacement made by native code
  uint64_t sequence = 0;
  // Where the publisher's text took the change, when it took it as one splice: these units of
  // its text before the change (the replaced lines, without the line feed after the last) gave
  // way to `newLines` joined by line feeds. None when the text was replaced whole or the splice
  // did not fit the text: a holder of the text then reads the publisher's whole text again.
  std::optional<CharSpan> replacedChars;

  bool operator==(const EditEvent&) const = default;
};

// A (location, length) pair of UTF-16 offsets.
struct SelectionSpan {
  int64_t location = 0;
  int64_t length = 0;

  bool operator==(const SelectionSpan&) const = default;
};

// The page's selection as last reported: never empty, `mainIndex` always a valid index.
class SelectionMirror {
 public:
  [[nodiscard]] const std::vector<SelectionSpan>& ranges() const { return ranges_; }
  [[nodiscard]] int64_t mainIndex() const { return mainIndex_; }
  [[nodiscard]] bool isComposing() const { return isComposing_; }

  // A "selectionChanged" report: ranges normalised to forward spans.
  void apply(const SelectionChangedPayload& payload);
  // A note being loaded with this selection.
  void reset(const std::vector<SelectionSpan>& ranges, int64_t mainIndex);

 private:
  void adopt(std::vector<SelectionSpan> ranges, int64_t mainIndex);

  std::vector<SelectionSpan> ranges_{SelectionSpan{}};
  int64_t mainIndex_ = 0;
  bool isComposing_ = false;
};

// The page's viewport as last reported (all zero until the first report).
struct ViewportMirror {
  int64_t charFrom = 0;
  int64_t charTo = 0;
  double scrollTop = 0;
  double viewportHeight = 0;
  double contentHeight = 0;
  double lineHeight = 0;
  bool hasReceivedUpdate = false;
};

// How the editor view model reaches the translator.
class EditEventPublisher {
 public:
  virtual ~EditEventPublisher() = default;
  // Every event published from now on, unbounded.
  [[nodiscard]] virtual kf::Stream<EditEvent> editEvents() = 0;
  // The number the next event will carry (= the number of events published so far).
  [[nodiscard]] virtual uint64_t currentSequence() const = 0;
  [[nodiscard]] virtual kf::Text currentText() const = 0;
  // `currentText()` as the publisher holds it: a holder of the text shares it, where a copy
  // would hold the whole text once more.
  [[nodiscard]] virtual kf::SharedText currentSharedText() const { return currentText(); }
  // The publisher's text right after its event numbered `sequence`, shared, while that event is
  // its latest: a holder that follows the events by their splices then holds the very text the
  // publisher does. None when the publisher does not offer it: the holder splices the event into
  // a text of its own.
  [[nodiscard]] virtual std::optional<kf::SharedText> textAfter(uint64_t sequence) const {
    (void)sequence;
    return std::nullopt;
  }
  // The length of `currentText()`, in UTF-16 units, read without a copy of the text.
  [[nodiscard]] virtual std::size_t currentTextLength() const { return currentText().size(); }
};

// What "loadDocument" needs to put the mirrored document back into a freshly loaded page (after
// its web process died): the mirror's text, selection and scroll offset.
struct DocumentRestore {
  kf::Text text;
  std::vector<SelectionRange> ranges;
  double mainIndex = 0;
  double scrollOffset = 0;

  bool operator==(const DocumentRestore&) const = default;
};

// Keeps a native copy of the page's text (the line mirror), selection and viewport from the
// bridge's inbound messages, turns each "textChanged" into a numbered EditEvent and re-publishes
// every inbound message to its subscribers. Native whole-document replacements (`setDoc`,
// `loadDocument`) are published in the same sequence before the page is told.
//
// The mirror is never re-split on the keystroke path: a change is one splice and the line count
// is tracked arithmetically, checked against the page's count. A mismatch is logged once until
// the next whole-document replacement; there is no automatic resync.
//
// Main thread, except that a subscriber's stream may be dropped on any thread. Subscribers whose
// stream was dropped are removed on the next publication.
class BridgeEditEventTranslator : public EditEventPublisher,
                                  public std::enable_shared_from_this<BridgeEditEventTranslator> {
 public:
  using SetDocSink = std::function<void(const kf::Text& text, UndoHistory history)>;
  using LoadDocumentSink = std::function<void(
      const kf::Text& text, const std::vector<SelectionRange>& ranges, int64_t mainIndex,
      double scrollOffset, const std::optional<std::string>& saveKey,
      const std::optional<std::string>& loadKey)>;

  // Starts consuming `inbound` on a later main-loop turn; the loop holds the translator weakly
  // and ends with the stream or the translator.
  static std::shared_ptr<BridgeEditEventTranslator> create(kf::Stream<InboundMessage> inbound,
                                                           SetDocSink setDocSink,
                                                           LoadDocumentSink loadDocumentSink);
  // A translator fed only through `handleInbound` (no inbound loop).
  static std::shared_ptr<BridgeEditEventTranslator> create(SetDocSink setDocSink,
                                                           LoadDocumentSink loadDocumentSink);
  ~BridgeEditEventTranslator() override;
  BridgeEditEventTranslator(const BridgeEditEventTranslator&) = delete;
  BridgeEditEventTranslator& operator=(const BridgeEditEventTranslator&) = delete;

  [[nodiscard]] kf::Stream<EditEvent> editEvents() override;
  [[nodiscard]] kf::Stream<InboundMessage> inboundMessages();
  [[nodiscard]] uint64_t currentSequence() const override;
  // A copy of the mirror (the mirror itself is not made flat by it).
  [[nodiscard]] kf::Text currentText() const override;
  [[nodiscard]] kf::SharedText currentSharedText() const override;
  [[nodiscard]] std::optional<kf::SharedText> textAfter(uint64_t sequence) const override;
  [[nodiscard]] std::size_t currentTextLength() const override;
  // The mirror itself: the text of the last whole-document replacement with the page's changes
  // since spliced into it.
  [[nodiscard]] const kf::SharedText& mirrorText() const { return mirror_; }

  // Replaces the whole document with `text` (published, then sent to the page as "setDoc"). The
  // mirror shares `text`, and the page's changes are spliced into it.
  void setDoc(kf::SharedText text, UndoHistory history = UndoHistory::keep);
  // Loads a note: the whole text (shared as `setDoc` shares it), its selection and scroll offset;
  // keys are handed through.
  void loadDocument(kf::SharedText text, const std::vector<SelectionSpan>& ranges,
                    const std::optional<std::string>& saveKey,
                    const std::optional<std::string>& loadKey, double scrollOffset);
  // The "loadDocument" record that puts the mirrored document back into an empty page.
  [[nodiscard]] DocumentRestore documentRestore() const;

  // One decoded page message, as the inbound loop handles it.
  void handleInbound(const InboundMessage& message);
  // Runs at the start of each page message, before the message changes the mirror or reaches a
  // subscriber: native work still owed to the page's earlier messages is done by then. One hook;
  // a later call replaces it.
  void setBeforeInbound(std::function<void()> hook) { beforeInbound_ = std::move(hook); }

  [[nodiscard]] const SelectionMirror& selectionMirror() const { return selectionMirror_; }
  [[nodiscard]] const ViewportMirror& viewportMirror() const { return viewportMirror_; }
  [[nodiscard]] int64_t mirrorLineCount() const { return mirrorLineCount_; }
  [[nodiscard]] bool mirrorDriftReported() const { return mirrorDriftReported_; }

 private:
  BridgeEditEventTranslator(SetDocSink setDocSink, LoadDocumentSink loadDocumentSink);

  // The change's event; none (logged, nothing applied) when its lines lie outside the mirror.
  std::optional<EditEvent> applyTextChanged(const TextChangedPayload& payload);
  // Steps shared by setDoc and loadDocument: replaces the mirror, returns its line counts before
  // and after.
  struct LineCounts {
    int64_t before = 0;
    int64_t after = 0;
  };
  LineCounts replaceMirror(kf::SharedText text);
  uint64_t takeSequence();
  void publish(EditEvent event);
  void forwardInbound(const InboundMessage& message);

  SetDocSink setDocSink_;
  LoadDocumentSink loadDocumentSink_;
  std::function<void()> beforeInbound_;
  // The mirror: the text given by the last whole-document replacement, shared with whoever gave
  // it, with each change spliced in. The view model takes each of its values in turn, so that
  // the page's text is held once between them.
  kf::SharedText mirror_;
  int64_t mirrorLineCount_ = 1;
  bool mirrorDriftReported_ = false;
  SelectionMirror selectionMirror_;
  ViewportMirror viewportMirror_;

  mutable std::mutex sequenceMutex_;
  uint64_t sequenceState_ = 0;

  std::mutex editEventMutex_;
  uint64_t nextEditSubscriber_ = 0;
  std::map<uint64_t, kf::StreamSender<EditEvent>> editEventSubscribers_;
  std::mutex inboundMutex_;
  uint64_t nextInboundSubscriber_ = 0;
  std::map<uint64_t, kf::StreamSender<InboundMessage>> inboundSubscribers_;

  kf::TaskHandle inboundTask_;
};

}  // namespace kestrow::editor
