/*
 * Checks the sentences that preview what a capture would add to a note. itemCaptureHint runs the
 * full path: detect the prefix, join note and capture, resolve both texts into items and let the
 * engine word the difference. Tests that pass items or content built by hand skip that path and
 * check a single step, mostly the wording. Sentences that hold a date or time are compared in full
 * under a fixed locale, zone and clock.
 */
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture/PrefixDetector.h"
#include "app/capture/preview/MatchPreviewEngine.h"
#include "core/markup/CalloutDefinition.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/DateFormat.h"
#include "platform/base/MainThread.h"
#include "platform/base/TimeZone.h"

namespace kestrow::capture {
namespace {

using document::ItemSnapshot;
using markup::ItemType;
using markup::TimerMode;
using Engine = MatchPreviewEngine;

kf::Text hq(kf::TextView text) { return u"\u201C" + kf::Text(text) + u"\u201D"; }

// What the engine publishes for `capture` typed under `note`, computed synchronously.
MatchPreview itemCaptureHint(kf::TextView note, kf::TextView capture,
                             const markup::CalloutStore& store = markup::CalloutStore()) {
  const auto& mapping = markup::PrefixMapping::defaultMapping();
  const PrefixDetector::Result detected = PrefixDetector::detect(capture, mapping, {});
  // The engine gets the note alone and the note joined with the capture; what the second has
  // beyond the first is what the capture adds.
  Engine::PreviewInputs inputs{.noteText = kf::Text(note),
                               .combinedText = Engine::combinedTextOf(note, capture),
                               .captureText = kf::Text(capture),
                               .detectedType = detected.type,
                               .isMixed = detected.isMixed,
                               .prefixMapping = mapping,
                               .calloutStore = store};
  const auto resolve = [&](kf::TextView text) {
    // Nothing cancels this fresh token, so a result is expected and dereferenced at once.
    return *Engine::resolvePreviewText(text, mapping, {}, {}, kf::CancellationToken());
  };
  return Engine::hintFor(resolve(inputs.noteText), resolve(inputs.combinedText), inputs,
                         FindCountingSettings{});
}

struct SentenceCase {
  const char* name;
  ItemSnapshot item;
  kf::Text expected;
};

// `store` may be null, in which case callouts go by their ids.
void expectSentences(const std::vector<SentenceCase>& cases,
                     const markup::CalloutStore* store = nullptr) {
  for (const SentenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kf::toUtf8(Engine::itemSentence(c.item, store)), kf::toUtf8(c.expected));
  }
}

struct TextCase {
  const char* name;
  kf::Text input;
  kf::Text expected;
};

class MatchPreviewItemHints : public ::testing::Test {
 protected:
  void SetUp() override { kf::markMainThread(); }
};

TEST_F(MatchPreviewItemHints, countsABlockAsOneUnit) {
  const auto blockLine = [](int64_t line) {
    return ItemSnapshot{.lineNumber = line, .isBlock = true, .blockGroupId = u"block-0-code"};
  };
  EXPECT_EQ(Engine::unitCount(
                {blockLine(1), blockLine(2), blockLine(3), {.lineNumber = 5}, {.lineNumber = 6}}),
            3);
  // A block item without a group id is an item of its own.
  EXPECT_EQ(Engine::unitCount({{.isBlock = true}, {.isBlock = true}}), 2);
  EXPECT_EQ(Engine::unitCount({}), 0);
}

// The sentence names the last new unit and counts the others. Three bullets give "c" and 2 more.
// The code block spans four lines but is one unit, so with the bullet after it there is 1 more.
// The table's two rows are one block, so no count follows. In the mixed capture the line `- milk`
// adds nothing to the count.
TEST_F(MatchPreviewItemHints, describesTheLastAddedItemAndCountsTheRest) {
  const struct {
    const char* name;
    kf::Text note;
    kf::Text capture;
    MatchPreview expected;
  } cases[] = {
      {"one task", u"+ buy milk\n", u"+ call bob",
       MatchPreview::matched(u"Adds a task " + hq(u"call bob"))},
      {"three bullets", u"+ buy milk", u"* a\n* b\n* c",
       MatchPreview::matched(u"Adds a bullet " + hq(u"c") + u" + 2 more")},
      {"a code block then a bullet", u"", u"``\nlet a\nlet b\n``\n* done",
       MatchPreview::matched(u"Adds a bullet " + hq(u"done") + u" + 1 more")},
      {"a named table block", u"", u"&& Prices\n& a | b\n& 1 | 2\n&&",
       MatchPreview::matched(u"Adds a row to the " + hq(u"Prices") + u" table")},
      {"the note's own items are not new", u"* a\n* b\n", u"* c",
       MatchPreview::matched(u"Adds a bullet " + hq(u"c"))},
      {"metadata", u"+ buy milk", u"$ due=today",
       MatchPreview::matched(u"Sets due date to " + hq(u"today"))},
      {"a mixed capture ending in an item", u"+ buy milk", u"- milk\n+ call bob",
       MatchPreview::matched(u"Adds a task " + hq(u"call bob"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MatchPreview hint = itemCaptureHint(c.note, c.capture);
    EXPECT_EQ(hint.kind(), c.expected.kind());
    EXPECT_EQ(kf::toUtf8(hint.sentence()), kf::toUtf8(c.expected.sentence()));
  }
}

TEST_F(MatchPreviewItemHints, leavesOutIgnoredItemsButMetadata) {
  const ItemSnapshot ignored{
      .lineNumber = 2, .type = ItemType::bullet, .contentText = u"x", .isIgnored = true};
  // An ignored item is as good as absent, but an ignored metadata line still gets its sentence.
  EXPECT_EQ(Engine::itemHint({}, {ignored}, nullptr), MatchPreview::none());
  const ItemSnapshot metadata{.lineNumber = 2,
                              .type = ItemType::metadata,
                              .contentText = u"archived=yes",
                              .isIgnored = true};
  EXPECT_EQ(Engine::itemHint({}, {metadata}, nullptr), MatchPreview::matched(u"Archives the note"));
  // An item of the note whose type or text changes counts as new.
  const ItemSnapshot before{.lineNumber = 0, .type = ItemType::task, .contentText = u"a"};
  // A copy equal in type and text matches the note's item and is not new; changing the type alone
  // is enough to make it new.
  ItemSnapshot after = before;
  EXPECT_EQ(Engine::itemHint({before}, {after}, nullptr), MatchPreview::none());
  after.type = ItemType::bullet;
  EXPECT_EQ(Engine::itemHint({before}, {after}, nullptr),
            MatchPreview::matched(u"Adds a bullet " + hq(u"a")));
}

TEST_F(MatchPreviewItemHints, aLastItemWithoutASentenceShowsNothing) {
  // A directive last in a mixed capture: neither an empty sentence nor a bare count.
  const ItemSnapshot bullet{.lineNumber = 1, .type = ItemType::bullet, .contentText = u"a"};
  const ItemSnapshot find{.lineNumber = 2, .type = ItemType::find, .contentText = u"a"};
  // The bullet is new, but it is not last and must not be named in place of the find; the outcome
  // is none, not "+ 1 more".
  EXPECT_EQ(Engine::itemHint({}, {bullet, find}, nullptr), MatchPreview::none());
}

TEST_F(MatchPreviewItemHints, sentencesPerItemType) {
  // An empty table name counts as no name, and divider labels are trimmed, so spaces and tabs
  // alone leave a plain divider. Sixty letters are cut to 49 and an ellipsis, 50 characters in
  // total. Completion and find give an empty sentence, the case in which itemHint shows nothing.
  expectSentences({
      {"heading",
       {.type = ItemType::heading, .contentText = u"Plan"},
       u"Adds a heading " + hq(u"Plan")},
      {"bullet", {.type = ItemType::bullet, .contentText = u"a"}, u"Adds a bullet " + hq(u"a")},
      {"nested bullet",
       {.type = ItemType::bullet, .contentText = u"a", .indentLevel = 1},
       u"Adds a nested bullet " + hq(u"a")},
      {"numbered",
       {.type = ItemType::numbered, .contentText = u"a"},
       u"Adds a numbered item " + hq(u"a")},
      {"nested numbered",
       {.type = ItemType::numbered, .contentText = u"a", .indentLevel = 1},
       u"Adds a nested numbered item " + hq(u"a")},
      {"table row", {.type = ItemType::table, .contentText = u"a | b"}, u"Adds a table row"},
      {"table row in a block with an empty name",
       {.type = ItemType::table, .blockName = u"", .isBlock = true},
       u"Adds a table row"},
      {"named table",
       {.type = ItemType::table, .blockName = u"Prices", .isBlock = true},
       u"Adds a row to the " + hq(u"Prices") + u" table"},
      {"divider", {.type = ItemType::horizontalRule, .contentText = u" \t"}, u"Adds a divider"},
      {"labelled divider",
       {.type = ItemType::horizontalRule, .contentText = u" Part 2 "},
       u"Adds a divider " + hq(u"Part 2")},
      {"comment",
       {.type = ItemType::comment, .contentText = u"x"},
       u"Adds an editor-only comment " + hq(u"x")},
      {"footnote",
       {.type = ItemType::footnoteDefinition, .contentText = u"x"},
       u"Adds a footnote " + hq(u"x")},
      {"escape", {.type = ItemType::escape, .contentText = u"x"}, u"Adds literal text " + hq(u"x")},
      {"plain", {.type = ItemType::plainText, .contentText = u"x"}, u"Adds plain text " + hq(u"x")},
      {"long text",
       {.type = ItemType::task, .contentText = kf::Text(60, u'a')},
       u"Adds a task " + hq(kf::Text(49, u'a') + u"\u2026")},
      {"completion", {.type = ItemType::completion, .contentText = u"x"}, u""},
      {"find", {.type = ItemType::find, .contentText = u"x"}, u""},
  });
}

TEST_F(MatchPreviewItemHints, namesCallouts) {
  markup::CalloutDefinition unnamedHighlight = markup::CalloutDefinition::highlight();
  // With the name cleared, the highlight callout must show its built-in default, Important.
  unnamedHighlight.name.clear();
  markup::CalloutDefinition idea{.id = u"idea", .name = u"Idea"};
  markup::CalloutDefinition warning{.id = u"warn", .name = u"Warning"};
  const markup::CalloutStore store({unnamedHighlight, idea, warning});
  const auto callout = [](std::optional<kf::Text> id) {
    return ItemSnapshot{.type = ItemType::callout, .contentText = u"x", .calloutId = id};
  };
  const kf::Text x = hq(u"x");
  // The article goes by the name shown, not the id: `highlight` is shown as Important and takes
  // "an". An id the store does not know stands in for the name.
  expectSentences(
      {
          {"no id", callout(std::nullopt), u"Adds a callout " + x},
          {"empty id", callout(u""), u"Adds a callout " + x},
          {"built-in default name", callout(u"highlight"),
           u"Adds an " + hq(u"Important") + u" callout " + x},
          {"vowel name", callout(u"idea"), u"Adds an " + hq(u"Idea") + u" callout " + x},
          {"consonant name", callout(u"warn"), u"Adds a " + hq(u"Warning") + u" callout " + x},
          {"unknown id", callout(u"zap"), u"Adds a " + hq(u"zap") + u" callout " + x},
      },
      &store);
  // Without a store the id names the callout.
  expectSentences({{"no store", callout(u"idea"), u"Adds an " + hq(u"idea") + u" callout " + x}});
}

// Text after a semicolon is a pair only if it has an equals sign: in `a=1; free` it has none, so
// everything after the first equals sign is one value. When two pairs share a key the last one
// wins and the sentence reads as for a single pair.
TEST_F(MatchPreviewItemHints, metadataLines) {
  // Case does not matter in `Tags`, `Medium` or `Yes`. Empty tags between commas are dropped; if
  // none is left, the raw value is shown unquoted. Seventy letters are cut so that `#`, 58 letters
  // and the ellipsis make 60 characters. A key without a value reads "Clears" when it is a
  // reserved one and "Sets" otherwise. Several pairs list three and count the rest, with values
  // cut to 24 characters, 23 and the ellipsis.
  const std::vector<TextCase> cases{
      {"tags", u"tags=a, b", u"Adds tags #a, #b"},
      {"tags in capitals", u"Tags = a,,b ", u"Adds tags #a, #b"},
      {"no tag", u"tags= , ,", u"Sets tags to , ,"},
      {"long tag list", u"tags=" + kf::Text(70, u'a'),
       u"Adds tags #" + kf::Text(58, u'a') + u"\u2026"},
      {"aliases", u"aliases=Home, Base", u"Adds aliases Home, Base"},
      {"source", u"source=web", u"Sets source to " + hq(u"web")},
      {"status", u"status=open", u"Sets status to " + hq(u"open")},
      {"priority high", u"priority=1", u"Sets priority high"},
      {"priority medium", u"priority=Medium", u"Sets priority medium"},
      {"priority low", u"priority=p3", u"Sets priority low"},
      {"priority unknown", u"priority=urgent", u"Sets priority " + hq(u"urgent")},
      {"due", u"due=friday", u"Sets due date to " + hq(u"friday")},
      {"archived yes", u"archived=Yes", u"Archives the note"},
      {"archived no", u"archived=No", u"Unarchives the note"},
      {"clears a reserved key", u"Due=", u"Clears due"},
      {"sets a key alone", u"Foo=", u"Sets Foo"},
      {"any other key", u"Colour = red", u"Sets Colour to " + hq(u"red")},
      {"no equals sign", u" just words ", u"Adds metadata " + hq(u"just words")},
      {"nothing before the equals sign", u"=x", u"Adds metadata " + hq(u"=x")},
      {"blank", u"  ", u"Adds metadata"},
      {"two pairs", u"a=1; b=", u"Sets a " + hq(u"1") + u", b"},
      {"four pairs", u"a=1; b=2; c=3; d=4",
       u"Sets a " + hq(u"1") + u", b " + hq(u"2") + u", c " + hq(u"3") + u" + 1 more"},
      {"a pair value past 24 characters", u"a=" + kf::Text(30, u'x') + u"; b=2",
       u"Sets a " + hq(kf::Text(23, u'x') + u"\u2026") + u", b " + hq(u"2")},
      {"two pairs of one key", u"due=today; due=friday", u"Sets due date to " + hq(u"friday")},
      {"a pair and free text", u"a=1; free", u"Sets a to " + hq(u"1; free")},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kf::toUtf8(Engine::metadataHint(c.input)), kf::toUtf8(c.expected));
  }
}

TEST_F(MatchPreviewItemHints, codeBlocksByLanguage) {
  // With isBlock set the content `x` is not quoted; the sentence names the block by its language
  // alone.
  const auto block = [](std::optional<kf::Text> hint) {
    return ItemSnapshot{
        .type = ItemType::code, .contentText = u"x", .languageHint = hint, .isBlock = true};
  };
  expectSentences({
      {"code line",
       {.type = ItemType::code, .contentText = u"ls"},
       u"Adds a code line " + hq(u"ls")},
      {"no language", block(std::nullopt), u"Adds a code block"},
      {"empty language", block(u""), u"Adds a code block"},
      {"ruby", block(u"ruby"), u"Adds a Ruby code block"},
      {"objc", block(u"objc"), u"Adds an Objc code block"},
      {"TypeScript", block(u"TypeScript"), u"Adds a TypeScript code block"},
  });
  // A name made of letters and digits gets a capital first letter and keeps the rest, so
  // TypeScript does not lose its inner capital. One with a hyphen stays unchanged.
  const std::vector<TextCase> names{
      {"lower-case letters", u"ruby", u"Ruby"},
      {"letters and numbers", u"html5", u"Html5"},
      {"a hyphen", u"c-sharp", u"c-sharp"},
      {"trimmed", u" go ", u"Go"},
      {"blank", u" ", u""},
  };
  for (const TextCase& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Engine::languageDisplayName(c.input), c.expected);
  }
}

TEST_F(MatchPreviewItemHints, mediaByAddressAndExtension) {
  const std::vector<TextCase> cases{
      {"empty", u" ", u"Adds media"},
      {"main video site", u"https://www.youtube.com/watch?v=abc", u"Embeds a youtube.com video"},
      {"short video links", u"<https://youtu.be/abc>", u"Embeds a youtu.be video"},
      {"web image", u"https://example.com/photos/IMG.JPG", u"Embeds an image " + hq(u"IMG.JPG")},
      {"web video file", u"https://example.com/a/clip.webm", u"Embeds a video " + hq(u"clip.webm")},
      {"web audio file", u"http://example.com/song.m4a",
       u"Embeds an audio file " + hq(u"song.m4a")},
      {"percent-escaped name", u"https://example.com/My%20Photo.png",
       u"Embeds an image " + hq(u"My Photo.png")},
      {"bare host", u"https://Example.com", u"Embeds a link example.com"},
      {"page", u"https://www.example.com/about.html", u"Embeds a link example.com"},
      {"relative audio path", u"x/song.mp3", u"Adds an audio file " + hq(u"song.mp3")},
      {"local image", u"photo.heic", u"Adds an image " + hq(u"photo.heic")},
      {"local video", u"/home/me/clip.MOV", u"Adds a video " + hq(u"clip.MOV")},
      {"other file", u"notes.txt", u"Attaches " + hq(u"notes.txt")},
      {"a folder path", u"docs/", u"Attaches " + hq(u"docs")},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kf::toUtf8(Engine::mediaHint(c.input)), kf::toUtf8(c.expected));
  }
}

TEST_F(MatchPreviewItemHints, mathResultsAndAggregators) {
  const auto line = [](kf::Text text) {
    return ItemSnapshot{.type = ItemType::math, .contentText = std::move(text)};
  };
  const auto aggregator = [](kf::Text hint, std::optional<kf::Text> name) {
    return ItemSnapshot{.type = ItemType::math,
                        .contentText = u"1",
                        .blockName = std::move(name),
                        .languageHint = std::move(hint),
                        .isBlock = true};
  };
  // Numbers show six decimals at most: 5 km is 5 / 1.609344 = 3.10685596 miles, shown as 3.106856.
  // `2 +` cannot be evaluated, so its text is quoted. An aggregator is worded from its hint in
  // capitals, without the content `1`, and the article goes by the first letter: "an AVG" but "a
  // SUM".
  expectSentences({
      {"sum", line(u"2 + 3"), u"Adds an equation that results in 5"},
      {"six decimals at most", line(u"1/3"), u"Adds an equation that results in 0.333333"},
      {"conversion", line(u"5 km to mi"), u"Adds a conversion to 3.106856 mi"},
      {"currency", line(u"$12 + $3"), u"Adds an equation that results in $15"},
      {"not an expression", line(u"2 +"), u"Adds an equation " + hq(u"2 +")},
      {"avg block", aggregator(u"avg", std::nullopt), u"Adds an AVG aggregator block"},
      {"sum block", aggregator(u"sum", std::nullopt), u"Adds a SUM aggregator block"},
      {"named sum block", aggregator(u"sum", u"Costs"), u"Adds a SUM aggregator " + hq(u"Costs")},
      {"a block without a hint evaluates its line",
       {.type = ItemType::math, .contentText = u"4*2", .isBlock = true},
       u"Adds an equation that results in 8"},
  });
  using Result = math::MathEvaluator::Result;
  // These results are built by hand, so the wording is tested without the evaluator. The text `q`
  // must not appear, as there is a value to show.
  EXPECT_EQ(Engine::mathResultHint({.kind = Result::Quantity{.value = 2.5, .unit = "km"}}, u"q"),
            u"Adds an equation that results in 2.5 km");
  // The euro sign goes before the number with no space, whereas a unit such as km follows it after
  // one.
  EXPECT_EQ(
      Engine::mathResultHint({.kind = Result::Converted{.toValue = 3, .toUnit = "\u20AC"}}, u"q"),
      u"Adds a conversion to \u20AC3");
  EXPECT_EQ(
      Engine::mathResultHint(
          {.kind = Result::Date{.value = *math::FormulaDate::fromIso8601("2026-03-07")}}, u"q"),
      u"Adds an equation that results in 2026-03-07");
}

TEST_F(MatchPreviewItemHints, articlesGoByTheFirstLetter) {
  EXPECT_EQ(firstLetterScalar(u"12 ab"), U'a');
  EXPECT_EQ(firstLetterScalar(u"123"), std::nullopt);
  EXPECT_EQ(firstLetterScalar(u""), std::nullopt);
  // U+1D49C takes two UTF-16 units, and both must be read as one letter; a search unit by unit
  // would pass over the halves and return x.
  EXPECT_EQ(firstLetterScalar(u"1\U0001D49Cx"), U'\U0001D49C');
  // The rule is spelling, not sound, so `unit` gets "an". Text without a letter gets "a".
  const std::vector<TextCase> articles{
      {"digits skipped", u"3d", u"a"},
      {"vowel", u"Objc", u"an"},
      {"capital vowel", u"AVG", u"an"},
      {"no letter", u"42", u"a"},
      {"empty", u"", u"a"},
      {"any vowel letter", u"unit", u"an"},
  };
  for (const TextCase& c : articles) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Engine::indefiniteArticle(c.input), c.expected);
  }
}

TEST_F(MatchPreviewItemHints, durations) {
  // Seconds are rounded first: 59.5 becomes 60 and reads as one minute, 0.4 becomes 0. Negative
  // values read as 0 seconds. At most two units are shown, and zero ones after the first are left
  // out: 3690 is 1 hour, 1 minute and 30 seconds, of which the seconds are dropped; 7384 loses its
  // last 4 seconds the same way.
  const struct {
    double seconds;
    kf::Text expected;
  } cases[] = {
      {1500, u"25 minutes"}, {59.5, u"1 minute"},          {0.4, u"0 seconds"},
      {-3, u"0 seconds"},    {90, u"1 minute 30 seconds"}, {45, u"45 seconds"},
      {3600, u"1 hour"},     {3690, u"1 hour 1 minute"},   {7384, u"2 hours 3 minutes"},
      {7200.4, u"2 hours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(Engine::durationText(c.seconds), c.expected);
  }
  EXPECT_EQ(Engine::durationText(std::nan("")), std::nullopt);
  EXPECT_EQ(Engine::durationText(INFINITY), std::nullopt);
  // A signed 64-bit count ends near 9.22e18, so 9.3e18 is refused while 9.2e18 still converts.
  EXPECT_EQ(Engine::durationText(9.3e18), std::nullopt);
  EXPECT_TRUE(Engine::durationText(9.2e18).has_value());
}

// One bad phase spoils the whole list: `1m, 99999999999999999999h` is quoted in full, not shown as
// a phase of one minute.
TEST_F(MatchPreviewItemHints, countdownTimers) {
  // A set cycle count replaces "looping" and, for a single duration, the duration too: `25m` with
  // 3 cycles says just that it repeats 3 times. Phases keep their list even when counted, with the
  // name before its duration, whereas a single timer has its name after it in brackets. Text that
  // is no duration is quoted, unless there is a count to tell instead.
  const struct {
    const char* name;
    kf::Text content;
    TimerMode mode;
    std::optional<int64_t> cycles;
    kf::Text expected;
  } cases[] = {
      {"duration", u"25m", TimerMode::once, std::nullopt, u"Adds a timer for 25 minutes"},
      {"named", u"25m focus", TimerMode::once, std::nullopt,
       u"Adds a timer for 25 minutes (focus)"},
      {"looping", u"25m", TimerMode::repeating, std::nullopt,
       u"Adds a looping timer for 25 minutes"},
      {"looping named", u"25m tea", TimerMode::repeating, std::nullopt,
       u"Adds a looping timer for 25 minutes (tea)"},
      {"counted", u"25m", TimerMode::repeating, 3, u"Adds a timer that repeats 3 times"},
      {"counted once", u"25m", TimerMode::repeating, 1, u"Adds a timer that runs once"},
      {"phases counted", u"25m focus, 5m break, 15m", TimerMode::repeating, 4,
       u"Adds a phased timer that repeats 4 times (focus 25 minutes, break 5 minutes, 15 minutes)"},
      {"phases counted once", u"1m, 2m", TimerMode::repeating, 1,
       u"Adds a phased timer that runs once (1 minute, 2 minutes)"},
      {"phases", u"1m, 30s", TimerMode::once, std::nullopt,
       u"Adds a phased timer (1 minute, 30 seconds)"},
      {"looping phases", u"1m, 30s", TimerMode::repeating, std::nullopt,
       u"Adds a looping phased timer (1 minute, 30 seconds)"},
      {"spaces", u"  \t", TimerMode::once, std::nullopt, u"Adds a timer"},
      {"looping spaces", u" ", TimerMode::repeating, std::nullopt, u"Adds a looping timer"},
      {"counted spaces", u" ", TimerMode::repeating, 2, u"Adds a timer that repeats 2 times"},
      {"not a duration", u" soon ", TimerMode::once, std::nullopt, u"Adds a timer " + hq(u"soon")},
      {"looping not a duration", u"soon", TimerMode::repeating, std::nullopt,
       u"Adds a looping timer " + hq(u"soon")},
      {"counted not a duration", u"soon", TimerMode::repeating, 5,
       u"Adds a timer that repeats 5 times"},
      // Seconds past what 64 bits count are no duration.
      {"too long", u"99999999999999999999h", TimerMode::once, std::nullopt,
       u"Adds a timer " + hq(u"99999999999999999999h")},
      {"a phase too long", u"1m, 99999999999999999999h", TimerMode::once, std::nullopt,
       u"Adds a timer " + hq(u"1m, 99999999999999999999h")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kf::toUtf8(Engine::timerHint(c.content, c.mode, c.cycles)), kf::toUtf8(c.expected));
  }
}

// Runs the whole path from typed text, so the mode and the count come from the prefix: `:repeat3`
// gives a repeating timer with 3 cycles, and a block does the same with `::repeat4` on its opening
// line.
TEST_F(MatchPreviewItemHints, timerLinesReadTheirModeFromTheHint) {
  const std::vector<TextCase> cases{
      {"a line", u": 25m", u"Adds a timer for 25 minutes"},
      {"a counted line", u":repeat3 25m", u"Adds a timer that repeats 3 times"},
      {"a counted block", u"::repeat4\n25m focus, 5m\n::",
       u"Adds a phased timer that repeats 4 times (focus 25 minutes, 5 minutes)"},
      {"a looping block", u"::repeat\n10m\n::", u"Adds a looping timer for 10 minutes"},
      {"an alarm without a target", u":alarm soonish", u"Adds an alarm"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MatchPreview hint = itemCaptureHint(u"+ buy milk\n", c.input);
    EXPECT_EQ(kf::toUtf8(hint.sentence()), kf::toUtf8(c.expected));
  }
  // The time and date are worded for the running locale and zone, which this fixture does not set,
  // so only the fixed start is checked.
  EXPECT_TRUE(itemCaptureHint(u"", u":alarm 15:00").sentence().starts_with(u"Adds an alarm at "));
  EXPECT_TRUE(itemCaptureHint(u"", u":since 2025-01-02")
                  .sentence()
                  .starts_with(u"Adds a day counter since "));
}

// Fixes the locale, the zone and the current time, so that a relative target such as "tomorrow"
// has one right answer.
class MatchPreviewInstantHints : public MatchPreviewItemHints {
 protected:
  // 2026-03-10 09:30 in Berlin.
  MatchPreviewInstantHints()
      : locale_("en_US"),
        zone_(*kf::TimeZone::named("Europe/Berlin")),
        calendar_(kf::Calendar::gregorian(*kf::TimeZone::named("Europe/Berlin"))),
        clock_(*calendar_.date(2026, 3, 10, 9, 30)) {}

  kf::Text hint(kf::TextView content, TimerMode mode) const {
    return Engine::instantTimerHint(content, mode, clock_, calendar_);
  }
  // The expected part is formatted and not written out, since locale data differs between versions
  // in details such as the space before PM.
  kf::Text shown(int year, int month, int day, int hour, int minute,
                 std::string_view skeleton) const {
    return kf::formatSkeleton(*calendar_.date(year, month, day, hour, minute), skeleton);
  }

  // Order matters: members are initialised from top to bottom, and clock_ takes its start from
  // calendar_, so it has to come after it.
  kf::ScopedCurrentLocale locale_;
  kf::ScopedCurrentTimeZone zone_;
  kf::Calendar calendar_;
  kf::FakeClock clock_;
};

// At 09:30, 15:00 is still ahead and 8:00 has passed, hence the 10th and the 11th. The skeleton
// follows what was written: a time gives `jm`, a date `yMMMd`, both together `yMMMdjm`. Names
// after the target, Wake and Dinner, are left out. "tomorrow at 3pm" counts as date and time, 11
// March 15:00.
TEST_F(MatchPreviewInstantHints, showTheFieldsOfTheTargetsShape) {
  EXPECT_EQ(hint(u"15:00", TimerMode::alarm),
            u"Adds an alarm at " + shown(2026, 3, 10, 15, 0, "jm"));
  // A time already past today rings tomorrow; the hint still shows only the time.
  EXPECT_EQ(hint(u"8:00 Wake", TimerMode::alarm),
            u"Adds an alarm at " + shown(2026, 3, 11, 8, 0, "jm"));
  EXPECT_EQ(hint(u"2026-12-25", TimerMode::alarm),
            u"Adds an alarm at " + shown(2026, 12, 25, 0, 0, "yMMMd"));
  EXPECT_EQ(hint(u"2026-12-25 18:00 Dinner", TimerMode::alarm),
            u"Adds an alarm at " + shown(2026, 12, 25, 18, 0, "yMMMdjm"));
  EXPECT_EQ(hint(u"2025-01-02", TimerMode::since),
            u"Adds a day counter since " + shown(2025, 1, 2, 0, 0, "yMMMd"));
  // Words the capture rewrites into a written instant.
  EXPECT_EQ(hint(u"tomorrow at 3pm", TimerMode::alarm),
            u"Adds an alarm at " + shown(2026, 3, 11, 15, 0, "yMMMdjm"));
  // The fields each shape shows in English: a time has no date, a date no time.
  const std::string time = kf::toUtf8(shown(2026, 3, 10, 15, 0, "jm"));
  // The expected sentences above are themselves built from formatted dates, so a skeleton that
  // lost a field could go unnoticed there; these checks look at the text itself.
  EXPECT_NE(time.find("3:00"), std::string::npos);
  EXPECT_NE(time.find("PM"), std::string::npos);
  EXPECT_EQ(time.find("2026"), std::string::npos);
  const std::string date = kf::toUtf8(shown(2026, 12, 25, 0, 0, "yMMMd"));
  EXPECT_NE(date.find("Dec"), std::string::npos);
  EXPECT_NE(date.find("2026"), std::string::npos);
  EXPECT_EQ(date.find(":"), std::string::npos);
}

TEST_F(MatchPreviewInstantHints, anUnreadableTargetGivesThePlainSentence) {
  // Unknown words, empty text and a time followed by another timer line all count as unreadable,
  // and the sentence then ends before "at" or "since".
  EXPECT_EQ(hint(u"whenever", TimerMode::alarm), u"Adds an alarm");
  EXPECT_EQ(hint(u"", TimerMode::alarm), u"Adds an alarm");
  EXPECT_EQ(hint(u"whenever", TimerMode::since), u"Adds a day counter");
  EXPECT_EQ(hint(u"15:00\n:since x", TimerMode::since), u"Adds a day counter");
  // Modes without a target word never read one.
  EXPECT_EQ(hint(u"15:00", TimerMode::once), u"Adds a day counter");
  EXPECT_EQ(Engine::instantTimerPlainHint(TimerMode::alarm), u"Adds an alarm");
  EXPECT_EQ(Engine::instantTimerPlainHint(TimerMode::since), u"Adds a day counter");
}

}  // namespace
}  // namespace kestrow::capture
