/*
 * Drives the model behind a rich text row through its inputs: item values, environment, session
 * timers and a tick clock. An update builds a string or takes an equal one from the shared render
 * cache, and heights are kept with that string by width. Find directives and running timers are
 * laid over it to give the shown text, so they need no new string. The tests count builds,
 * measurements and change signals to show what is reused, and move the clock and the tick
 * separately to control when timers are read again.
 */
#include <gtest/gtest.h>

#include "app/rendered/rows/RichTextRowModel.h"
#include "app/sync/RenderCache.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::rendered {
namespace {

using formatting::InlineSegment;
using Key = editor::NoteSessionState::TimerKey;

// Counts every height it is asked for.
class CountingMeasurer final : public TextMeasurer {
 public:
  test::FakeTextMeasurer inner;
  // Mutable because the measurer's methods are const.
  mutable int heights = 0;
  [[nodiscard]] FontMetrics metrics(const formatting::Font& font) const override {
    return inner.metrics(font);
  }
  [[nodiscard]] double width(kf::TextView text, const formatting::Font& font) const override {
    return inner.width(text, font);
  }
  [[nodiscard]] double height(const RowText& text, double width, bool singleLine) const override {
    // A height answered from the cache never gets here, so the count shows real measurements.
    ++heights;
    return inner.height(text, width, singleLine);
  }
};

// The range is a start and a length over the whole embed, braces included: {4, 6} covers "{@ 5m}"
// in "tea {@ 5m}". The content is just the inner "5m", which is also the text in the timer's key.
InlineSegment timerEmbed(kf::Text content, kf::Range range) {
  formatting::InlineEmbedSpan span{.type = formatting::InlineEmbedType::timer,
                                   .sourceRange = range};
  span.content.rawText = std::move(content);
  return InlineSegment{span};
}

// The resolution is set to missing by hand, so the row treats the target as a note still to be
// created.
InlineSegment missingLink(kf::Text target, kf::Range range) {
  return InlineSegment{
      formatting::NoteLinkSpan{.target = std::move(target),
                               .resolution = {formatting::NoteLinkResolution::Missing{}},
                               .sourceRange = range}};
}

// Owns everything the rows are given, so two models made in one test share the cache, measurer,
// clocks and session, and what one stores the other can find.
class RichTextRowModelTest : public ::testing::Test {
 protected:
  sync::RenderCache cache;
  formatting::FakeFontCatalog fonts;
  CountingMeasurer measurer;
  test::FakeMediaPort media;
  themes::SystemColors colors;
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 5000}};
  // Separate from clock: advancing the clock alone tells no row anything, and timers are shown for
  // a new time once this is set as well.
  TimerTickClock tick{kf::Date{.secondsSinceReference = 5000}};
  std::shared_ptr<editor::NoteSessionState> session =
      editor::NoteSessionState::create(std::nullopt);

  // Put together anew on each call, so a model made after session is replaced gets the new
  // session.
  RowLiveServices services() {
    return {.build = {.renderCache = cache,
                      .fonts = fonts,
                      .measurer = measurer,
                      .media = media,
                      .clock = {.calendar = kf::Calendar::gregorian(kf::TimeZone::utc()),
                                .formatters = {}},
                      .systemColors = &colors},
            .tick = &tick,
            .session = session,
            .clock = &clock};
  }

  // The vault path matters to the timer tests, since a timer starts just when the note has one.
  // The find colours differ so that a highlight can be told from a replacement.
  static RowEnvironment environment() {
    return {.renderedText = {.red = 0.1},
            .linkColor = {.blue = 1},
            .findHighlight = {.red = 1, .green = 1},
            .findReplacement = {.green = 1},
            .fontSize = 10,
            .currentNoteVaultPath = "notes/a.kestrow"};
  }
};

TEST_F(RichTextRowModelTest, equalRowsShareOneStringAndOneMeasurement) {
  RichTextRowModel first(services());
  RichTextRowModel second(services());
  first.update({.text = u"Hello **world**"}, environment());
  second.update({.text = u"Hello **world**"}, environment());
  // Compares the pointers, so the rows must hold the same string object and not merely equal text.
  EXPECT_EQ(first.string(), second.string());
  // Both widths fall into bucket 641, so the second row reads the height the first one measured.
  EXPECT_EQ(first.height(320.25), second.height(320.3));
  EXPECT_EQ(measurer.heights, 1);
  // A different bucket and the other line mode are measured on their own.
  EXPECT_TRUE(first.height(320.2));
  EXPECT_EQ(measurer.heights, 2);

  // Re-showing equal inputs keeps the string (and its heights).
  const auto kept = first.string();
  first.update({.text = u"Hello **world**"}, environment());
  EXPECT_EQ(first.string(), kept);
  // The second update with equal inputs did not build again.
  EXPECT_EQ(first.buildCount(), 1);
  (void)first.height(320.25);
  EXPECT_EQ(measurer.heights, 2);
}

TEST_F(RichTextRowModelTest, widthsWithoutASizeAreNeverMeasured) {
  RichTextRowModel row(services());
  row.update({.text = u"text"}, environment());
  // No width, zero, a negative width, infinity and NaN must all be turned away before the measurer
  // is called.
  for (const std::optional<double> width :
       {std::optional<double>{}, std::optional(0.0), std::optional(-5.0),
        std::optional(std::numeric_limits<double>::infinity()),
        std::optional(std::numeric_limits<double>::quiet_NaN())}) {
    EXPECT_FALSE(row.height(width));
  }
  EXPECT_EQ(measurer.heights, 0);
  struct Case {
    double width;
    int64_t key;
  };
  // The key is twice the half-point bucket, plus one for a single line: 320.25 gives bucket 641,
  // so 1282, or 1283 for a single line. The two line modes can then never share a height.
  for (const Case c : {Case{320.25, 1282}, Case{320.3, 1282}, Case{320.2, 1280}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(rowHeightKey(c.width, false), c.key);
    EXPECT_EQ(rowHeightKey(c.width, true), c.key + 1);
  }
  // An empty row measures 0: no size, and nothing kept.
  RichTextRowModel empty(services());
  empty.update({.text = u""}, environment());
  EXPECT_FALSE(empty.height(100));
  // A height of 0 is not stored either, so an empty row leaves no entry behind.
  EXPECT_EQ(empty.string()->heightCount(), 0U);
}

TEST_F(RichTextRowModelTest, linksTakeTheFullBuildAndHeadingsShowNoChips) {
  RichTextRowModel row(services());
  row.update(
      {.text = u"see [[Gone]]",
       .segments = {InlineSegment{InlineSegment::Literal{u"see "}}, missingLink(u"Gone", {4, 8})}},
      environment());
  // Finding the link span shows that the segments were used, as the plain text alone carries no
  // resolution.
  EXPECT_EQ(row.string()->text().spansOf<RowSpan::CreateLink>().size(), 1U);

  const themes::Theme theme;
  // The environment holds a pointer to the theme, so the theme has to outlive the rows that use
  // it.
  RowEnvironment withTheme = environment();
  withTheme.theme = &theme;
  formatting::InlineMetadataSpan metadata{.pairs = {{u"owner", u"ann"}}, .sourceRange = {2, 14}};
  const std::vector<InlineSegment> segments{InlineSegment{InlineSegment::Literal{u"a "}},
                                            InlineSegment{metadata}};
  RichTextRowModel item(services());
  item.update({.text = u"a {$ owner=ann}", .segments = segments}, withTheme);
  EXPECT_FALSE(item.string()->text().spansOf<RowSpan::AttachmentAt>().empty());
  RichTextRowModel heading(services());
  // Same text, segments and theme as the item above; the type alone differs, so it is what removes
  // the chip.
  heading.update(
      {.text = u"a {$ owner=ann}", .segments = segments, .itemType = markup::ItemType::heading},
      withTheme);
  EXPECT_TRUE(heading.string()->text().spansOf<RowSpan::AttachmentAt>().empty());
}

TEST_F(RichTextRowModelTest, durationTimersStartOnceAndOnlyInANoteWithAPath) {
  const RowItemValues item{
      .text = u"tea {@ 5m}", .segments = {timerEmbed(u"5m", {4, 6})}, .itemLineNumber = 3};
  std::vector<std::string> told;
  session->onTimerStateChanged = [&](const std::string& path) { told.push_back(path); };

  RowEnvironment unsaved = environment();
  // A timer is keyed by note path, line and text, so an untitled note has nothing to store a start
  // under.
  unsaved.currentNoteVaultPath.reset();
  RichTextRowModel untitled(services());
  untitled.update(item, unsaved);
  EXPECT_TRUE(session->timerStartDates.get().empty());

  RowEnvironment compact = environment();
  // A compact preview shows the same item without starting its timer, even though the note has a
  // path.
  compact.isCompactMediaPreview = true;
  RichTextRowModel preview(services());
  preview.update(item, compact);
  EXPECT_TRUE(session->timerStartDates.get().empty());

  const Key key{"notes/a.kestrow", 3, "5m"};
  RichTextRowModel row(services());
  row.update(item, environment());
  // Showing the row is enough to start the timer, at the clock's time, and the session reports the
  // note's path once.
  EXPECT_EQ(session->timerStartDates.get().at(key), clock.now());
  EXPECT_EQ(told, std::vector<std::string>{"notes/a.kestrow"});

  // Shown again later, the timer keeps its start.
  clock.advance(60);
  RichTextRowModel again(services());
  // A second row with the same key finds the start already there. It keeps 5000 although the clock
  // is at 5060, and no further report is sent.
  again.update(item, environment());
  EXPECT_EQ(session->timerStartDates.get().at(key).secondsSinceReference, 5000);
  EXPECT_EQ(told.size(), 1U);

  // A plain click restarts it, and the row shows the whole duration again at once.
  tick.now.set(clock.now());
  // Started at 5000 and shown at 5060, the five minutes have 4:00 left.
  EXPECT_NE(row.shownText().text().find(u"4:00"), kf::Text::npos);
  int changes = 0;
  row.changed().connect([&] { ++changes; });
  row.resetTimer(key);
  EXPECT_EQ(session->timerStartDates.get().at(key), clock.now());
  EXPECT_EQ(changes, 1);
  // The new start equals the tick's current time, so the full duration is back without waiting for
  // another tick.
  EXPECT_NE(row.shownText().text().find(u"5:00"), kf::Text::npos);
}

TEST_F(RichTextRowModelTest, aTimerMovedToAnotherLineStartsAgainFromTheBeginning) {
  // An edit above moves the item in place: no new values, the line source tells the new line.
  // Either the session's change (the old key let go) or the next tick makes the row read it.
  for (const bool byTick : {false, true}) {
    SCOPED_TRACE(byTick);
    // A fresh session for each pass, so the timers of the first pass cannot satisfy the checks of
    // the second. It has to be replaced before services() is called for the row.
    session = editor::NoteSessionState::create(std::nullopt);
    int64_t line = 3;
    RichTextRowModel row(services());
    // Reads the variable by reference, so assigning to line changes the answer without telling the
    // row anything.
    row.setLineSource([&line] { return std::optional(line); });
    row.update(
        {.text = u"tea {@ 5m}", .segments = {timerEmbed(u"5m", {4, 6})}, .itemLineNumber = 3},
        environment());
    const Key first{"notes/a.kestrow", 3, "5m"};
    EXPECT_EQ(session->timerStartDates.get().at(first), clock.now());

    clock.advance(90);
    tick.now.set(clock.now());
    // 300 seconds less 90 leaves 210, shown as 3:30.
    EXPECT_NE(row.shownText().text().find(u"3:30"), kf::Text::npos);
    line = 4;
    if (byTick) {
      // The extra second gives the tick a new value to announce.
      clock.advance(1);
      tick.now.set(clock.now());
    } else {
      // Clock and tick stand still on this path, so just the session's change can make the row ask
      // for its line again.
      session->pruneTimers("notes/a.kestrow", {});
    }
    const Key moved{"notes/a.kestrow", 4, "5m"};
    // Ends the test if the key is missing, before at() is called with it.
    ASSERT_TRUE(session->timerStartDates.get().contains(moved));
    EXPECT_EQ(session->timerStartDates.get().at(moved), clock.now());
    // The row has taken the new line into its own item values too, so the key it uses next is the
    // moved one.
    EXPECT_EQ(row.item().itemLineNumber, 4);
    EXPECT_NE(row.shownText().text().find(u"5:00"), kf::Text::npos);

    // A click restarts the moved timer.
    clock.advance(30);
    row.resetTimer(moved);
    EXPECT_EQ(session->timerStartDates.get().at(moved), clock.now());
    // Brings the tick level with the clock, which runs on into the next pass, so that the next row
    // starts with both agreeing.
    tick.now.set(clock.now());
  }
}

TEST_F(RichTextRowModelTest, onlyRowsWithTimersFollowTheTick) {
  RichTextRowModel timerRow(services());
  RichTextRowModel plainRow(services());
  // This update starts the timer at 5000, which gives the tick below something to count from.
  timerRow.update({.text = u"{@ 5m}", .segments = {timerEmbed(u"5m", {0, 6})}}, environment());
  plainRow.update({.text = u"just text"}, environment());
  int timerChanges = 0;
  int plainChanges = 0;
  timerRow.changed().connect([&] { ++timerChanges; });
  plainRow.changed().connect([&] { ++plainChanges; });
  const kf::Text before = timerRow.shownText().text();
  // Thirty seconds on, the timer goes from 5:00 to 4:30 and signals once, while the row without a
  // timer neither signals nor builds.
  tick.now.set(kf::Date{.secondsSinceReference = 5030});
  EXPECT_EQ(timerChanges, 1);
  EXPECT_EQ(plainChanges, 0);
  EXPECT_NE(timerRow.shownText().text(), before);
  EXPECT_EQ(plainRow.buildCount(), 1);
}

TEST_F(RichTextRowModelTest, findDirectivesChangeTheShownTextNotTheString) {
  RichTextRowModel row(services());
  row.update({.text = u"old text", .itemLineNumber = 1}, environment());
  // The first text a row shows is not a change from anything, so no fade is asked for.
  EXPECT_FALSE(row.takeFadeRequest());
  const auto built = row.string();

  RowEnvironment highlighted = environment();
  highlighted.findDirectives = {{.searchTerm = u"old", .lineNumber = 9}};
  row.update({.text = u"old text", .itemLineNumber = 1}, highlighted);
  EXPECT_FALSE(row.takeFadeRequest());
  // Position 0 is the "o" of the matched "old".
  EXPECT_EQ(row.shownText().attributed.attributesAt(0).backgroundColor, highlighted.findHighlight);

  RowEnvironment replaced = highlighted;
  std::vector<markup::FindDirective> more = highlighted.findDirectives;
  // This one has a replacement, so it alters the words shown and not just their background.
  more.push_back({.searchTerm = u"text", .replacement = u"words", .lineNumber = 10});
  replaced.findDirectives = std::move(more);
  row.update({.text = u"old text", .itemLineNumber = 1}, replaced);
  // Asking also clears the request, so the second call returns false and one replacement fades
  // once.
  EXPECT_TRUE(row.takeFadeRequest());
  EXPECT_FALSE(row.takeFadeRequest());
  EXPECT_EQ(row.shownText().text(), u"old words");
  // The cached string still reads "old text". Writing the replacement into it would change every
  // other row that shares it.
  EXPECT_EQ(row.string(), built);
  EXPECT_EQ(row.string()->text().text(), u"old text");
  EXPECT_EQ(row.buildCount(), 1);
}

}  // namespace
}  // namespace kestrow::rendered
