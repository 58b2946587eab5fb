/*
 * Checks the strings a grid draws for a table's header and data cells, and the link context those
 * cells need. Most of the path is the same throughout: a host table is resolved, or its cells are
 * written by hand, then makeCellDisplayStrings turns them into rows of RowText whose text, colours
 * and spans are examined. The fixture supplies the world, its services and the style. Timers need
 * a render context, note links a context set before resolving, and pictures a snapshot with a
 * signature.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/rows/ColorSwatches.h"
#include "app/rendered/rows/RowMarks.h"
#include "app/rendered/tables/TableCellDisplayText.h"
#include "app/themes/DrawnColor.h"
#include "platform/base/Clock.h"
#include "tests/app/rendered/tables/TableCellTestSupport.h"
#include "tests/core/resolution/tree/FakeNoteLinkIndex.h"

namespace kestrow::rendered::tables {
namespace {

using Cell = TableCellInlineResolver::Cell;

// A cell that holds only text and the ranges where replacements landed, for tests that skip
// resolution and need exact offsets.
Cell plain(kf::Text text, std::vector<kf::Range> replacements = {}) {
  return Cell{.content = {.rawText = std::move(text)},
              .replacementDisplayRanges = std::move(replacements)};
}

// The framework builds a new fixture for each test, so a change to style in one test doesn't reach
// another.
struct DisplayStrings : ::testing::Test {
  cellfixtures::TableCellWorld world;
  TableStyle style{.fontSize = 15, .smartTypography = false};

  // Passes no timer context, so tests about timers call makeCellDisplayStrings themselves. The
  // defaults mean no media and no known column widths.
  TableCellStrings build(const TableBlockRepresentable& host, const std::vector<Cell>& headers,
                         const std::vector<ResolvedDataRow>& rows,
                         const TableCellMediaSnapshot& snapshot = *TableCellMediaSnapshot::empty(),
                         const std::vector<double>& widths = {}) {
    return makeCellDisplayStrings(host, headers, rows, style, std::nullopt, snapshot, widths,
                                  world.services());
  }
  // Turns a theme colour into the drawn one with the world's own colours, so that expected values
  // can be compared directly with a cell's attributes.
  kf::Rgba drawn(const themes::PlatformColor& color) {
    return themes::drawnColor(color, world.colors);
  }
};

TEST_F(DisplayStrings, everyRowHoldsOneStringPerColumnInItsRowKindsFontAndColour) {
  const TableBlockRepresentable host =
      world.table({u"A", u"B", u"C"}, {u"1 | 2 | 3 | 4 | 5", u"1"});
  style.smartTypography = true;  // would hyphenate: no cell keeps a paragraph style
  // The column count comes from the host, not from the cells. With three columns, the two headers
  // gain an empty third, the five cells lose their last two, and the single cell gains two empty
  // ones.
  const TableCellStrings rows =
      build(host, {plain(u"Name"), plain(u"Qty")},
            {{.node = host.nodes[1],
              .cells = {plain(u"a"), plain(u"b"), plain(u"c"), plain(u"d"), plain(u"e")}},
             {.node = host.nodes[2], .cells = {plain(u"only")}}});
  // One header row and two data rows. An ASSERT, because the checks below index into them.
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 3u);
  EXPECT_EQ(rows[0][2].text(), u"");
  EXPECT_EQ(rows[1][2].text(), u"c");
  EXPECT_EQ(rows[2][1].text(), u"");
  EXPECT_EQ(rows[2][2].text(), u"");

  const auto& header = rows[0][0].attributed.attributesAt(0);
  EXPECT_EQ(header.font->size, 15);
  EXPECT_EQ(header.font->weight, 500);
  EXPECT_EQ(header.foregroundColor, drawn(host.environment.theme.table));
  const auto& data = rows[1][0].attributed.attributesAt(0);
  // Data text is smaller than the header's 15: 13.05 is 0.87 of it.
  EXPECT_DOUBLE_EQ(data.font->size, 13.05);
  EXPECT_EQ(data.font->weight, formatting::fontWeightRegular);
  EXPECT_EQ(data.foregroundColor, drawn(host.environment.theme.secondary));
  for (const auto& row : rows) {
    for (const RowText& cell : row) EXPECT_TRUE(cell.spansOf<RowSpan::Hyphenation>().empty());
  }

  // Without columns there is nothing to draw, so the result has no rows at all rather than empty
  // ones.
  TableBlockRepresentable none = host;
  none.columns.clear();
  EXPECT_TRUE(
      build(none, {plain(u"Name")}, {{.node = host.nodes[1], .cells = {plain(u"a")}}}).empty());
}

TEST_F(DisplayStrings, replacedTextIsColouredWhereItLandsAfterTheSwatches) {
  const TableBlockRepresentable host = world.table({u"A"}, {u"x"});
  const kf::Rgba replaced = drawn(host.environment.theme.findReplacement);
  struct Case {
    const char* name;
    bool smart;
    Cell cell;
    kf::Text text;
    std::optional<kf::Range> coloured;
  };
  // Ranges are a start and a length, so {2, 3} covers offsets 2 to 4. {5, 3} would end at 8 in a
  // text of 7 and is dropped whole, not cut short. With smart typography a swatch goes in at
  // offset 4, after "#f00", and pushes the replaced "#00ff00" from 9 to 10.
  const Case cases[] = {
      {"inside", false, plain(u"abcdefg", {{2, 3}}), u"abcdefg", kf::Range{2, 3}},
      {"past the end", false, plain(u"abcdefg", {{5, 3}}), u"abcdefg", std::nullopt},
      {"not found", false, plain(u"abcdefg", {{kf::notFound, 3}}), u"abcdefg", std::nullopt},
      {"after a swatch", true, plain(u"#f00 and #00ff00", {{9, 7}}),
       u"#f00\u25CF and #00ff00\u25CF", kf::Range{10, 7}},
      {"no swatches without smart typography", false, plain(u"#f00 and #00ff00", {{9, 7}}),
       u"#f00 and #00ff00", kf::Range{9, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The style is read while the strings are built, so it has to be set first.
    style.smartTypography = c.smart;
    // The cell is passed as a header and there are no data rows, so it comes back as rows[0][0].
    const TableCellStrings rows = build(host, {c.cell}, {});
    const RowText& cell = rows[0][0];
    EXPECT_EQ(cell.text(), c.text);
    for (int64_t i = 0; i < cell.length(); ++i) {
      const bool inside = c.coloured && c.coloured->contains(i);
      if (inside) {
        EXPECT_EQ(cell.attributed.attributesAt(i).foregroundColor, replaced) << i;
      } else if (cell.text()[static_cast<size_t>(i)] != colorSwatchCharacter) {
        EXPECT_NE(cell.attributed.attributesAt(i).foregroundColor, replaced) << i;
      }
    }
    if (c.smart) {
      // Offset 4 is the swatch behind "#f00". The second one is at 17: the seven characters of
      // "#00ff00" fill offsets 10 to 16.
      EXPECT_EQ(cell.attributed.attributesAt(4).foregroundColor, (kf::Rgba{.red = 1, .alpha = 1}));
      EXPECT_EQ(cell.attributed.attributesAt(17).foregroundColor,
                (kf::Rgba{.green = 1, .alpha = 1}));
    }
  }
}

TEST_F(DisplayStrings, aCellWhoseFormulaChangedItsTextHasNoReplacementColour) {
  TableBlockRepresentable host = world.table({u"Qty", u"Note"}, {u"3 | ripe {=Qty + 1} plums"});
  // Both tables get the same directive, so the formula is the only thing that can account for a
  // difference in their ranges.
  host.environment.findDirectives = {
      markup::FindDirective{.searchTerm = u"plums", .replacement = u"pears", .lineNumber = 100}};
  // This local name hides the helper plain() for the rest of the test.
  TableBlockRepresentable plain = world.table({u"Qty", u"Note"}, {u"3 | ripe plums"});
  plain.environment.findDirectives = host.environment.findDirectives;
  const ResolvedTable withFormula = host.resolveTable();
  const ResolvedTable withoutFormula = plain.resolveTable();
  ASSERT_EQ(withoutFormula.dataRows.at(0).cells.size(), 2u);
  // Shows first that the replacement does leave a range when there is no formula. Without this,
  // the empty ranges below would prove nothing.
  EXPECT_FALSE(withoutFormula.dataRows[0].cells[1].replacementDisplayRanges.empty());
  ASSERT_EQ(withFormula.dataRows.at(0).cells.size(), 2u);
  // Qty is 3, so the formula gives 4, and the replacement still reaches the text although its
  // colour is given up.
  EXPECT_EQ(withFormula.dataRows[0].cells[1].content.rawText, u"ripe 4 pears");
  EXPECT_TRUE(withFormula.dataRows[0].cells[1].replacementDisplayRanges.empty())
      << "the ranges index the text before the formula was evaluated";
}

TEST_F(DisplayStrings, timersAreKeyedByTheLineOfTheirRow) {
  // A timer in the title as well as in the row, since the header has no data row to take its line
  // from.
  const TableBlockRepresentable host = world.table({u"{: 5m}"}, {u"{: 1m}"});
  const ResolvedTable resolved = host.resolveTable();
  kf::FakeClock clock(kf::Date::fromUnix(1'700'000'000));
  const TimerRenderContext context{.now = kf::Date::fromUnix(1'700'000'000),
                                   .session = editor::NoteSessionState::create(std::nullopt, clock),
                                   .vaultPath = "n.md"};
  // Called directly because build() passes no timer context.
  const TableCellStrings rows =
      makeCellDisplayStrings(host, resolved.headers, resolved.dataRows, style, context,
                             *TableCellMediaSnapshot::empty(), {}, world.services());
  const auto header = rows.at(0).at(0).spansOf<RowSpan::Timer>();
  const auto data = rows.at(1).at(0).spansOf<RowSpan::Timer>();
  ASSERT_EQ(header.size(), 1u);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(header[0].second.info->timerKey.lineNumber, 4) << "the header line";
  EXPECT_EQ(data[0].second.info->timerKey.lineNumber, 5);
  EXPECT_EQ(data[0].second.info->timerKey.vaultPath, "n.md");
}

TEST_F(DisplayStrings, aTimerWithoutANotePathShowsButHasNoKeyToReset) {
  const TableBlockRepresentable host = world.table({u"Time"}, {u"{: 1m}"});
  const ResolvedTable resolved = host.resolveTable();
  kf::FakeClock clock(kf::Date::fromUnix(1'700'000'000));
  const TimerRenderContext context{.now = kf::Date::fromUnix(1'700'000'000),
                                   .session = editor::NoteSessionState::create(std::nullopt, clock),
                                   .vaultPath = ""};
  const TableCellStrings rows =
      makeCellDisplayStrings(host, resolved.headers, resolved.dataRows, style, context,
                             *TableCellMediaSnapshot::empty(), {}, world.services());
  const RowText& cell = rows.at(1).at(0);
  // Looks for the time inside the text instead of comparing it whole, because a timer cell can
  // hold a symbol beside the time.
  EXPECT_NE(kf::toUtf8(cell.text()).find("1:00"), std::string::npos) << kf::toUtf8(cell.text());
  // The span carries the key by which a timer is reset. Without a note path there is no key to
  // give, so the span is left out and only the time shows.
  EXPECT_TRUE(cell.spansOf<RowSpan::Timer>().empty());
}

// What the grid draws of a cell beyond its glyphs, for each kind of content a cell may hold.
TEST_F(DisplayStrings, theGridDrawsTimerAndFileSymbolsAndLeavesPicturesToItsOwnBoxes) {
  const TableBlockRepresentable host =
      world.table({u"Step", u"Doc", u"Pic"}, {u"{: 5m} | {@ report.pdf} | {@ photo.png}"});
  const ResolvedTable resolved = host.resolveTable();
  kf::FakeClock clock(kf::Date::fromUnix(1'700'000'000));
  const TimerRenderContext timers{.now = kf::Date::fromUnix(1'700'000'000),
                                  .session = editor::NoteSessionState::create(std::nullopt, clock),
                                  .vaultPath = "n.md"};
  // Written by hand so that no file has to exist. Each reference is looked up by the content of
  // its embed, and the signature has to be present for pictures to appear.
  const TableCellMediaSnapshot snapshot{
      .cacheSignature = TableMediaCacheSignature{},
      .references = {{"report.pdf",
                      {.content = "report.pdf",
                       .resolvedURL = "file:///v/report.pdf",
                       .kind = TableCellMediaSnapshot::Icon{}}},
                     {"photo.png",
                      {.content = "photo.png",
                       .resolvedURL = "file:///v/photo.png",
                       .kind = TableCellMediaSnapshot::Image{
                           .identity = {.resolvedPath = "/v/kestrow-none/photo.png"}}}}}};
  const TableCellStrings rows = makeCellDisplayStrings(
      host, resolved.headers, resolved.dataRows, style, timers, snapshot, {}, world.services());
  const kf::Rgba link = drawn(host.environment.theme.linkColor);
  // The symbols column is the number of marks expected: one for a timer or a file, none for a
  // picture.
  const struct {
    const char* cell;
    size_t column;
    size_t symbols;
  } cases[] = {{"timer", 0, 1}, {"file", 1, 1}, {"picture", 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const RowText& cell = rows.at(1).at(c.column);
    const RowMarks marks = rowMarks(cell, link);
    ASSERT_EQ(marks.attachments.size(), c.symbols) << kf::toUtf8(cell.text());
    EXPECT_TRUE(marks.underlines.empty());
    // A picture has no mark to look at, and reading attachments[0] below needs at least one.
    if (c.symbols == 0) continue;
    EXPECT_EQ(marks.attachments[0].location, 0);
    const auto* symbol = std::get_if<SymbolAttachment>(&marks.attachments[0].attachment);
    ASSERT_NE(symbol, nullptr);
    EXPECT_FALSE(symbol->symbolName.empty());
    // The symbol takes the colour of the text it goes with, read here from the last character
    // because the symbol itself stands at offset 0.
    EXPECT_EQ(symbol->color, cell.attributed.attributesAt(cell.length() - 1).foregroundColor);
  }
  // The picture is the grid's own box, not a mark.
  const auto boxes = rows.at(1).at(2).spansOf<RowSpan::AttachmentAt>();
  ASSERT_EQ(boxes.size(), 1u);
  // The picture comes as a table attachment in its own span, which is where the grid finds the box
  // to draw.
  EXPECT_TRUE(std::holds_alternative<TableCellMediaAttachment>(boxes[0].second.attachment));
}

TEST(TableNoteLinkContext, onlyATableThatMayLinkShownForANoteWithAResolverHasOne) {
  resolution::testing::FakeNoteLinkIndex index;
  resolution::testing::FakeNoteLinkIndex other;
  index.setNotes({});
  const auto node = [](kf::Text text) {
    return rendered::test::makeItem(markup::ItemType::table, std::move(text));
  };
  const std::vector<ItemNodePtr> linking{node(u"A | B"), node(u"x | [[Other]]")};
  // Single brackets are no note link, so this table can only get a context from a title or a
  // replacement.
  const std::vector<ItemNodePtr> plainNodes{node(u"A | B"), node(u"x | [Other]")};
  // The term "x" is in the plain table's cell, so replacing it would write a link there.
  const markup::FindDirective replacing{.searchTerm = u"x", .replacement = u"[[Other]]"};
  // Titles are passed apart from the nodes, so the case with a link in a title has it in columns
  // while the nodes still say "A | B".
  const struct {
    const char* name;
    const std::vector<ItemNodePtr>* nodes;
    std::vector<kf::Text> columns;
    std::vector<markup::FindDirective> directives;
    std::optional<kf::Text> path;
    resolution::NoteLinkResolving* resolver;
    bool hasContext;
  } cases[] = {
      {"a link in a cell", &linking, {u"A", u"B"}, {}, u"Trips", &index, true},
      {"a link in a title", &plainNodes, {u"[[A]]", u"B"}, {}, u"Trips", &index, true},
      {"a link a replacement brings",
       &plainNodes,
       {u"A", u"B"},
       {replacing},
       u"Trips",
       &index,
       true},
      {"no link anywhere", &plainNodes, {u"A", u"B"}, {}, u"Trips", &index, false},
      {"no note path", &linking, {u"A", u"B"}, {}, std::nullopt, &index, false},
      {"no resolver", &linking, {u"A", u"B"}, {}, u"Trips", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto context =
        tableNoteLinkResolution(*c.nodes, c.columns, c.directives, c.path, c.resolver);
    ASSERT_EQ(context.has_value(), c.hasContext);
    // Where no context was expected there is nothing more to compare. Past this point the case has
    // a path, so reading it below is valid.
    if (!context) continue;
    EXPECT_EQ(context->resolver, c.resolver);
    EXPECT_EQ(context->signature.note, *c.path);
    EXPECT_EQ(context->signature.generation, index.generation());
  }
  // The signature follows the resolver's generation and tells resolvers apart.
  const auto before = tableNoteLinkResolution(linking, {u"A", u"B"}, {}, u"Trips", &index);
  // Changing the notes moves the index to another generation, so a table resolved before this is
  // no longer taken as current.
  index.setNotes({{.path = u"Other", .title = u"Other"}});
  const auto after = tableNoteLinkResolution(linking, {u"A", u"B"}, {}, u"Trips", &index);
  const auto elsewhere = tableNoteLinkResolution(linking, {u"A", u"B"}, {}, u"Trips", &other);
  ASSERT_TRUE(before && after && elsewhere);
  EXPECT_NE(before->signature, after->signature);
  // The same index keeps its identity across generations, while another index differs even for the
  // same note and table.
  EXPECT_EQ(before->signature.resolverIdentity, after->signature.resolverIdentity);
  EXPECT_NE(after->signature.resolverIdentity, elsewhere->signature.resolverIdentity);
}

TEST_F(DisplayStrings, noteLinksInCellsOpenTheirNoteOrOfferToCreateIt) {
  // The index knows Other but not Packing, so the two rows show a link that opens and one that can
  // only be created.
  resolution::testing::FakeNoteLinkIndex index(
      std::vector<resolution::testing::FakeNoteLinkIndex::Note>{
          {.path = u"Other", .title = u"Other"}});
  TableBlockRepresentable host =
      world.table({u"Place", u"Notes"}, {u"Lisbon | [[Other]]", u"Porto | [[Packing]]"});
  const kf::Rgba link = drawn(host.environment.theme.linkColor);
  const kf::Rgba secondary = drawn(host.environment.theme.secondary);

  // Without a context every link is left as written: no address, nothing to create.
  const ResolvedTable unresolved = host.resolveTable();
  const TableCellStrings plainRows = build(host, unresolved.headers, unresolved.dataRows);
  EXPECT_FALSE(plainRows.at(1).at(1).linkAt(0));
  EXPECT_TRUE(plainRows.at(2).at(1).spansOf<RowSpan::CreateLink>().empty());

  // Set before the table is resolved again: links are settled during resolution, and the cells
  // resolved above would stay without addresses.
  host.noteLinkResolution = tableNoteLinkResolution(host.nodes, host.columns, {}, u"Trips", &index);
  ASSERT_TRUE(host.noteLinkResolution);
  const ResolvedTable resolved = host.resolveTable();
  const TableCellStrings rows = build(host, resolved.headers, resolved.dataRows);

  const RowText& existing = rows.at(1).at(1);
  EXPECT_EQ(existing.text(), u"Other");
  const auto address = existing.linkAt(0);
  ASSERT_TRUE(address);
  // The link opens through the app's own scheme, not as a file or web address.
  EXPECT_TRUE(kf::toUtf8(address->second).starts_with("kestrow:")) << kf::toUtf8(address->second);
  EXPECT_EQ(existing.attributed.attributesAt(0).foregroundColor, link);
  // The underline spans the five characters of "Other", without the brackets, in the link colour.
  EXPECT_EQ(rowMarks(existing, link).underlines,
            (std::vector<RowMarks::Underline>{
                {.range = {0, 5}, .style = UnderlineStyle::single, .color = link}}));

  const RowText& missing = rows.at(2).at(1);
  EXPECT_EQ(missing.text(), u"Packing");
  // A missing note must have no address, or a click would try to open it instead of offering to
  // create it.
  EXPECT_FALSE(missing.linkAt(0));
  const auto create = missing.spansOf<RowSpan::CreateLink>();
  ASSERT_EQ(create.size(), 1u);
  EXPECT_EQ(create[0].second.target, u"Packing");
  // Dotted and in the secondary colour, over the seven characters of "Packing", so that it can be
  // told from a link that opens.
  EXPECT_EQ(rowMarks(missing, link).underlines,
            (std::vector<RowMarks::Underline>{
                {.range = {0, 7}, .style = UnderlineStyle::dotted, .color = secondary}}));
}

TEST_F(DisplayStrings, aFailedFormulaShowsErrCarryingItsSentence) {
  // The table has a column Qty but none called Nope, so the formula can't be evaluated.
  const TableBlockRepresentable host = world.table({u"Qty", u"Total"}, {u"2 | {=Qty * Nope}"});
  const ResolvedTable resolved = host.resolveTable();
  ASSERT_EQ(resolved.dataRows.size(), 1u);
  ASSERT_EQ(resolved.dataRows[0].cells.size(), 2u);
  // A reference into the resolved table, which has to stay alive until the sentence is compared
  // below.
  const auto& errors = resolved.dataRows[0].cells[1].formulaErrors;
  ASSERT_EQ(errors.size(), 1u);
  const TableCellStrings rows = build(host, resolved.headers, resolved.dataRows);
  const RowText& cell = rows[1][1];
  EXPECT_EQ(cell.text(), u"err");
  const auto marks = cell.spansOf<RowSpan::FormulaError>();
  ASSERT_EQ(marks.size(), 1u);
  // The cell has room only for "err"; the span carries the full sentence from resolution
  // unchanged.
  EXPECT_EQ(marks[0].second.sentence, errors[0].sentence);
  EXPECT_EQ(cell.attributed.attributesAt(0).foregroundColor,
            drawn(host.environment.theme.completionFailure));
}

TEST_F(DisplayStrings, aMediaOnlyCellIsItsPictureAloneAndOnlyASignedSnapshotGivesPictures) {
  const TableBlockRepresentable host = world.table({u"Pic"}, {u" {@ photo.png} "});
  const ResolvedTable resolved = host.resolveTable();
  ASSERT_EQ(resolved.dataRows.size(), 1u);
  ASSERT_EQ(resolved.dataRows[0].cells.size(), 1u);
  // The spaces around the embed must not count as text of their own, or the cell would no longer
  // hold a picture alone.
  ASSERT_EQ(resolved.dataRows[0].cells[0].content.segmentView().size(), 1u)
      << kf::toUtf8(resolved.dataRows[0].cells[0].content.rawText);
  TableCellMediaSnapshot snapshot{
      .cacheSignature = TableMediaCacheSignature{},
      .references = {{"photo.png",
                      {.content = "photo.png",
                       .resolvedURL = "file:///v/photo.png",
                       .kind = TableCellMediaSnapshot::Image{
                           .identity = {.resolvedPath = "/v/kestrow-none/photo.png"}}}}}};
  // The last argument gives the one column a width of 200.
  const TableCellStrings rows = build(host, resolved.headers, resolved.dataRows, snapshot, {200});
  const RowText& cell = rows[1][0];
  // The object replacement character is a single placeholder that the picture's box hangs on, and
  // no surrounding space is left beside it.
  EXPECT_EQ(cell.text(), u"\uFFFC");
  ASSERT_EQ(cell.spansOf<RowSpan::TableMediaReference>().size(), 1u);
  // No known size: the inline box of four data lines.
  const auto boxes = cell.spansOf<RowSpan::AttachmentAt>();
  ASSERT_EQ(boxes.size(), 1u);
  const auto& box = std::get<TableCellMediaAttachment>(boxes[0].second.attachment);
  // Four lines of 17 each make 68.
  EXPECT_EQ(box.fixedBounds.height, 68);

  // The references stay in place and only the signature goes, so the missing picture below can
  // have no other cause.
  snapshot.cacheSignature.reset();
  const TableCellStrings unsigned_ = build(host, resolved.headers, resolved.dataRows, snapshot);
  EXPECT_TRUE(unsigned_[1][0].spansOf<RowSpan::TableMediaReference>().empty());
}

}  // namespace
}  // namespace kestrow::rendered::tables
