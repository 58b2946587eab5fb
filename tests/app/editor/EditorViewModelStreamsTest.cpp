#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "app/sync/SyncEngine.h"
#include "platform/base/Lines.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/SharedText.h"
#include "tests/app/editor/EditorTestFakes.h"

namespace kestrow::editor {
namespace {

using Selection = EditorViewModel::Selection;

// An edit-event source whose mirror text the test sets with each event.
class FakePublisher final : public EditEventPublisher {
 public:
  kf::Stream<EditEvent> editEvents() override {
    auto [stream, sender] = kf::makeStream<EditEvent>();
    senders_.push_back(std::move(sender));
    return std::move(stream);
  }
  [[nodiscard]] uint64_t currentSequence() const override { return sequence_; }
  [[nodiscard]] kf::Text currentText() const override { return mirror_; }

  // One page edit of whole lines, leaving the page's text as `textAfter`.
  void publish(int64_t fromLine, int64_t toLine, std::vector<kf::Text> newLines,
               int64_t totalLinesAfter, kf::Text textAfter) {
    mirror_ = std::move(textAfter);
    const EditEvent event{.fromLine = fromLine,
                          .toLine = toLine,
                          .newLines = std::move(newLines),
                          .totalLinesAfter = totalLinesAfter,
                          .sequence = sequence_++};
    for (auto& sender : senders_) sender.send(event);
  }

 private:
  std::vector<kf::StreamSender<EditEvent>> senders_;
  kf::Text mirror_;
  uint64_t sequence_ = 0;
};

using RecordingInstance = fakes::RecordingRenderInstance;
using fakes::FakeBridgeHost;
using fakes::FakeRenderHost;

InboundMessage viewport(double scrollTop) {
  return InboundMessage{.payload = ViewportChangedPayload{.scrollTop = scrollTop}};
}

InboundMessage selection(std::vector<InboundSelectionRange> ranges, int64_t mainIndex) {
  return InboundMessage{
      .payload = SelectionChangedPayload{.ranges = std::move(ranges), .mainIndex = mainIndex}};
}

class EditorViewModelStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    model->resyncRan.connect([this] { ++resyncs; });
    model->text.changed().connect([this] { ++textChanges; });
  }
  void TearDown() override {
    model.reset();
    loop.advance(5);
  }

  // Shows `text` as the note `path`, as loading does (no resync, no notifications counted).
  void open(const kf::Text& path, const kf::Text& text) {
    model->setIsLoadingNote(true);
    model->setNoteVaultPath(path);
    model->setText(text);
    model->setIsLoadingNote(false);
    textChanges = 0;
  }

  kf::FakeMainLoopClock loop;
  std::shared_ptr<EditorViewModel> model = EditorViewModel::create();
  int resyncs = 0;
  int textChanges = 0;
};

TEST_F(EditorViewModelStreams, queuedEditsReachTheEngineInOrderAndSetTheTextOnce) {
  open(u"A", u"one\ntwo\nthree");
  (void)model->syncEngine().syncSynchronous(u"A", u"one\ntwo\nthree", {}, {}, {});
  const auto other = std::make_shared<RecordingInstance>(u"B");
  const auto shown = std::make_shared<RecordingInstance>(u"A");
  const auto host = std::make_shared<FakeRenderHost>();
  host->instances = {other, shown};
  model->renderHost = host;

  const auto publisher = std::make_shared<FakePublisher>();
  model->subscribeToEditEvents(publisher);
  publisher->publish(0, 0, {u"one!"}, 3, u"one!\ntwo\nthree");
  publisher->publish(2, 2, {u"three!"}, 3, u"one!\ntwo\nthree!");
  kf::FakeMainLoopClock::settle();

  // Each early refresh carries everything touched since the last resolve, this edit included;
  // the resync the text change asked for then applies its result to the same rows.
  ASSERT_GE(shown->refreshed.size(), 2U);
  EXPECT_EQ(shown->refreshed[0], (std::set<int64_t>{0}));
  EXPECT_EQ(shown->refreshed[1], (std::set<int64_t>{0, 2}));
  EXPECT_TRUE(other->refreshed.empty());
  EXPECT_EQ(*model->syncEngine().lastDocRawText(u"A"), u"one!\ntwo\nthree!");
  EXPECT_EQ(model->text.get(), u"one!\ntwo\nthree!");
  EXPECT_EQ(textChanges, 1);
  loop.advance(EditorViewModel::resyncInterval);
  EXPECT_EQ(resyncs, 1);
}

// The translator as the model sees it, counting the times its whole text is read.
class CountingPublisher final : public EditEventPublisher {
 public:
  explicit CountingPublisher(std::shared_ptr<BridgeEditEventTranslator> translator)
      : translator_(std::move(translator)) {}
  kf::Stream<EditEvent> editEvents() override { return translator_->editEvents(); }
  [[nodiscard]] uint64_t currentSequence() const override { return translator_->currentSequence(); }
  [[nodiscard]] kf::Text currentText() const override {
    ++wholeReads;
    return translator_->currentText();
  }
  [[nodiscard]] std::size_t currentTextLength() const override {
    return translator_->currentTextLength();
  }
  mutable int wholeReads = 0;

 private:
  std::shared_ptr<BridgeEditEventTranslator> translator_;
};

// A page showing `text`, whose edits `model` follows through a publisher that counts its whole
// reads.
struct FollowedPage {
  std::shared_ptr<BridgeEditEventTranslator> translator;
  std::shared_ptr<CountingPublisher> publisher;
};
FollowedPage followedPage(EditorViewModel& model, const kf::Text& text) {
  FollowedPage page{.translator = BridgeEditEventTranslator::create(nullptr, nullptr)};
  page.publisher = std::make_shared<CountingPublisher>(page.translator);
  model.subscribeToEditEvents(page.publisher);
  page.translator->setDoc(text);
  kf::FakeMainLoopClock::settle();
  return page;
}

// One place of a page transaction: units [from, to) of the text before it give way to `text`.
struct PageChange {
  std::size_t from = 0;
  std::size_t to = 0;
  kf::Text text;
};

// The page's "textChanged" for a transaction of `changes` (in ascending order, apart) on
// `document`, over the whole lines around them as the page reports it; `document` takes them.
TextChangedPayload pageTransaction(kf::Text& document, const std::vector<PageChange>& changes) {
  const std::size_t from = changes.front().from;
  const std::size_t to = changes.back().to;
  const std::size_t lineStart = from == 0 ? 0 : document.rfind(u'\n', from - 1) + 1;
  std::size_t lineEnd = document.find(u'\n', to);
  if (lineEnd == kf::Text::npos) lineEnd = document.size();
  TextChangedPayload payload{
      .fromLine = static_cast<int64_t>(kf::countLf(document, static_cast<int64_t>(from))) + 1,
      .toLine = static_cast<int64_t>(kf::countLf(document, static_cast<int64_t>(to))) + 1,
      .fromChar = static_cast<int64_t>(lineStart),
      .toChar = static_cast<int64_t>(lineEnd)};
  const std::size_t tail = document.size() - lineEnd;
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    document.replace(change->from, change->to - change->from, change->text);
  }
  const kf::Text lines = document.substr(lineStart, document.size() - tail - lineStart);
  for (const kf::TextView line : kf::splitLinesLf(lines)) payload.newLines.emplace_back(line);
  payload.totalLinesAfter = static_cast<int64_t>(kf::splitLinesLf(document).size());
  return payload;
}

TEST_F(EditorViewModelStreams, takesThePagesEditsAsSplicesAndKeepsItsVeryText) {
  struct Case {
    const char* name;
    kf::Text before;
    std::vector<PageChange> changes;
  };
  const Case cases[] = {
      {"a letter typed", u"one\ntwo\nthree", {{5, 5, u"x"}}},
      {"Return at a line's end", u"one\ntwo\nthree", {{7, 7, u"\n"}}},
      {"three lines pasted", u"one\ntwo", {{3, 3, u"\nab\ncd\nef"}}},
      {"lines joined by a deletion", u"one\ntwo\nthree", {{2, 9, u""}}},
      {"a word replaced", u"one two\nthree", {{4, 7, u"2"}}},
      {"typed at the start", u"one\ntwo", {{0, 0, u"- "}}},
      {"typed at the end", u"one\ntwo", {{7, 7, u"!"}}},
      {"the whole text deleted", u"one\ntwo", {{0, 7, u""}}},
      {"into an empty text", u"", {{0, 0, u"first\nsecond"}}},
      {"emoji typed between emoji", u"\U0001F600\U0001F601\nb", {{2, 2, u"\U0001F389"}}},
      {"an emoji replaced", u"a\U0001F600b", {{1, 3, u"\U0001F601\U0001F602"}}},
      {"carriage returns kept in a line", u"one\r\ntwo", {{3, 3, u"\r\r"}}},
      {"two cursors on two lines", u"one\ntwo\nthree", {{3, 3, u"x"}, {13, 13, u"y"}}},
      {"two places in one line", u"one two three", {{0, 3, u"1"}, {8, 13, u""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model = EditorViewModel::create();
    open(u"A", c.before);
    const auto [translator, publisher] = followedPage(*model, c.before);
    ASSERT_EQ(model->text.get(), c.before);
    const int readsAtLoad = publisher->wholeReads;

    kf::Text document = c.before;
    const TextChangedPayload payload = pageTransaction(document, c.changes);
    translator->handleInbound(InboundMessage{.payload = payload});
    // The same change again, undone through a second transaction of the page.
    kf::Text undone = document;
    std::size_t shift = 0;
    std::vector<PageChange> undo;
    for (const PageChange& change : c.changes) {
      const std::size_t at = change.from + shift;
      undo.push_back(
          {at, at + change.text.size(), c.before.substr(change.from, change.to - change.from)});
      shift += change.text.size() - (change.to - change.from);
    }
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(model->text.shared(), kf::SharedText(document));
    EXPECT_EQ(translator->mirrorText(), document);
    EXPECT_EQ(model->text.get(), document);
    translator->handleInbound(InboundMessage{.payload = pageTransaction(undone, undo)});
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(undone, c.before);
    EXPECT_EQ(model->text.get(), c.before);
    EXPECT_EQ(publisher->wholeReads, readsAtLoad);
  }
}

// Following the page's own publisher, the view model holds the very text the page's mirror
// holds after each edit, so that a long note is held once between them: a burst of edits at
// places apart, queued before the model runs, ends on the mirror's text too.
TEST_F(EditorViewModelStreams, holdsThePagesMirrorItselfAfterEachEdit) {
  const kf::Text before = u"one\ntwo\nthree\nfour";
  open(u"A", before);
  const auto translator = BridgeEditEventTranslator::create(nullptr, nullptr);
  model->subscribeToEditEvents(translator);
  translator->setDoc(before);
  kf::FakeMainLoopClock::settle();
  kf::Text document = before;
  const auto typed = [&](std::size_t at, const kf::Text& text) {
    translator->handleInbound(
        InboundMessage{.payload = pageTransaction(document, {{at, at, text}})});
  };
  typed(1, u"x");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(model->text.shared(), kf::SharedText(document));
  EXPECT_TRUE(model->text.shared().sharesWith(translator->currentSharedText()));

  typed(2, u"y");
  typed(document.size(), u"!");
  typed(3, u"\nz");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(model->text.shared(), kf::SharedText(document));
  EXPECT_TRUE(model->text.shared().sharesWith(translator->currentSharedText()));
  EXPECT_FALSE(model->text.shared().isFlat());
}

TEST_F(EditorViewModelStreams, readsThePagesWholeTextAgainWhenASpliceCannotBeTrusted) {
  open(u"A", u"one\ntwo\nthree");
  const auto [translator, publisher] = followedPage(*model, kf::Text(u"one\ntwo\nthree"));
  kf::Text document = u"one\ntwo\nthree";
  const auto typed = [&](std::size_t at, const kf::Text& text) {
    translator->handleInbound(
        InboundMessage{.payload = pageTransaction(document, {{at, at, text}})});
  };

  // Another writer of the text: the next splice would land in a text it was not made for.
  int reads = publisher->wholeReads;
  model->setText(kf::Text(u"written elsewhere"));
  typed(1, u"x");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(model->text.get(), document);
  EXPECT_EQ(publisher->wholeReads, reads + 1);

  // A splice the mirror dropped (its span lies past the mirror's end) leaves the mirror as it
  // was; the model keeps to the mirror.
  kf::LogCapture logs;
  reads = publisher->wholeReads;
  translator->handleInbound(InboundMessage{.payload = TextChangedPayload{.fromLine = 1,
                                                                         .toLine = 1,
                                                                         .newLines = {u"zzz"},
                                                                         .totalLinesAfter = 3,
                                                                         .fromChar = 2,
                                                                         .toChar = 90}});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(model->text.get(), translator->mirrorText());
  EXPECT_EQ(publisher->wholeReads, reads + 1);

  // Back in step, a burst of edits queued before the model runs is spliced one by one.
  reads = publisher->wholeReads;
  typed(0, u"a");
  typed(document.size(), u"\nb");
  typed(2, u"\U0001F600");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(model->text.get(), document);
  EXPECT_EQ(publisher->wholeReads, reads);

  // A page of its own numbers its edits from the start again: its first is not taken for one
  // the model has seen.
  const auto page = BridgeEditEventTranslator::create(nullptr, nullptr);
  document = u"another page";
  page->setDoc(document);
  const auto other = std::make_shared<CountingPublisher>(page);
  model->subscribeToEditEvents(other);
  page->handleInbound(InboundMessage{.payload = pageTransaction(document, {{0, 7, u"a"}})});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(model->text.get(), u"a page");
}

// The handlers of a text change learn whether the text is the page's own, brought in from its
// edits (spliced or read whole), without comparing texts; a text from anywhere else, or one the
// page has edited past, is not.
TEST_F(EditorViewModelStreams, tellsTheTextChangesHandlersWhenTheTextIsThePagesOwn) {
  open(u"A", u"one\ntwo\nthree");
  const auto [translator, publisher] = followedPage(*model, kf::Text(u"one\ntwo\nthree"));
  std::vector<bool> seen;
  model->text.changed().connect([&] { seen.push_back(model->textIsPublishersLatest()); });
  kf::Text document = u"one\ntwo\nthree";
  const auto typed = [&](std::size_t at, const kf::Text& text) {
    translator->handleInbound(
        InboundMessage{.payload = pageTransaction(document, {{at, at, text}})});
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<bool> seen;
    bool after;
  };
  const std::vector<Step> steps{
      {"a letter typed", [&] { typed(1, u"x"); }, {true}, true},
      {"Return typed", [&] { typed(4, u"\n"); }, {true}, true},
      {"a text written elsewhere", [&] { model->setText(kf::Text(u"elsewhere")); }, {false}, false},
      {"the page's text read whole again", [&] { typed(0, u"y"); }, {true}, true},
      // The first of a burst leaves a text the page has already edited past.
      {"a burst of edits",
       [&] {
         typed(0, u"a");
         typed(3, u"b");
       },
       {false, true},
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    seen.clear();
    step.act();
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(seen, step.seen);
    EXPECT_EQ(model->textIsPublishersLatest(), step.after);
    if (step.after) {
      EXPECT_EQ(model->text.get(), translator->mirrorText());
    }
  }
  // An edit of the page the model has not taken in yet: the page is past the model's text.
  typed(0, u"z");
  EXPECT_FALSE(model->textIsPublishersLatest());
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(model->textIsPublishersLatest());
}

TEST_F(EditorViewModelStreams, theCaretLineFollowsRandomEditsAndCaretsWithoutCountingFromTheStart) {
  kf::Text document = u"one\ntwo\n\nthree\nfour";
  open(u"A", document);
  const auto [translator, publisher] = followedPage(*model, document);
  const kf::Text pieces[] = {u"a", u"\n", u"\n\n", u"xy", u"\U0001F600", u""};
  std::mt19937 random(7);
  std::size_t caret = 0;
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(step);
    const auto pick = [&](std::size_t size) {
      return std::uniform_int_distribution<std::size_t>(0, size)(random);
    };
    if (random() % 3 != 0) {
      // Typing near the caret, now and then somewhere else.
      std::size_t from =
          random() % 4 == 0 ? pick(document.size()) : std::min(caret, document.size());
      // Never inside a surrogate pair.
      if (from > 0 && from < document.size() && document[from] >= 0xDC00 &&
          document[from] <= 0xDFFF) {
        --from;
      }
      std::size_t to = std::min(document.size(), from + random() % 3);
      if (to > 0 && to < document.size() && document[to] >= 0xDC00 && document[to] <= 0xDFFF) {
        ++to;
      }
      const kf::Text& inserted = pieces[random() % std::size(pieces)];
      if (from == to && inserted.empty()) continue;
      translator->handleInbound(
          InboundMessage{.payload = pageTransaction(document, {{from, to, inserted}})});
      kf::FakeMainLoopClock::settle();
      caret = from + inserted.size();
    } else if (random() % 10 == 0) {
      // Written elsewhere, then put back by the page.
      model->setText(kf::Text(u"elsewhere\n"));
      translator->setDoc(document);
      kf::FakeMainLoopClock::settle();
    } else {
      caret = random() % 2 == 0 ? pick(document.size()) : std::min(caret + 1, document.size());
    }
    const auto at = static_cast<int64_t>(caret);
    model->applyPageSelection({{at, at}}, 0);
    ASSERT_EQ(model->text.get(), document);
    ASSERT_EQ(model->cursorLine.get(), std::count(document.begin(), document.begin() + at, u'\n'));
  }
}

TEST_F(EditorViewModelStreams, anEditThatLeavesTheTextEqualOnlyRecordsItsPendingEdit) {
  open(u"A", u"one\ntwo");
  (void)model->syncEngine().syncSynchronous(u"A", u"one\ntwo", {}, {}, {});
  const auto publisher = std::make_shared<FakePublisher>();
  model->subscribeToEditEvents(publisher);
  publisher->publish(1, 1, {u"two"}, 2, u"one\ntwo");
  loop.advance(1);
  EXPECT_TRUE(model->syncEngine().pendingEdit(u"A"));
  EXPECT_EQ(textChanges, 0);
  EXPECT_EQ(resyncs, 0);
}

TEST_F(EditorViewModelStreams, withoutAnOpenNoteEditsAreDropped) {
  const auto publisher = std::make_shared<FakePublisher>();
  model->subscribeToEditEvents(publisher);
  publisher->publish(0, 0, {u"typed"}, 1, u"typed");
  loop.advance(1);
  EXPECT_FALSE(model->hasBuiltSyncEngine());
  EXPECT_TRUE(model->text.get().empty());
}

TEST_F(EditorViewModelStreams, aNewSubscriptionEndsTheEarlierConsumer) {
  open(u"A", u"start");
  const auto first = std::make_shared<FakePublisher>();
  const auto second = std::make_shared<FakePublisher>();
  model->subscribeToEditEvents(first);
  kf::FakeMainLoopClock::settle();
  const kf::TaskHandle firstTask = model->astMutatorTask.get();
  model->subscribeToEditEvents(second);

  first->publish(0, 0, {u"old"}, 1, u"old");
  second->publish(0, 0, {u"new"}, 1, u"new");
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(firstTask.isFinished());
  EXPECT_EQ(model->text.get(), u"new");
  EXPECT_EQ(textChanges, 1);
}

TEST_F(EditorViewModelStreams, mirrorsThePagesSelectionAndViewportFromTheAttachedHost) {
  const auto host = std::make_shared<FakeBridgeHost>();
  model->attachBridgeHost(host);
  open(u"A", u"");
  kf::FakeMainLoopClock::settle();

  host->translator_->handleInbound(viewport(120));
  host->translator_->handleInbound(selection({{.anchor = 12, .head = 5}}, 0));
  host->translator_->setDoc(u"first line\nsecond line");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(model->scrollOffsetY.get(), 120);
  EXPECT_EQ(model->selectedRanges.get(), (Selection{{.location = 5, .length = 7}}));
  EXPECT_EQ(model->text.get(), u"first line\nsecond line");

  // The same offset again schedules no recording.
  loop.advance(EditorViewModel::sessionRecordingDelay);
  host->translator_->handleInbound(viewport(120));
  kf::FakeMainLoopClock::settle();
  EXPECT_FALSE(model->sessionStateDebouncer().hasPendingAction());

  // A new host replaces both streams.
  const kf::TaskHandle oldMirror = model->bridgeMirrorTask.get();
  const auto replacement = std::make_shared<FakeBridgeHost>();
  model->attachBridgeHost(replacement);
  host->translator_->handleInbound(viewport(999));
  replacement->translator_->handleInbound(viewport(30));
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(oldMirror.isFinished());
  EXPECT_EQ(model->scrollOffsetY.get(), 30);
}

// What the rendered pane follows: the caret moved to another line with no edit since the
// page's last report. Not a move within the line, nor the caret an edit moved: the page's own
// (its "textChanged" comes ahead of the report) or one made here; the load's counts as one.
TEST_F(EditorViewModelStreams, announcesTheCaretsMovesToOtherLinesThatNoEditMade) {
  const auto host = std::make_shared<FakeBridgeHost>();
  model->attachBridgeHost(host);
  kf::Text document = u"one\ntwo\nthree\nfour";
  open(u"A", document);
  (void)model->syncEngine().syncSynchronous(u"A", document, {}, {}, {});
  host->translator_->setDoc(document);
  kf::FakeMainLoopClock::settle();
  std::vector<int64_t> moves;
  model->cursorMovedWithoutEdit.connect([&moves](int64_t line) { moves.push_back(line); });
  BridgeEditEventTranslator& page = *host->translator_;
  const auto caretAt = [&page](int64_t at) { page.handleInbound(selection({{at, at}}, 0)); };

  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<int64_t> announced;
    int64_t line;
  };
  const Step steps[] = {
      {.name = "the report after the load", .act = [&] { caretAt(8); }, .line = 2},
      // A load can reach the page as several whole-document messages, each reported with the
      // selection it leaves (the start, then the saved caret).
      {.name = "the page placing the note before its paint",
       .act =
           [&] {
             caretAt(0);
             caretAt(8);
           },
       .line = 2},
      {.name = "the note painted",
       .act = [&] { page.handleInbound(InboundMessage{.payload = PaintedPayload{.seq = 1}}); },
       .line = 2},
      {.name = "down a line", .act = [&] { caretAt(14); }, .announced = {3}, .line = 3},
      {.name = "right within the line", .act = [&] { caretAt(16); }, .line = 3},
      {.name = "Return typed on the page",
       .act =
           [&] {
             page.handleInbound(
                 InboundMessage{.payload = pageTransaction(document, {{18, 18, u"\n"}})});
             caretAt(19);
           },
       .line = 4},
      {.name = "to the first line", .act = [&] { caretAt(0); }, .announced = {0}, .line = 0},
      {.name = "two Returns typed on the page before the model runs",
       .act =
           [&] {
             page.handleInbound(
                 InboundMessage{.payload = pageTransaction(document, {{3, 3, u"\n"}})});
             caretAt(4);
             page.handleInbound(
                 InboundMessage{.payload = pageTransaction(document, {{4, 4, u"\n"}})});
             caretAt(5);
           },
       .line = 2},
      {.name = "a line added here",
       .act =
           [&] {
             model->setText(u"zero\n" + document);
             caretAt(5);
           },
       .line = 1},
      {.name = "two moves reported at once",
       .act =
           [&] {
             caretAt(12);
             caretAt(19);
           },
       .announced = {4, 5},
       .line = 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    moves.clear();
    step.act();
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(moves, step.announced);
    EXPECT_EQ(model->cursorLine.get(), step.line);
  }
}

TEST_F(EditorViewModelStreams, turnsPageSelectionsIntoRangesAndTheCaretLine) {
  struct Case {
    const char* name;
    kf::Text text;
    std::vector<InboundSelectionRange> ranges;
    int64_t mainIndex = 0;
    Selection expectedRanges;
    int64_t expectedLine = 0;
  };
  const Case cases[] = {
      {.name = "backward range",
       .text = u"a\nb\nc\nd\ne\nf\ng",
       .ranges = {{12, 5}},
       .expectedRanges = {{.location = 5, .length = 7}},
       .expectedLine = 2},
      {.name = "nothing reported",
       .text = u"a\nb",
       .ranges = {},
       .expectedRanges = {{.location = 0, .length = 0}},
       .expectedLine = 0},
      {.name = "right after the second line feed",
       .text = u"ab\ncd\nef",
       .ranges = {{6, 6}},
       .expectedRanges = {{.location = 6, .length = 0}},
       .expectedLine = 2},
      {.name = "caret past the end",
       .text = u"a\nb\n",
       .ranges = {{40, 40}},
       .expectedRanges = {{.location = 40, .length = 0}},
       .expectedLine = 2},
      {.name = "main index past the list",
       .text = u"a\nb\nc",
       .ranges = {{0, 0}, {4, 4}},
       .mainIndex = 7,
       .expectedRanges = {{.location = 0, .length = 0}, {.location = 4, .length = 0}},
       .expectedLine = 2},
      {.name = "negative main index",
       .text = u"a\nb\nc",
       .ranges = {{0, 0}, {4, 4}},
       .mainIndex = -3,
       .expectedRanges = {{.location = 0, .length = 0}, {.location = 4, .length = 0}},
       .expectedLine = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fresh = EditorViewModel::create();
    fresh->setText(c.text);
    fresh->setCursorLine(9);
    fresh->applyPageSelection(c.ranges, c.mainIndex);
    EXPECT_EQ(fresh->selectedRanges.get(), c.expectedRanges);
    EXPECT_EQ(fresh->cursorLine.get(), c.expectedLine);
  }
}

}  // namespace
}  // namespace kestrow::editor
