/*
 * Drives BridgeEditEventTranslator from both sides: setDoc and loadDocument replace the text from
 * the program, while handleInbound or an inbound stream brings what the page reports. The tests
 * compare the translator's mirror of text, selection and viewport, its event numbers, the faults
 * it logs and what its streams deliver. Character offsets count UTF-16 units from zero with an
 * exclusive end; lines count from one in page payloads and from zero in edit events. Subscribers
 * run on the main loop, so the tests settle it before they look at collected events.
 */
#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "platform/base/Lines.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/SharedText.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"

namespace kestrow::editor {
namespace {

using Lines = std::vector<kf::Text>;

// One call of the load callback, its arguments copied so that a test can check them after the call
// has returned.
struct LoadCall {
  kf::Text text;
  std::vector<SelectionRange> ranges;
  int64_t mainIndex = 0;
  double scrollOffset = 0;
  std::optional<std::string> saveKey;
  std::optional<std::string> loadKey;
};

class TranslatorTest : public ::testing::Test {
 protected:
  std::shared_ptr<BridgeEditEventTranslator> make() {
    // Both callbacks capture the fixture and record into its vectors in place of a page. This form
    // of create takes no inbound stream, so tests hand messages to handleInbound themselves.
    return BridgeEditEventTranslator::create(
        [this](const kf::Text& text, UndoHistory) { setDocs.push_back(text); },
        [this](const kf::Text& text, const std::vector<SelectionRange>& ranges, int64_t mainIndex,
               double scroll, const std::optional<std::string>& saveKey,
               const std::optional<std::string>& loadKey) {
          loads.push_back({text, ranges, mainIndex, scroll, saveKey, loadKey});
        });
  }

  // Collects what a stream yields on the main loop.
  template <class T>
  kf::TaskHandle collect(kf::Stream<T> stream, std::vector<T>& into, bool& ended) {
    // The stream moves into the task, but `into` and `ended` stay references to the caller's
    // variables. Loops over cases that collect therefore release the translator and settle before
    // a round ends, which finishes the iteration while those locals still exist.
    return kf::spawnMain([stream = std::move(stream), &into, &ended]() mutable -> kf::Task<> {
      while (auto value = co_await stream.next()) into.push_back(std::move(*value));
      // Reached once next() yields an empty value, which is how a stream reports its end.
      ended = true;
    });
  }

  static InboundMessage textChanged(TextChangedPayload payload) { return {std::move(payload)}; }

  kf::FakeMainLoopClock clock;
  std::vector<kf::Text> setDocs;
  std::vector<LoadCall> loads;
};

TEST_F(TranslatorTest, replacesTheWholeDocumentAndPublishesBeforeThePageIsTold) {
  struct Case {
    const char* name;
    kf::Text before;  // set first when not empty-initial
    bool initial;
    kf::Text text;
    EditEvent expected;  // sequence relative to the replacement's own number
  };
  // The first two numbers are the zero-based first and last line of the old text, the fourth is
  // the new line count, and the sixth is true for a whole-document replacement. Only LF separates
  // lines: "ab\ncd\n" counts three, the last one empty, and "a\r\nb\r" counts two, with the CRs
  // kept as content.
  const Case cases[] = {
      {.name = "empty text on a new translator",
       .initial = true,
       .text = u"",
       .expected = {0, 0, {}, 1, false, true, 0}},
      {.name = "two lines and a final break over three lines",
       .before = u"x\ny\nz",
       .initial = false,
       .text = u"ab\ncd\n",
       .expected = {0, 2, {}, 3, false, true, 1}},
      {.name = "CR stays line content",
       .before = u"q",
       .initial = false,
       .text = u"a\r\nb\r",
       .expected = {0, 0, {}, 2, false, true, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setDocs.clear();
    auto translator = make();
    // This earlier replacement uses up number 0, so the one under test gets 1. The subscription
    // comes after it, so only one event is collected.
    if (!c.initial) translator->setDoc(c.before);
    std::vector<EditEvent> events;
    bool ended = false;
    collect(translator->editEvents(), events, ended);
    translator->setDoc(c.text);
    EXPECT_EQ(setDocs.back(), c.text);
    EXPECT_EQ(translator->currentText(), c.text);
    EXPECT_EQ(translator->mirrorLineCount(), c.expected.totalLinesAfter);
    // currentSequence is one above the number of the last event published, here the replacement's.
    EXPECT_EQ(translator->currentSequence(), c.expected.sequence + 1);
    kf::FakeMainLoopClock::settle();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], c.expected);
    // Releasing the last reference ends the streams, and the settle after it lets the collecting
    // task see that end.
    translator.reset();
    kf::FakeMainLoopClock::settle();
    EXPECT_TRUE(ended);
  }
}

TEST_F(TranslatorTest, splicesPageChangesIntoTheMirror) {
  struct Case {
    const char* name;
    kf::Text before;
    TextChangedPayload change;
    kf::Text after;
  };
  // Each change puts newLines, joined by line breaks, in place of [fromChar, toChar). In "joining
  // lines" the text ab, its break and cd fill offsets 0 to 5, so abcd replaces them and the break
  // before ef stays. In the non-BMP case the emoji takes two units, so the whole text is 2 + 1 + 1
  // + 1 = 5 units long.
  const Case cases[] = {
      {.name = "first letter on the empty mirror",
       .before = u"",
       .change = {.fromLine = 1, .toLine = 1, .newLines = {u"a"}, .totalLinesAfter = 1},
       .after = u"a"},
      {.name = "line break in the middle of a line",
       .before = u"abcd\nef",
       .change = {.fromLine = 1,
                  .toLine = 1,
                  .newLines = {u"ab", u"cd"},
                  .totalLinesAfter = 3,
                  .fromChar = 0,
                  .toChar = 4},
       .after = u"ab\ncd\nef"},
      {.name = "joining lines",
       .before = u"ab\ncd\nef",
       .change = {.fromLine = 1,
                  .toLine = 2,
                  .newLines = {u"abcd"},
                  .totalLinesAfter = 2,
                  .fromChar = 0,
                  .toChar = 5},
       .after = u"abcd\nef"},
      {.name = "toChar before fromChar inserts",
       .before = u"ab",
       .change = {.fromLine = 1,
                  .toLine = 1,
                  .newLines = {u"X"},
                  .totalLinesAfter = 1,
                  .fromChar = 1,
                  .toChar = 0},
       .after = u"aXb"},
      {.name = "non-BMP characters count two units",
       .before = u"\U0001F600b\nc",
       .change = {.fromLine = 1,
                  .toLine = 2,
                  .newLines = {u"\U0001F600\U0001F601"},
                  .totalLinesAfter = 1,
                  .fromChar = 0,
                  .toChar = 5},
       .after = u"\U0001F600\U0001F601"},
      {.name = "a line added after the last",
       .before = u"ab\ncd",
       .change = {.fromLine = 2,
                  .toLine = 2,
                  .newLines = {u"cd", u"e"},
                  .totalLinesAfter = 3,
                  .fromChar = 3,
                  .toChar = 5},
       .after = u"ab\ncd\ne"},
      {.name = "every line replaced by a shorter one",
       .before = u"abc\ndef\ng",
       .change = {.fromLine = 1,
                  .toLine = 3,
                  .newLines = {u"x"},
                  .totalLinesAfter = 1,
                  .fromChar = 0,
                  .toChar = 9},
       .after = u"x"},
      {.name = "a letter inserted before the first",
       .before = u"bc\nd",
       .change = {.fromLine = 1,
                  .toLine = 1,
                  .newLines = {u"abc"},
                  .totalLinesAfter = 2,
                  .fromChar = 0,
                  .toChar = 2},
       .after = u"abc\nd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto translator = make();
    const kf::SharedText given = c.before;
    translator->setDoc(given);
    // Capture starts after setDoc, so what is logged can only come from the page's change.
    kf::LogCapture logs;
    std::vector<EditEvent> events;
    bool ended = false;
    collect(translator->editEvents(), events, ended);
    translator->handleInbound(textChanged(c.change));
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(translator->currentText(), c.after);
    EXPECT_EQ(translator->currentSharedText(), c.after);
    // The mirror shared the text it was given: the change went into a text of its own.
    EXPECT_EQ(given.text(), c.before);
    EXPECT_TRUE(logs.messages().empty());
    ASSERT_EQ(events.size(), 1u);
    // The event names the splice, a reversed span as the insertion it was taken as.
    const CharSpan spliced{c.change.fromChar, std::max(c.change.fromChar, c.change.toChar)};
    // setDoc took number 0, so the change is number 1. For the reversed span (1,0) the expected
    // end is max(1, 0) = 1, an empty span at offset 1.
    EXPECT_EQ(events[0], (EditEvent{c.change.fromLine - 1, c.change.toLine - 1, c.change.newLines,
                                    c.change.totalLinesAfter, false, false, 1, spliced}));
    translator.reset();
    kf::FakeMainLoopClock::settle();
  }
}

// The page's changes are spliced into the text the mirror was given: reading the mirror's text
// does not make it flat, a holder of its latest value shares it, and a whole-document
// replacement takes its text as it is.
TEST_F(TranslatorTest, theMirrorKeepsSharingTheTextItWasGiven) {
  // The three lines fill offsets 0 to 10, 11 to 22 and 23 to 33, with a break after each of the
  // first two.
  const kf::Text before = u"first line\nsecond line\nthird line";
  const kf::SharedText given = before;
  auto translator = make();
  translator->loadDocument(given, {{.location = 0, .length = 0}}, std::nullopt, std::nullopt, 0);
  EXPECT_TRUE(translator->currentSharedText().sharesWith(given));
  EXPECT_EQ(translator->textAfter(0), std::optional<kf::SharedText>(given));
  // Swaps 10 units for 11, which moves the rest of the text up by one.
  translator->handleInbound(textChanged({.fromLine = 1,
                                         .toLine = 1,
                                         .newLines = {u"first lines"},
                                         .totalLinesAfter = 3,
                                         .fromChar = 0,
                                         .toChar = 10}));
  // Offsets refer to the text as the previous change left it, so the third line now lies at 24 to
  // 34, not 23 to 33.
  translator->handleInbound(textChanged({.fromLine = 3,
                                         .toLine = 3,
                                         .newLines = {u"third", u"line"},
                                         .totalLinesAfter = 4,
                                         .fromChar = 24,
                                         .toChar = 34}));
  const kf::Text after = u"first lines\nsecond line\nthird\nline";
  const kf::SharedText mirror = translator->currentSharedText();
  EXPECT_FALSE(mirror.isFlat());
  EXPECT_EQ(translator->currentText(), after);
  EXPECT_EQ(translator->documentRestore().text, after);
  EXPECT_FALSE(translator->currentSharedText().isFlat());
  // The latest event's text is the mirror itself; an earlier one's is no longer held.
  const std::optional<kf::SharedText> latest = translator->textAfter(2);
  // The load is event 0 and the two changes are 1 and 2, so 2 is the latest number that textAfter
  // can be asked for here.
  ASSERT_TRUE(latest.has_value());
  EXPECT_TRUE(latest->sharesWith(mirror));
  EXPECT_FALSE(translator->textAfter(1).has_value());
  EXPECT_EQ(given, before);

  const kf::SharedText replaced = kf::Text(u"new text");
  translator->setDoc(replaced);
  EXPECT_TRUE(translator->currentSharedText().sharesWith(replaced));
  EXPECT_EQ(translator->mirrorLineCount(), 1);
}

TEST_F(TranslatorTest, logsLineCountDriftOnceUntilTheNextReplacement) {
  auto translator = make();
  translator->setDoc(u"a\nb");
  kf::LogCapture logs;
  // One line replaced by one line leaves the count at 2 - 1 + 1 = 2, while the payload claims 5.
  // The span itself is valid, so only the count is wrong.
  const TextChangedPayload drifting{.fromLine = 1,
                                    .toLine = 1,
                                    .newLines = {u"a1"},
                                    .totalLinesAfter = 5,
                                    .fromChar = 0,
                                    .toChar = 1};
  translator->handleInbound(textChanged(drifting));
  // A one-for-one change again, so 9 cannot match the expected count either. Nothing more is
  // logged, because the drift has already been reported since the last replacement.
  translator->handleInbound(textChanged({.fromLine = 1,
                                         .toLine = 1,
                                         .newLines = {u"a12"},
                                         .totalLinesAfter = 9,
                                         .fromChar = 0,
                                         .toChar = 2}));
  const std::string drift =
      "textChanged line-count drift: mirror predicts 2 lines, CM reports 5 — mirror desynced";
  ASSERT_EQ(logs.entries().size(), 1u);
  EXPECT_EQ(logs.entries()[0].message, drift);
  EXPECT_EQ(logs.entries()[0].level, kf::LogLevel::fault);
  EXPECT_EQ(logs.entries()[0].category, "BridgeEditEventTranslator");
  // The page's count is taken over even when it disagrees: the mirror reports 9 lines although its
  // text has two.
  EXPECT_EQ(translator->mirrorLineCount(), 9);
  EXPECT_EQ(translator->currentText(), u"a12\nb");  // the splices still apply

  // A replacement brings the count back to 2 and clears the flag, so the same payload drifts again
  // and logs the identical message.
  translator->setDoc(u"a\nb");
  EXPECT_FALSE(translator->mirrorDriftReported());
  translator->handleInbound(textChanged(drifting));
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{drift, drift}));

  // loadDocument clears the flag too.
  translator->loadDocument(u"a\nb", {}, std::nullopt, std::nullopt, 0);
  translator->handleInbound(textChanged(drifting));
  EXPECT_EQ(logs.messages().size(), 3u);
}

TEST_F(TranslatorTest, dropsSplicesOutsideTheMirrorButStillPublishes) {
  struct Case {
    const char* name;
    int64_t fromChar;
    int64_t toChar;
    std::string log;
  };
  // The log gives start and length, not start and end: 2 to 9 reads (2,7), 5 to 5 reads (5,0) and
  // -1 to 1 reads (-1,2). The mirror text "ab\nc" is 4 units long.
  const Case cases[] = {
      {"past the end", 2, 9,
       "textChanged span (2,7) exceeds mirror length 4 — mirror desynced; splice dropped"},
      {"starting past the end", 5, 5,
       "textChanged span (5,0) exceeds mirror length 4 — mirror desynced; splice dropped"},
      {"negative start", -1, 1,
       "textChanged span (-1,2) exceeds mirror length 4 — mirror desynced; splice dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto translator = make();
    translator->setDoc(u"ab\nc");
    std::vector<EditEvent> events;
    bool ended = false;
    collect(translator->editEvents(), events, ended);
    kf::LogCapture logs;
    for (int round = 0; round < 2; ++round) {
      translator->handleInbound(textChanged({.fromLine = 1,
                                             .toLine = 2,
                                             .newLines = {u"z"},
                                             .totalLinesAfter = 7,
                                             .fromChar = c.fromChar,
                                             .toChar = c.toChar}));
    }
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(translator->currentText(), u"ab\nc");
    // The line count follows the page even though the splice was dropped; only the text stays as
    // it was.
    EXPECT_EQ(translator->mirrorLineCount(), 7);
    EXPECT_TRUE(translator->mirrorDriftReported());
    // The span fault is logged every time; the drift (2 - 2 + 1 != 7) only once.
    const std::vector<std::string> messages = logs.messages();
    // One drift message plus two span messages. The drift is logged before the span is looked at,
    // so it is the first entry.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], c.log);
    EXPECT_EQ(messages[2], c.log);
    ASSERT_EQ(events.size(), 2u);
    // setDoc published number 0 before the subscription, so the collected events start at 1.
    EXPECT_EQ(events[0].sequence, 1u);
    EXPECT_EQ(events[1].sequence, 2u);
    EXPECT_EQ(events[1].totalLinesAfter, 7);
    // No splice is named: a holder of the text reads the mirror again.
    EXPECT_FALSE(events[0].replacedChars);
    translator.reset();
    kf::FakeMainLoopClock::settle();
  }
}

TEST_F(TranslatorTest, dropsChangesWhoseLinesLieOutsideTheMirror) {
  // With these values plain arithmetic on line numbers leaves the range of int64_t: 1 minus the
  // lowest value does not fit, and signed overflow is undefined behaviour in C++. The bounds have
  // to be checked before any difference is taken.
  constexpr int64_t most = std::numeric_limits<int64_t>::max();
  constexpr int64_t least = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* name;
    int64_t fromLine;
    int64_t toLine;
    int64_t totalLinesAfter;
  };
  const Case cases[] = {
      {"line zero", 0, 1, 2},
      {"lowest first line", least, 1, 2},
      {"lowest last line", 1, least, 2},
      {"last before first", 2, 1, 2},
      {"past the last line", 1, 3, 2},
      {"highest last line", 1, most, 2},
      {"no lines after", 1, 1, 0},
      {"lowest count after", 1, 1, least},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto translator = make();
    translator->setDoc(u"ab\nc");
    std::vector<EditEvent> events;
    bool ended = false;
    collect(translator->editEvents(), events, ended);
    std::vector<InboundMessage> forwarded;
    bool forwardingEnded = false;
    collect(translator->inboundMessages(), forwarded, forwardingEnded);
    kf::LogCapture logs;
    // The span 0 to 1 is valid for this text, so the lines or the count alone cause the drop.
    translator->handleInbound(textChanged({.fromLine = c.fromLine,
                                           .toLine = c.toLine,
                                           .newLines = {u"z"},
                                           .totalLinesAfter = c.totalLinesAfter,
                                           .fromChar = 0,
                                           .toChar = 1}));
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(translator->currentText(), u"ab\nc");
    // Unlike a bad character span, bad lines reject the whole change: the page's count is not
    // taken over and no edit event is published.
    EXPECT_EQ(translator->mirrorLineCount(), 2);
    EXPECT_TRUE(translator->mirrorDriftReported());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(forwarded.size(), 1u) << "the message still reaches the other subscribers";
    // The line fault is the single entry. It sets the drift flag itself, with no separate drift
    // message.
    ASSERT_EQ(logs.entries().size(), 1u);
    EXPECT_EQ(logs.entries()[0].level, kf::LogLevel::fault);
    EXPECT_EQ(logs.entries()[0].message,
              "textChanged lines (" + std::to_string(c.fromLine) + "," + std::to_string(c.toLine) +
                  ") of " + std::to_string(c.totalLinesAfter) +
                  " after outside mirror of 2 lines — mirror desynced; change dropped");
    translator.reset();
    kf::FakeMainLoopClock::settle();
  }
}

TEST_F(TranslatorTest, spansAtTheLimitsOfTheNumbersAreDroppedWithoutOverflow) {
  constexpr int64_t most = std::numeric_limits<int64_t>::max();
  constexpr int64_t least = std::numeric_limits<int64_t>::min();
  // loggedLength is toChar - fromChar, held at the highest int64_t where the true difference does
  // not fit. From -1 to the highest value is one too many, and so is the lowest value to 0; both
  // log the highest value. From 0 to the highest value fits exactly.
  const struct {
    int64_t fromChar;
    int64_t toChar;
    int64_t loggedLength;
  } cases[] = {{-1, most, most}, {least, 0, most}, {least, least, 0}, {0, most, most}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromChar) + " " + std::to_string(c.toChar));
    auto translator = make();
    translator->setDoc(u"ab\nc");
    kf::LogCapture logs;
    // Two lines become one and the payload says one, so the count agrees (2 - 2 + 1 = 1) and the
    // span message is the only log entry.
    translator->handleInbound(textChanged({.fromLine = 1,
                                           .toLine = 2,
                                           .newLines = {u"z"},
                                           .totalLinesAfter = 1,
                                           .fromChar = c.fromChar,
                                           .toChar = c.toChar}));
    EXPECT_EQ(translator->currentText(), u"ab\nc");
    ASSERT_EQ(logs.messages().size(), 1u);
    EXPECT_EQ(logs.messages().back(),
              "textChanged span (" + std::to_string(c.fromChar) + "," +
                  std::to_string(c.loggedLength) +
                  ") exceeds mirror length 4 — mirror desynced; splice dropped");
  }
  // An end below a start inside the mirror is an insertion, as the page's own splice reads it.
  auto inserting = make();
  inserting->setDoc(u"ab");
  inserting->handleInbound(textChanged({.fromLine = 1,
                                        .toLine = 1,
                                        .newLines = {u"z"},
                                        .totalLinesAfter = 1,
                                        .fromChar = 1,
                                        .toChar = least}));
  EXPECT_EQ(inserting->currentText(), u"azb");

  // Selection positions below zero are dropped; the last good selection stays.
  auto translator = make();
  translator->setDoc(u"abcd");
  kf::LogCapture logs;
  // A payload range holds two positions, while the mirror keeps start and length: {1, 3} becomes
  // {1, 2}.
  translator->handleInbound({SelectionChangedPayload{.ranges = {{1, 3}}}});
  translator->handleInbound({SelectionChangedPayload{.ranges = {{least, most}}}});
  // One bad position rejects the whole message: {2, 2} is valid, but the -1 beside it drops both
  // ranges. With the message before it, that makes two log entries.
  translator->handleInbound({SelectionChangedPayload{.ranges = {{2, 2}, {0, -1}}}});
  EXPECT_EQ(translator->selectionMirror().ranges(), (std::vector<SelectionSpan>{{1, 2}}));
  EXPECT_EQ(logs.messages().size(), 2u);
}

// The page's side of an edit: replaces [from, to) of `document` with `inserted` and reports it
// over whole lines, as the editor page does.
TextChangedPayload pageEdit(kf::Text& document, size_t from, size_t to, const kf::Text& inserted,
                            bool marked) {
  // rfind also matches at its start position, so the search begins at from - 1; a break at `from`
  // itself ends this line and does not start it. At 0 that subtraction would wrap, so npos is
  // passed and the next line ignores the result.
  const size_t lineStart = document.rfind(u'\n', from == 0 ? kf::Text::npos : from - 1);
  const size_t startChar = (from == 0 || lineStart == kf::Text::npos) ? 0 : lineStart + 1;
  // The last touched line runs to the first break at or after `to`, or to the end of the text when
  // no break follows.
  size_t endChar = document.find(u'\n', to);
  if (endChar == kf::Text::npos) endChar = document.size();
  // Both line numbers are counted in the old text, so this has to come before the replace below.
  const auto fromLine = static_cast<int64_t>(kf::countLf(document, static_cast<int64_t>(from)));
  const auto toLine = static_cast<int64_t>(kf::countLf(document, static_cast<int64_t>(to)));
  const kf::Text replaced =
      document.substr(startChar, from - startChar) + inserted + document.substr(to, endChar - to);
  document.replace(from, to - from, inserted);
  // The payload mixes two states: lines and offsets describe the text before the edit, while
  // totalLinesAfter is counted in the text after it. In the example above that is one line.
  TextChangedPayload payload{
      .fromLine = fromLine + 1,
      .toLine = toLine + 1,
      .totalLinesAfter = static_cast<int64_t>(kf::splitLinesLf(document).size()),
      .isMarkedText = marked,
      .fromChar = static_cast<int64_t>(startChar),
      .toChar = static_cast<int64_t>(endChar)};
  // The split yields views into `replaced`, so each line is stored as a text of its own before
  // that local goes away.
  for (const kf::TextView line : kf::splitLinesLf(replaced)) payload.newLines.emplace_back(line);
  return payload;
}

TEST_F(TranslatorTest, mirrorFollowsRandomPageEditsWithoutFaults) {
  // The mix covers lone and double breaks, CR before LF, a two-unit emoji and an empty insertion.
  const kf::Text pieces[] = {u"a", u"xyz", u"\n", u"\r\n", u"\U0001F600", u"é", u"", u"\n\n"};
  // A fixed seed repeats the same run. The generator's numbers are set by the standard, but
  // uniform_int_distribution may map them differently in another standard library.
  std::mt19937 random(54);
  auto translator = make();
  std::vector<EditEvent> events;
  bool ended = false;
  // Subscribed before setDoc, so the replacement's event is collected along with those of the
  // edits.
  collect(translator->editEvents(), events, ended);
  kf::LogCapture logs;
  kf::Text document = u"start\nof\n\nnote";
  translator->setDoc(document);
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(step);
    // Offsets are drawn over units, so an edit can start or end between the two halves of an
    // emoji; the mirror has to splice by units, not by characters.
    size_t a = std::uniform_int_distribution<size_t>(0, document.size())(random);
    size_t b = std::uniform_int_distribution<size_t>(0, document.size())(random);
    if (a > b) std::swap(a, b);
    if (random() % 3 != 0) b = std::min(b, a + 3);  // mostly small edits, like typing
    kf::Text inserted;
    for (int count = static_cast<int>(random() % 3); count > 0; --count) {
      inserted += pieces[random() % std::size(pieces)];
    }
    // Past 400 units the cut is widened to 40 units, or to the end of the text if that is nearer.
    // A step inserts at most two pieces of three units, so this keeps the document, and the cost
    // of comparing it each step, from growing with the number of steps.
    if (document.size() > 400) b = std::max(b, a + 40 > document.size() ? document.size() : a + 40);
    const TextChangedPayload payload = pageEdit(document, a, b, inserted, random() % 5 == 0);
    translator->handleInbound(textChanged(payload));
    // Stops at the first difference, since each later edit builds on this text and would only
    // repeat the failure.
    ASSERT_EQ(translator->currentText(), document);
    ASSERT_EQ(translator->mirrorLineCount(),
              static_cast<int64_t>(kf::splitLinesLf(document).size()));
  }
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(logs.messages().empty());
  // 2000 edits plus the opening setDoc; the numbers have to run from 0 without a gap.
  ASSERT_EQ(events.size(), 2001u);
  for (size_t i = 0; i < events.size(); ++i) ASSERT_EQ(events[i].sequence, i);
  EXPECT_EQ(translator->currentSequence(), 2001u);
}

TEST_F(TranslatorTest, mirrorsSelectionAndViewport) {
  struct Case {
    const char* name;
    SelectionChangedPayload payload;
    std::vector<SelectionSpan> ranges;
    int64_t mainIndex;
  };
  // Ranges are stored as low end and length whatever their direction: {10, 4} becomes {4, 6}. No
  // ranges means a caret at 0. The main index is held to the ranges present, so 5 with two ranges
  // becomes 1, and -2 becomes 0.
  const Case cases[] = {
      {"no ranges", {.ranges = {}, .mainIndex = 3}, {{0, 0}}, 0},
      {"main index past the end",
       {.ranges = {{1, 2}, {5, 5}}, .mainIndex = 5},
       {{1, 1}, {5, 0}},
       1},
      {"negative main index", {.ranges = {{1, 2}}, .mainIndex = -2}, {{1, 1}}, 0},
      {"backward range", {.ranges = {{10, 4}}, .mainIndex = 0, .isComposing = true}, {{4, 6}}, 0},
  };
  // One translator serves all the cases, so each message also has to replace what the previous one
  // left, the composing flag included.
  auto translator = make();
  translator->setDoc(u"0123456789");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    translator->handleInbound({c.payload});
    EXPECT_EQ(translator->selectionMirror().ranges(), c.ranges);
    EXPECT_EQ(translator->selectionMirror().mainIndex(), c.mainIndex);
    EXPECT_EQ(translator->selectionMirror().isComposing(), c.payload.isComposing);
  }

  // The flag tells values reported by the page from the ones the mirror starts with.
  EXPECT_FALSE(translator->viewportMirror().hasReceivedUpdate);
  translator->handleInbound({ViewportChangedPayload{.from = 10,
                                                    .to = 90,
                                                    .fromLine = 2,
                                                    .toLine = 5,
                                                    .scrollTop = 120,
                                                    .viewportHeight = 300,
                                                    .contentHeight = 900,
                                                    .lineHeight = 18}});
  const ViewportMirror& viewport = translator->viewportMirror();
  EXPECT_TRUE(viewport.hasReceivedUpdate);
  EXPECT_EQ(viewport.charFrom, 10);
  EXPECT_EQ(viewport.charTo, 90);
  EXPECT_EQ(viewport.scrollTop, 120);
  EXPECT_EQ(viewport.viewportHeight, 300);
  EXPECT_EQ(viewport.contentHeight, 900);
  EXPECT_EQ(viewport.lineHeight, 18);
}

TEST_F(TranslatorTest, loadsNotesWithTheirSelectionAndOffersThemBackForAReloadedPage) {
  auto translator = make();
  // Leaves a composing flag behind, so that the load below has something to reset.
  translator->handleInbound({SelectionChangedPayload{.ranges = {{3, 1}}, .isComposing = true}});
  translator->loadDocument(u"one\ntwo", {}, "old", std::nullopt, 40);
  ASSERT_EQ(loads.size(), 1u);
  // An empty range list is passed on to the page as it is, while the mirror itself settles on a
  // caret at 0.
  EXPECT_TRUE(loads[0].ranges.empty());
  EXPECT_EQ(loads[0].saveKey, std::optional<std::string>("old"));
  EXPECT_EQ(loads[0].loadKey, std::nullopt);
  EXPECT_EQ(loads[0].scrollOffset, 40);
  EXPECT_EQ(translator->selectionMirror().ranges(), (std::vector<SelectionSpan>{{0, 0}}));
  EXPECT_FALSE(translator->selectionMirror().isComposing());
  // The mirror takes the scroll offset from the load at once, without waiting for the page to
  // report it.
  EXPECT_EQ(translator->viewportMirror().scrollTop, 40);
  EXPECT_TRUE(setDocs.empty());

  // These ranges are start and length, and the callback gets start and end. The emoji fills units
  // 1 and 2, so {1, 2} becomes {1, 3}, and {4, 0} is a caret after the y.
  translator->loadDocument(u"x\U0001F600y", {{1, 2}, {4, 0}}, std::nullopt, "new", 0);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1].ranges, (std::vector<SelectionRange>{{1, 3}, {4, 4}}));
  EXPECT_EQ(loads[1].mainIndex, 0);
  EXPECT_EQ(translator->currentSequence(), 2u);

  // Both ranges run backward. The restore lists them low end first, {0, 2} and {1, 3}, and keeps
  // the second as the main one.
  translator->handleInbound({SelectionChangedPayload{.ranges = {{2, 0}, {3, 1}}, .mainIndex = 1}});
  EXPECT_EQ(
      translator->documentRestore(),
      (DocumentRestore{
          .text = u"x\U0001F600y", .ranges = {{0, 2}, {1, 3}}, .mainIndex = 1, .scrollOffset = 0}));
}

TEST_F(TranslatorTest, deliversEventsThenForwardsEveryMessageToEachSubscriber) {
  auto [inbound, sender] = kf::makeStream<InboundMessage>();
  // Here the translator reads its messages from a stream. The callbacks are empty because this
  // test replaces no document.
  auto translator = BridgeEditEventTranslator::create(std::move(inbound), {}, {});
  std::vector<EditEvent> events;
  std::vector<InboundMessage> first;
  std::vector<InboundMessage> second;
  bool eventsEnded = false;
  bool firstEnded = false;
  bool secondEnded = false;
  collect(translator->editEvents(), events, eventsEnded);
  collect(translator->inboundMessages(), first, firstEnded);
  {
    // A subscriber that stops listening is dropped and never reached again.
    auto dropped = translator->inboundMessages();
  }
  // Subscribed before anything is sent but read only afterwards, so its messages have to wait in
  // the stream until the task starts.
  auto secondStream = translator->inboundMessages();
  std::optional<kf::TaskHandle> secondTask;

  const InboundMessage messages[] = {
      {EditorReady{}},
      textChanged({.fromLine = 1, .toLine = 1, .newLines = {u"a"}, .totalLinesAfter = 1}),
      {CaptureBarEscape{}},
  };
  for (const InboundMessage& message : messages) sender.send(message);
  secondTask = collect(std::move(secondStream), second, secondEnded);
  kf::FakeMainLoopClock::settle();
  // Subscribers get every message in order, the text change included, while the edit event stream
  // gets one event for that change alone.
  EXPECT_EQ(first, std::vector<InboundMessage>(std::begin(messages), std::end(messages)));
  EXPECT_EQ(second, first);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(translator->currentText(), u"a");

  // Releasing the translator ends every subscriber's iteration after what was buffered.
  sender.send(messages[0]);
  // Released without a settle after the send, so the translator has not yet read that message from
  // its stream.
  translator.reset();
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(eventsEnded);
  EXPECT_TRUE(firstEnded);
  EXPECT_TRUE(secondEnded);
  EXPECT_EQ(first.size(), 3u);  // arrived after the translator was gone: dropped
}

TEST_F(TranslatorTest, eachEditEventSubscriberGetsEveryEventWhole) {
  auto translator = make();
  std::vector<EditEvent> first;
  std::vector<EditEvent> last;
  bool firstEnded = false;
  bool lastEnded = false;
  collect(translator->editEvents(), first, firstEnded);
  {
    // One that stopped listening between them is dropped.
    auto dropped = translator->editEvents();
  }
  collect(translator->editEvents(), last, lastEnded);
  translator->setDoc(kf::SharedText(kf::Text(u"one\ntwo\nthree")));
  // The second line fills offsets 4 to 7. It becomes two lines, so the count is 3 - 1 + 2 = 4.
  translator->handleInbound(textChanged({.fromLine = 2,
                                         .toLine = 2,
                                         .newLines = {u"two", u"and a half"},
                                         .totalLinesAfter = 4,
                                         .fromChar = 4,
                                         .toChar = 7}));
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].totalLinesAfter, 3);
  EXPECT_EQ(first[1].newLines, (Lines{u"two", u"and a half"}));
  // Whole events are compared, so handing one to the first subscriber must not have moved its
  // lines away from the last.
  EXPECT_EQ(last, first);
  EXPECT_EQ(translator->currentText(), u"one\ntwo\nand a half\nthree");
  // Releasing the translator ends both streams, and settling lets their tasks finish.
  translator.reset();
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(firstEnded);
  EXPECT_TRUE(lastEnded);
}

}  // namespace
}  // namespace kestrow::editor
