/*
 * Checks the path from a table's source lines to its cell texts: rows are split, replacements
 * applied, formulas evaluated against the whole table, and timers, media and links collected from
 * the result. The helpers build the input nodes and flatten the resolved cells, so that each test
 * can compare plain text. Cheap text checks that run without a full resolution are tested too,
 * because a wrong "no" from them would hide content. Ranges in the expectations are counted in
 * UTF-16 units.
 */
#include <gtest/gtest.h>

#include "app/rendered/tables/TableCellProjection.h"
#include "app/rendered/tables/TableInlineResolution.h"
#include "core/markup/InlineSpanScanner.h"
#include "core/markup/MarkupParser.h"
#include "core/math/FormulaClock.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/blocks/BlockTestItems.h"

namespace kestrow::rendered::tables {
namespace {

using markup::ItemType;
using markup::TableFormat;
namespace Resolver = editor::assist::AppFindReplaceResolver;

// Sets just the default prefixes and the table-cell projection and leaves every other option at
// its declared default. Tests that use it therefore do not depend on stored settings.
Resolver::Options plainOptions() {
  return Resolver::Options{.prefixMapping = markup::PrefixMapping::defaultMapping(),
                           .projection = Resolver::Projection::tableCell};
}

// The header line, then one node per data line, on lines 4, 5, ...
std::vector<ItemNodePtr> table(std::initializer_list<const char16_t*> lines) {
  std::vector<ItemNodePtr> nodes;
  int64_t line = 4;
  for (const char16_t* text : lines) {
    nodes.push_back(test::makeItem(ItemType::table, text, 0, std::nullopt, line++));
  }
  return nodes;
}

// Reduces the data rows to their projected texts, so one comparison covers both the number of rows
// and the number of cells in each. Header cells are left out and need their own check.
std::vector<std::vector<kf::Text>> projected(const TableFormulaSourceProjector::Resolved& cells) {
  std::vector<std::vector<kf::Text>> rows;
  for (const auto& row : cells.rows) {
    auto& texts = rows.emplace_back();
    for (const auto& cell : row.cells) texts.push_back(cell.projectedSource);
  }
  return rows;
}

// Splits a text with the same default prefixes as plainOptions. projectCellSource takes these
// segments beside the text, so both must come from the same string or the formula positions would
// not fit.
std::vector<formatting::InlineSegment> segmentsOf(kf::TextView text) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  return markup::InlineSpanScanner::segments(
      text, markup::InlineSpanScanner::embedClassifier(parser, {}, false),
      markup::InlineSpanScanner::metadataClassifier(parser, {}, false));
}

using Rows = std::vector<std::vector<kf::Text>>;

// The last row sums a column whose cells are formulas themselves, so the row formulas have to be
// worked out first: 3 * 2 = 6, 4 * 5 = 20, and 6 + 20 = 26.
TEST(TableCellContents, formulasReferringToTheTableAreEvaluatedAgainstIt) {
  const auto nodes = table({u"Item | Qty | Price | Total", u"Apples | 3 | 2 | {=Qty * Price}",
                            u"Pears | 4 | 5 | {=Qty * Price}", u"Sum | | | {=sum(Total)}"});
  int evaluations = 0;
  const auto cells =
      resolveCellContents(nodes, {u"Item", u"Qty", u"Price", u"Total"}, TableFormat::kestrow, {},
                          plainOptions(), [&] { ++evaluations; });
  // Three formulas, but one callback: the table is evaluated as a whole and not cell by cell.
  EXPECT_EQ(evaluations, 1);
  ASSERT_EQ(cells.rows.size(), 3u);
  EXPECT_EQ(cells.rows[0].cells[3].projectedSource, u"6");
  EXPECT_EQ(cells.rows[1].cells[3].projectedSource, u"20");
  EXPECT_EQ(cells.rows[2].cells[3].projectedSource, u"26");
  EXPECT_EQ(cells.rows[0].item->lineNumber(), 5);
}

// A table with no opening brace can hold no formula, so the evaluation callback must stay silent.
// The cells must still be split by the rules of the table's format.
TEST(TableCellContents, withoutABraceNothingIsParsedAndRowsKeepTheirCells) {
  struct Case {
    const char* name;
    TableFormat format;
    std::vector<ItemNodePtr> nodes;
    Rows rows;
  };
  // The dashed line is dropped in Markdown but kept as data in CSV. Rows are neither padded nor
  // cut to the two columns: "1" stays one cell, "1,2,3" stays three, and "1,,3" keeps its empty
  // middle cell.
  const Case cases[] = {
      {"pipe separator dropped", TableFormat::markdown,
       table({u"| a | b |", u"|---|:-:|", u"| 1 | 2 |"}), Rows{{u"1", u"2"}}},
      {"the same line in CSV is a row", TableFormat::csv, table({u"a,b", u"---,---", u"1,2"}),
       Rows{{u"---", u"---"}, {u"1", u"2"}}},
      {"short and long rows as split", TableFormat::csv, table({u"a,b", u"1", u"1,2,3", u"1,,3"}),
       Rows{{u"1"}, {u"1", u"2", u"3"}, {u"1", u"", u"3"}}},
      {"the first node is always the header", TableFormat::csv, table({u"x,y"}), Rows{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool evaluated = false;
    const auto cells = resolveCellContents(c.nodes, {u"a", u"b"}, c.format, {}, plainOptions(),
                                           [&] { evaluated = true; });
    EXPECT_EQ(projected(cells), c.rows);
    EXPECT_FALSE(evaluated);
    for (const auto& row : cells.rows) {
      for (const auto& cell : row.cells) {
        // With no formula to replace, the projected text must equal the text as it stood after
        // replacements.
        EXPECT_EQ(cell.projectedSource, cell.resolution.bakedSource);
        EXPECT_TRUE(cell.formulaErrors.empty());
      }
    }
  }
  // Header cells come from the column titles passed in and not from the first node, so a table
  // without nodes still has its header. Leaving out the callback is allowed.
  const auto empty = resolveCellContents({}, {u"a"}, TableFormat::kestrow, {}, plainOptions());
  ASSERT_EQ(empty.headerCells.size(), 1u);
  EXPECT_EQ(empty.headerCells[0].projectedSource, u"a");
  EXPECT_TRUE(empty.rows.empty());
}

// The cell holds no brace until the directive has run. Looking for formulas in the raw lines alone
// would miss this one and leave its source in the cell; looked for after the replacement, it gives
// 3 * 2 = 6.
TEST(TableCellContents, aReplacementThatWritesAFormulaIsProjected) {
  const auto nodes = table({u"Qty | Price | Total", u"3 | 2 | TOTAL"});
  const std::vector<markup::FindDirective> directives{
      {.searchTerm = u"TOTAL", .replacement = u"{=Qty * Price}", .lineNumber = 20}};
  const auto cells = resolveCellContents(nodes, {u"Qty", u"Price", u"Total"}, TableFormat::kestrow,
                                         directives, plainOptions());
  EXPECT_EQ(cells.rows[0].cells[2].projectedSource, u"6");
}

// Displays are matched to the formulas of a cell in order, one each. A display in parentheses
// stands for an error: the formula then keeps its source, and the error's range says where that
// source lies in the projected text.
TEST(ProjectCellSource, substitutesDisplaysAndKeepsFailedFormulasAsWritten) {
  const math::FormulaClock clock;
  const auto project = [&](kf::TextView text, std::optional<std::vector<std::string>> displays) {
    return projectCellSource(text, segmentsOf(text), displays, math::MathInputConvention::canonical,
                             clock);
  };
  // "()" is an error without a message, so the sentence ends after its prefix. The range starts at
  // 1, behind the "x", and covers the six units of "{=Qty}".
  EXPECT_EQ(project(u"a {=1+1} b", std::vector<std::string>{"2"}).text, u"a 2 b");
  const ProjectedCellSource empty = project(u"x{=Qty}", std::vector<std::string>{"()"});
  EXPECT_EQ(empty.text, u"x{=Qty}");
  ASSERT_EQ(empty.errors.size(), 1u);
  EXPECT_EQ(empty.errors[0].sourceRange, (kf::Range{.location = 1, .length = 6}));
  EXPECT_EQ(empty.errors[0].sentence, u"Formula error: ");

  // Ranges count UTF-16 units in the projected text: an emoji is two.
  const ProjectedCellSource shifted =
      project(u"\U0001F600{=10}{=circular}", std::vector<std::string>{"10", "(circular)"});
  // In the source the second formula starts at 7: two units of emoji and five of "{=10}". Once
  // "{=10}" has become "10" it starts at 4, and that is the place the error must name.
  EXPECT_EQ(shifted.text, u"\U0001F60010{=circular}");
  ASSERT_EQ(shifted.errors.size(), 1u);
  EXPECT_EQ(shifted.errors[0].sourceRange, (kf::Range{.location = 4, .length = 11}));
  EXPECT_EQ(shifted.errors[0].sentence, u"Circular reference.");

  // Without a table projection a plain formula keeps its source; a failing one is reported.
  EXPECT_EQ(project(u"{=2*3}", std::nullopt), (ProjectedCellSource{.text = u"{=2*3}"}));
  // Division by zero is found here even though no displays were passed, so the text stays as
  // written and one error goes with it.
  const ProjectedCellSource failing = project(u"{=1/0}", std::nullopt);
  EXPECT_EQ(failing.text, u"{=1/0}");
  EXPECT_EQ(failing.errors.size(), 1u);
  // Displays that do not match the formulas leave the cell alone.
  EXPECT_EQ(project(u"{=1}{=2}", std::vector<std::string>{"1"}).text, u"{=1}{=2}");
  // The message is what stands between the parentheses. A lone "(" has no closing one and is no
  // error display, which differs from "()", an error with an empty message.
  EXPECT_EQ(formulaErrorMessage("(x)"), std::string("x"));
  EXPECT_EQ(formulaErrorMessage("("), std::nullopt);
}

// Answers every link and counts the questions.
class CountingResolver final : public resolution::NoteLinkResolving {
 public:
  formatting::NoteLinkResolution resolve(kf::TextView) override {
    ++asked;
    return {formatting::NoteLinkResolution::Resolved{.vaultPath = u"Other"}};
  }
  void recordOutgoing(kf::TextView, const std::set<kf::Text>&) override {}
  // Constant, because the answers do not change between calls.
  [[nodiscard]] int64_t generation() const override { return 1; }
  int asked = 0;
};

// The header and the data rows feed the same lists, header first, then row by row and from left to
// right within a row. Each timer keeps the line it stands on, because the descriptor consists of
// line and content.
TEST(TableInlineSource, readsTimersMediaAndLinksInReadingOrder) {
  // Nothing is written to this store during the test, so the options below show what is read for
  // settings that were never stored.
  kf::Defaults unwritten("test", std::filesystem::temp_directory_path() / "kestrow-tables-test");
  const Resolver::Options stored = storedTableOptions(unwritten);
  EXPECT_TRUE(stored.smartTypography);
  EXPECT_TRUE(stored.inlineFormattingDisabled) << "never written reads as disabled";
  EXPECT_FALSE(stored.blocksDisabled);
  EXPECT_TRUE(stored.allowRemoteMedia);

  const auto nodes = table({u"{: 5m} | b", u"{: 1m} | {: 1m}", u"{@ a.png} | [[Other]]"});
  CountingResolver resolver;
  // The second title passed here is a link, while the header node has "b" in that place. The link
  // count below therefore shows that the passed titles are the ones resolved.
  const TableInlineSource source = TableInlineSource::resolve(
      nodes, {u"{: 5m}", u"[[Other]]"}, TableFormat::kestrow,
      markup::PrefixMapping::defaultMapping(), {}, plainOptions(),
      TableNoteLinkResolutionContext{.signature = {.note = u"n"}, .resolver = &resolver},
      &unwritten);
  EXPECT_EQ(source.timerDescriptors,
            (std::vector<TableInlineTimerDescriptor>{{.lineNumber = 4, .content = u"5m"},
                                                     {.lineNumber = 5, .content = u"1m"},
                                                     {.lineNumber = 5, .content = u"1m"}}));
  EXPECT_EQ(source.mediaContents, std::vector<kf::Text>{u"a.png"});
  // One question for the link in the header and one for the link in the last row.
  EXPECT_EQ(resolver.asked, 2) << "the header's link too";
  ASSERT_EQ(source.dataRows.size(), 2u);
  EXPECT_EQ(source.dataRows[1].contents.size(), 2u);
  // One entry for each header cell, even though neither holds a formula, so the list can be
  // indexed by column.
  EXPECT_EQ(source.headerFormulaErrors.size(), 2u);
}

// The cheap look must never miss a timer the resolution finds: each cell text is resolved as a
// one-row table and the timers found are compared with the look's answer.
TEST(TableTextHelpers, theTimerLookAgreesWithTheResolution) {
  struct Case {
    const char16_t* cell;
    bool timer;  // the resolution finds one
    bool look;   // the look answers yes (it may where no timer is found, never the other way)
  };
  // "{ : 5m}" is the one case where the answers differ: the space keeps it from being a timer, yet
  // the look says yes. That costs a needless resolution, whereas a wrong "no" would lose a timer.
  // A brace without a colon, or a colon without a brace, is not enough for a yes.
  const Case cases[] = {
      {u"{: 5m}", true, true},          {u"{:alarm 18:00}", true, true},
      {u"{:since 9:00} x", true, true}, {u"{ : 5m}", false, true},
      {u"{$ tag}", false, false},       {u"{= 2 + 2}", false, false},
      {u"{@ a.png}", false, false},     {u"{x}", false, false},
      {u"a : b", false, false},         {u"plain", false, false},
  };
  const auto mapping = markup::PrefixMapping::defaultMapping();
  for (const Case& c : cases) {
    const auto nodes = table({u"h | i", c.cell});
    const bool found =
        !TableInlineSource::resolve(nodes, {u"h", u"i"}, TableFormat::kestrow, mapping, {},
                                    plainOptions())
             .timerDescriptors.empty();
    EXPECT_EQ(found, c.timer) << kf::toUtf8(c.cell);
    EXPECT_EQ(tableMayContainInlineTimers(nodes, {u"h", u"i"}, mapping, {}), c.look)
        << kf::toUtf8(c.cell);
  }
  // A replacement can write an embed into a cell that holds none.
  const auto nodes = table({u"h | i", u"x | y"});
  EXPECT_TRUE(tableMayContainInlineTimers(
      nodes, {u"h", u"i"}, mapping,
      {{.searchTerm = u"x", .replacement = u"{: 5m}", .lineNumber = 9}}));
}

TEST(TableTextHelpers, bracesLinksCellsAndTrailingWhitespace) {
  // The two brackets are parted by a space, so they open no link and the link check must answer
  // no.
  const auto nodes = table({u"a | b", u"1 | [ [x"});
  EXPECT_FALSE(containsInlineEmbed(nodes, {u"a", u"b"}));
  // The brace is in a title only, so the titles have to be searched as well as the nodes.
  EXPECT_TRUE(containsInlineEmbed(nodes, {u"a", u"{b"}));
  EXPECT_FALSE(tableMayContainNoteLinks(nodes, {u"a"}, {}));
  EXPECT_TRUE(tableMayContainNoteLinks(nodes, {u"see [[B]]"}, {}));
  // Neither the cells nor the title hold a link, but the replacement text does, so the directives
  // count too.
  EXPECT_TRUE(tableMayContainNoteLinks(
      nodes, {u"a"}, {{.searchTerm = u"x", .replacement = u"[[X]]", .lineNumber = 9}}));

  const formatting::InlineContent content{.rawText = u"x"};
  // Three contents, one list of replacement ranges and no errors: the number of contents decides
  // the number of cells, and the shorter lists are filled up with empty entries.
  const auto cells = TableCellInlineResolver::cells({content, content, content},
                                                    {{{.location = 0, .length = 1}}}, {});
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].replacementDisplayRanges.size(), 1u);
  EXPECT_TRUE(cells[2].replacementDisplayRanges.empty());
  EXPECT_TRUE(cells[2].formulaErrors.empty());

  // Positions: "ab" at 0 and 1, two spaces at 2 and 3, the line break at 4, the no-break space at
  // 5, a space at 6, "x" at 7 and the emoji at 8 and 9.
  const kf::Text text = u"ab  \n\u00A0 x\U0001F600";
  // The walk goes back over 4, 3 and 2 and stops at "b", which leaves a length of 2.
  EXPECT_EQ(trimTrailingWhitespace({.location = 0, .length = 5}, text),
            (kf::Range{.location = 0, .length = 2}));
  EXPECT_EQ(trimTrailingWhitespace({.location = 0, .length = 7}, text),
            (kf::Range{.location = 0, .length = 6}))
      << "a no-break space stops the walk";
  // A range that ends in a surrogate pair must keep both halves.
  EXPECT_EQ(trimTrailingWhitespace({.location = 8, .length = 2}, text),
            (kf::Range{.location = 8, .length = 2}));
}

}  // namespace
}  // namespace kestrow::rendered::tables
