/*
 * Checks the parts of a table block that work without a window: finding inline timers, starting
 * countdowns, moving their keys when lines shift, labels and copying. inlineTimerScan takes a
 * request and asks a TableInlineSource for the resolved cells, from which it makes countdown keys;
 * these keys are then registered with a NoteSessionState, which holds the start date for each. The
 * fakes supply resolved cells and clocks, so the tests decide what a table contains and what time
 * it is.
 */
#include <gtest/gtest.h>

#include "app/rendered/blocks/TableBlock.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/blocks/BlockTestItems.h"

namespace kestrow::rendered {
namespace {

using formatting::InlineEmbedSpan;
using formatting::InlineSegment;
using markup::ItemType;

// Makes the segment that a resolved timer cell would contain. The hint selects the kind of timer;
// the tests use none, "alarm", "since" and "repeat2".
InlineSegment timer(const char16_t* content, std::optional<kf::Text> hint = std::nullopt) {
  InlineEmbedSpan span{.type = formatting::InlineEmbedType::timer, .languageHint = hint};
  span.content.rawText = content;
  return InlineSegment{span};
}

// Gives a fixed resolution and counts how often it was asked.
class FakeTableSource final : public TableInlineSource {
 public:
  ResolvedInlineTable table;
  mutable int calls = 0;
  ResolvedInlineTable resolve(const TableInlineRequest&) const override {
    ++calls;
    return table;
  }
};

struct TableFixture {
  std::vector<ItemNodePtr> nodes;
  std::vector<kf::Text> columns{u"a", u"b"};
  std::vector<markup::FindDirective> directives;

  TableFixture() {
    nodes.push_back(test::makeItem(ItemType::table, u"a | b", 0, std::nullopt, 4));
    nodes.push_back(
        test::makeItem(ItemType::table, u"{: 5m} | {:alarm 18:00}", 0, std::nullopt, 5));
    nodes.push_back(test::makeItem(ItemType::table, u"2 | 3", 0, std::nullopt, 6));
    nodes.push_back(test::makeItem(ItemType::table, u"{:since 9:00} | x", 0, std::nullopt, 7));
  }
  TableInlineRequest request() const {
    return {.nodes = nodes,
            .columns = columns,
            .prefixMapping = markup::PrefixMapping::defaultMapping(),
            .findDirectives = directives};
  }
};

TEST(TableTimerScan, keysCountdownsOnlyAndFollowsTheTickForAnyTimer) {
  TableFixture fixture;
  struct Case {
    const char* name;
    std::vector<ResolvedInlineTable::CellSegments> headers;
    std::vector<std::vector<InlineSegment>> rowCells;  // one cell per row, rows 1..3
    bool hasTimers;
    std::vector<TimerKey> expected;
  };
  const std::vector<Case> cases{
      {.name = "a countdown and an alarm give one key and the tick",
       .rowCells = {{timer(u"5m"), timer(u"18:00", u"alarm")}, {}, {}},
       .hasTimers = true,
       .expected = {{.vaultPath = "Notes/A.md", .lineNumber = 5, .content = "5m"}}},
      {.name = "only a since timer follows the tick without a key",
       .rowCells = {{}, {}, {timer(u"9:00", u"since")}},
       .hasTimers = true,
       .expected = {}},
      {.name = "a header timer takes the header's line, before the rows' keys",
       .headers = {std::vector<InlineSegment>{timer(u"1m", u"repeat2")}, std::nullopt},
       .rowCells = {{}, {}, {timer(u"30s")}},
       .hasTimers = true,
       .expected = {{.vaultPath = "Notes/A.md", .lineNumber = 4, .content = "1m"},
                    {.vaultPath = "Notes/A.md", .lineNumber = 7, .content = "30s"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTableSource source;
    source.table.headers = c.headers;
    // Set by hand and not worked out from the cells, so the flag and the segments of a case have
    // to be kept in step.
    source.table.hasInlineTimers = c.hasTimers;
    for (size_t i = 0; i < c.rowCells.size(); ++i) {
      // Node 0 is the header, hence the offset of one between row cells and nodes.
      source.table.rows.push_back({.node = fixture.nodes[i + 1], .cells = {c.rowCells[i]}});
    }
    const TableTimerScan scan =
        inlineTimerScan(fixture.request(), source, std::string("Notes/A.md"));
    EXPECT_EQ(scan.showsInlineTimers, c.hasTimers);
    EXPECT_EQ(scan.countdownKeys, c.expected);
  }
}

TEST(TableTimerScan, aTableWithoutBracesIsNeverResolved) {
  TableFixture fixture;
  // Leaves just the header "a | b", which has no brace. The source claims to have timers all the
  // same, so an empty scan proves that it was not consulted.
  fixture.nodes.resize(1);
  fixture.nodes.push_back(test::makeItem(ItemType::table, u"1 | 2"));
  FakeTableSource source;
  source.table.hasInlineTimers = true;
  EXPECT_EQ(inlineTimerScan(fixture.request(), source, std::string("n")), TableTimerScan{});
  EXPECT_EQ(source.calls, 0);
  // A brace in a column header is enough to resolve.
  fixture.columns.push_back(u"{: 5m}");
  (void)inlineTimerScan(fixture.request(), source, std::string("n"));
  EXPECT_EQ(source.calls, 1);
}

TEST(TableTimerScan, aNoteWithoutPathFollowsTheTickButKeysNothing) {
  TableFixture fixture;
  FakeTableSource source;
  source.table.hasInlineTimers = true;
  source.table.rows.push_back({.node = fixture.nodes[1], .cells = {{{timer(u"5m")}}}});
  // A key needs the note's path, so without one the countdown in the cell is left out while the
  // table still redraws with the tick.
  const TableTimerScan scan = inlineTimerScan(fixture.request(), source, std::nullopt);
  EXPECT_TRUE(scan.showsInlineTimers);
  EXPECT_TRUE(scan.countdownKeys.empty());
}

TEST(CountdownTimers, startNowUnlessAlreadyStarted) {
  kf::FakeClock clock;
  auto state = editor::NoteSessionState::create(std::nullopt, clock);
  const TimerKey running{.vaultPath = "n", .lineNumber = 2, .content = "5m"};
  const TimerKey fresh{.vaultPath = "n", .lineNumber = 3, .content = "1m"};
  (void)state->ensureTimerStarted(running, kf::Date{100});  // opened before
  // running already has the start 100 and keeps it, so registering again does not restart a
  // countdown; fresh had none and takes 500.
  registerCountdownTimers({running, fresh}, *state, kf::Date{500});
  EXPECT_EQ(state->effectiveTimerStartDate(running, kf::Date{600}), kf::Date{100});
  EXPECT_EQ(state->effectiveTimerStartDate(fresh, kf::Date{600}), kf::Date{500});
}

TEST(CountdownTimers, theRegistrationRunsOnALaterTurnOncePerChangeOfKeys) {
  kf::FakeClock clock;
  auto state = editor::NoteSessionState::create(std::nullopt, clock);
  double now = 10;
  // The clock callback reads now by reference, so moving now forward below changes the date that a
  // later registration uses.
  CountdownTimerRegistration registration(state, [&] { return kf::Date{now}; });
  const TimerKey first{.vaultPath = "n", .lineNumber = 2, .content = "5m"};
  const TimerKey second{.vaultPath = "n", .lineNumber = 3, .content = "1m"};
  registration.update({first});
  // Nothing may have started yet, because update leaves the work to a later turn of the main loop
  // and that loop has not been turned.
  EXPECT_FALSE(state->effectiveTimerStartDate(first, kf::Date{10}).has_value());
  EXPECT_TRUE(kf::turnMainLoopUntil(
      [&] { return state->effectiveTimerStartDate(first, kf::Date{10}).has_value(); }, 5));
  // Same keys again: nothing new runs even though time moved on.
  now = 20;
  // The first call repeats the known keys, the second adds one. Afterwards first still has the
  // date 10 and second has 20, the time at which it became known.
  registration.update({first});
  registration.update({first, second});
  EXPECT_TRUE(kf::turnMainLoopUntil(
      [&] { return state->effectiveTimerStartDate(second, kf::Date{20}).has_value(); }, 5));
  EXPECT_EQ(state->effectiveTimerStartDate(first, kf::Date{20}), kf::Date{10});
  EXPECT_EQ(state->effectiveTimerStartDate(second, kf::Date{20}), kf::Date{20});
}

TEST(CountdownTimers, keysFollowTheirItemsToTheLinesTheyMovedTo) {
  // Header on line 10, rows on 11 and 12; a line added above moves all three by one.
  std::vector<ItemNodePtr> nodes;
  for (const int64_t line : {11, 12, 13}) {
    nodes.push_back(test::makeItem(ItemType::table, u"a | {: 1m}", 0, std::nullopt, line));
  }
  std::vector<TimerKey> keys{
      {"a.kestrow", 10, "1m"}, {"a.kestrow", 12, "2m"}, {"a.kestrow", 12, "3m"}};
  std::vector<int64_t> foundAt{10, 11, 12};
  EXPECT_TRUE(moveTimerKeysWithItems(keys, foundAt, nodes));
  EXPECT_EQ(keys, (std::vector<TimerKey>{
                      {"a.kestrow", 11, "1m"}, {"a.kestrow", 13, "2m"}, {"a.kestrow", 13, "3m"}}));
  EXPECT_EQ(foundAt, (std::vector<int64_t>{11, 12, 13}));
  // Read again unmoved, nothing changes.
  EXPECT_FALSE(moveTimerKeysWithItems(keys, foundAt, nodes));
  EXPECT_EQ(keys[0].lineNumber, 11);
  // Lines that no longer match the items (the table was read again since) are left alone.
  std::vector<int64_t> stale{10, 11};
  // Two lines for three nodes cannot be matched by position, so the call reports no change and
  // leaves the keys as they are.
  EXPECT_FALSE(moveTimerKeysWithItems(keys, stale, nodes));
  EXPECT_EQ(keys[1].lineNumber, 13);
}

TEST(TableLabels, announceColumnsAndRowsAfterTheHeader) {
  // The second argument counts the header too, so 4 is announced as 3 rows; with 0 the result
  // stays at 0 and does not go below it.
  EXPECT_EQ(kf::toUtf8(tableAccessibilityLabel(2, 4)), "Table with 2 columns and 3 rows");
  EXPECT_EQ(kf::toUtf8(tableAccessibilityLabel(0, 0)), "Table with 0 columns and 0 rows");
  EXPECT_EQ(tableTitle(std::nullopt), std::nullopt);
  EXPECT_EQ(kf::toUtf8(*tableTitle(u"Prices")), "PRICES");
}

TEST(WholeTableCopy, eachCopyWritesTheTextAndRaisesTheFlashToken) {
  std::vector<std::pair<std::string, CopyFormat>> written;
  int asked = 0;
  WholeTableCopy copy(
      [&] {
        ++asked;
        return kf::Text(u"&&\na | b\n&&");
      },
      CopyFormat::plainText,
      [&](const kf::Text& text, CopyFormat format) {
        written.emplace_back(kf::toUtf8(text), format);
      });
  copy.copy();
  copy.copy();
  // The text is asked for anew at each copy and not kept, so a table that changed in between is
  // copied in its present state.
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1],
            (std::pair<std::string, CopyFormat>{"&&\na | b\n&&", CopyFormat::plainText}));
  // The token goes up by one per copy, so a second copy of the same text is still seen as a
  // change.
  EXPECT_EQ(copy.flashToken(), 2);
}

TEST(CopyFormats, tablesAndCodeForceTheirFormatsOrFollowTheDocument) {
  // "csv" forces plain text although the document asks for html, and "matchDocument" takes the
  // document's format. If neither name is known, markdown is the fallback.
  EXPECT_EQ(tableCopyPasteboardFormat("csv", "html"), CopyFormat::plainText);
  EXPECT_EQ(tableCopyPasteboardFormat("matchDocument", "html"), CopyFormat::html);
  EXPECT_EQ(tableCopyPasteboardFormat("bogus", "bogus"), CopyFormat::markdown);
  EXPECT_EQ(codeCopyFormatOverride("markdown"), CopyFormat::plainText);
  // No value means that there is no override, and the document's format applies.
  EXPECT_EQ(codeCopyFormatOverride("matchDocument"), std::nullopt);
  // The stored name is "plain"; the name of the enum value is not accepted in its place.
  EXPECT_EQ(copyFormatFromRaw("plainText"), std::nullopt);
  EXPECT_EQ(copyFormatFromRaw("plain"), CopyFormat::plainText);
}

}  // namespace
}  // namespace kestrow::rendered
