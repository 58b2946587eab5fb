/*
 * Tests what the pointer does to a table grid: finding the cell and span under a point, then
 * copying, opening, resetting or requesting something. The free functions are tested on bare
 * geometry and strings, while the click tests go through mouseDown and the menu actions of a real
 * grid model. Their fixture installs recorders for the pasteboard, the URL opener and the
 * navigation handler, which are shared by the whole process and must be removed after each test.
 * The grid returns a span chosen by the test, so clicks need no text layout.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/rows/RowServices.h"
#include "app/rendered/settings/ExternalURL.h"
#include "app/rendered/tables/TableBlockGridModel.h"
#include "app/rendered/tables/TableGridPointer.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered::tables {
namespace {

using TimerKey = editor::NoteSessionState::TimerKey;
using Span = TableCellInteractiveSpan;

class RecordingPasteboard final : public Pasteboard {
 public:
  struct Write {
    std::string text;
    // Tells the two kinds of write apart: cell, row and table copies carry the grid's format,
    // while a Ctrl-click on a link or timer writes plain text.
    std::optional<CopyFormat> format;  // none: plain text only
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes;
  void writePlainText(std::string text) override { writes.push_back({std::move(text), {}}); }
  void writeCopy(std::string text, CopyFormat format) override {
    writes.push_back({std::move(text), format});
  }
};

class RecordingOpener final : public ExternalURLOpener {
 public:
  std::vector<std::string> opened;
  std::vector<std::string> revealed;
  void openURI(const std::string& uri) override { opened.push_back(uri); }
  void revealFile(const std::string& fileURI) override { revealed.push_back(fileURI); }
};

struct Flash {
  Rect rect;
  double radius = 0;
  CopyFlashExtent extent = CopyFlashExtent::fixedFrame;
  bool operator==(const Flash&) const = default;
};

// A grid whose span lookup answers what the test puts under a point.
class SpanGrid final : public TableBlockGridModel {
 public:
  std::vector<Flash> flashes;
  // Returned for a point over any cell, whatever cell the span itself names. Empty means that a
  // click is treated as a click on the cell.
  std::optional<Span> span;
  int cellRedraws = 0;

  void setNeedsDisplay(Rect) override { ++cellRedraws; }
  void setNeedsDisplayAll() override {}
  bool addFindReplaceFade(double) override { return false; }
  void flashCopy(Rect rect, double radius, CopyFlashExtent extent) override {
    flashes.push_back({rect, radius, extent});
  }
  [[nodiscard]] double currentWidth() const override { return 240; }
  [[nodiscard]] std::optional<Span> interactiveSpan(double x, double y) const override {
    // The real hit test still runs first, so a point outside the cells finds no span even when the
    // test has set one.
    return cellCoordinate(x, y) ? span : std::nullopt;
  }
};

RowText plainCell(std::u16string_view text) {
  RowText cell;
  cell.append(text, {});
  return cell;
}

// Header "Item | Price | Note" and two rows, the second short a cell.
std::shared_ptr<const TableCellStrings> sampleCells() {
  // The two irregular rows matter to the tests: row 1 has an empty cell in the middle, which still
  // counts as a cell, and row 2 has no third cell, so a point there hits nothing.
  return std::make_shared<const TableCellStrings>(TableCellStrings{
      {plainCell(u"Item"), plainCell(u"Price"), plainCell(u"Note")},
      {plainCell(u"a"), plainCell(u""), plainCell(u"c")},
      {plainCell(u"b"), plainCell(u"2")}});
}

// Three columns of 60 with padding 10 (right edges 80, 160, 240), rows 20 high with gaps.
TableGeometry sampleGeometry() {
  // The snapped width is 10 more than the columns need (3 * 80 = 240). This leaves a strip from
  // 240 to 250 that is inside the table but in no cell, and the tests use x = 245 for it.
  return {.snappedWidth = 250,
          .columnWidths = {60, 60, 60},
          .rowHeights = {20, 20, 20},
          .rowYOrigins = {0, 21.5, 42.5},
          .totalHeight = 62.5};
}

class TableGridClicks : public ::testing::Test {
 protected:
  RecordingPasteboard pasteboard;
  RecordingOpener opener;
  std::vector<InAppLinkAction> requests;
  std::vector<TimerKey> resets;
  // Time for the link flashes moves only when a test advances this clock. It is declared before
  // the grid and therefore destroyed after it.
  kf::FakeMainLoopClock loopClock;
  SpanGrid grid;

  void SetUp() override {
    // These setters keep pointers to fixture members, and the handler below captures the fixture,
    // so TearDown has to clear all three before the members go away. Otherwise a later test could
    // reach a destroyed recorder.
    setGeneralPasteboard(&pasteboard);
    setExternalURLOpener(&opener);
    setInAppNavigationHandler(
        [this](const InAppLinkAction& request) { requests.push_back(request); });
    grid.applyBuild(sampleGeometry(), sampleCells(), TableStyle{.cellPaddingH = 10}, {});
    grid.cellCopyFormat = CopyFormat::html;
    grid.onResetTimer = [this](const TimerKey& key) { resets.push_back(key); };
    // Files below /vault count as inside the scope. A media file elsewhere is revealed in its
    // folder and not opened.
    grid.openingScope = {.roots = {"/vault"}};
  }
  void TearDown() override {
    setGeneralPasteboard(nullptr);
    setExternalURLOpener(nullptr);
    setInAppNavigationHandler({});
  }
};

TEST(TableGridPointer, pointsFindTheirCellByEdgesAndGaps) {
  const TableGeometry geometry = sampleGeometry();
  const TableStyle style{.cellPaddingH = 10};
  const TableCellStrings cells = *sampleCells();
  struct Case {
    const char* name;
    double x;
    double y;
    std::optional<TableCellCoordinate> cell;
  };
  // A row or column starts at its own edge and ends just before the next: y = 20 is already row 1,
  // 41.5 is the end of row 1 (21.5 + 20) and goes to row 2, and x = 80 is column 1. Only the space
  // after the last row or column belongs to nothing.
  const std::vector<Case> cases = {
      {"inside the header", 5, 5, TableCellCoordinate{0, 0}},
      {"on the header's bottom edge", 5, 20, TableCellCoordinate{1, 0}},
      {"in a data-row gap", 5, 41.5, TableCellCoordinate{2, 0}},
      {"on a column boundary", 80, 5, TableCellCoordinate{0, 1}},
      {"right of the last column", 245, 5, std::nullopt},
      {"at the snapped width", 250, 5, std::nullopt},
      {"a short row's missing cell", 200, 50, std::nullopt},
      {"below the table", 5, 62.5, std::nullopt},
      {"left of the table", -1, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cellCoordinate(geometry, style, cells, c.x, c.y), c.cell);
  }
  EXPECT_FALSE(rowIndex({}, {}, 0).has_value());
  EXPECT_FALSE(columnIndex({}, 10, 0).has_value());
}

TEST(TableGridPointer, formulaErrorsAreLabelledPerCellDroppingOnlyConsecutiveRepeats) {
  // Gives each sentence its own one-character span in a text of four characters, so a cell can
  // hold up to four errors.
  auto withErrors = [](std::vector<std::u16string> sentences) {
    RowText cell = plainCell(u"!!!!");
    for (size_t i = 0; i < sentences.size(); ++i) {
      cell.addSpan({static_cast<int64_t>(i), 1}, RowSpan::FormulaError{sentences[i]});
    }
    return cell;
  };
  TableCellStrings cells(3, std::vector<RowText>(4, plainCell(u"x")));
  // Only neighbours are compared: x, x, y, x loses the second x but keeps the last one. In the
  // other cell the empty sentence adds neither text nor a trailing space, and cells without errors
  // get no entry at all.
  cells[1][3] = withErrors({u"x", u"x", u"y", u"x"});
  cells[2][0] = withErrors({u"Bad", u""});
  const auto labels = formulaErrorLabels(cells);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels.at({1, 3}), "x y x");
  EXPECT_EQ(labels.at({2, 0}), "Bad");
}

TEST(TableGridPointer, rowsAreCopiedAsTheirCellsJoinedByBars) {
  const TableCellStrings cells = *sampleCells();
  EXPECT_EQ(rowCopyText(cells, 0), "Item | Price | Note");
  // An empty cell keeps its place between two bars, so the columns of a pasted row still line up.
  EXPECT_EQ(rowCopyText(cells, 1), "a |  | c");
  // Row 3 is one past the end and row -1 is before the start; both give an empty text instead of
  // failing.
  EXPECT_EQ(rowCopyText(cells, 3), "");
  EXPECT_EQ(rowCopyText(cells, -1), "");
  EXPECT_EQ(rowCopyText({{plainCell(u"one")}}, 0), "one");
}

TEST(TableGridPointer, spansAreFoundInTimerMediaLinkCreateOrder) {
  // The text is 16 characters long: "go " at 0 to 3, the link at 3 to 7, the timer "5:00" at 8 to
  // 12 and "New" at 13 to 16. Each range excludes its end, so index 16 finds nothing.
  RowText text;
  text.append(u"go ", {});
  text.append(u"site", {.link = kf::Text(u"https://example.com")});  // 3..7
  text.append(u" 5:00 New", {});                                   // 7..16
  text.addSpan({8, 4}, RowSpan::Timer{std::make_shared<const InlineTimerInfo>(
                           InlineTimerInfo{TimerKey{"n.md", 1, "5m"}, "{: 5m}"})});
  text.addSpan({13, 3}, RowSpan::CreateLink{u"New"});
  const Rect box{1, 2, 3, 4};
  // Stand in for text layout: one returns the same box for each range it is asked about, the other
  // never has a box.
  const TableRangeRect boxes = [&](kf::Range) { return std::optional<Rect>(box); };
  const TableRangeRect none = [](kf::Range) { return std::optional<Rect>(); };
  const TableCellCoordinate cell{1, 2};

  EXPECT_TRUE(cellHasInteractiveAttributes(text));
  EXPECT_FALSE(cellHasInteractiveAttributes(plainCell(u"plain")));
  EXPECT_FALSE(cellHasInteractiveAttributes(RowText{}));

  EXPECT_FALSE(interactiveSpanAt(text, cell, 0, boxes).has_value());
  // Found although no box is available: a link is reported by its cell and character range,
  // because its flash is a tint in the text. The timer at index 9 carries a rectangle and is not
  // found without one.
  const auto link = interactiveSpanAt(text, cell, 5, none);
  ASSERT_TRUE(link && std::holds_alternative<Span::Link>(link->value));
  EXPECT_EQ(std::get<Span::Link>(link->value).url, "https://example.com");
  EXPECT_EQ(std::get<Span::Link>(link->value).range, (kf::Range{3, 4}));
  EXPECT_EQ(std::get<Span::Link>(link->value).cell, cell);
  const auto timer = interactiveSpanAt(text, cell, 9, boxes);
  ASSERT_TRUE(timer && std::holds_alternative<Span::Timer>(timer->value));
  EXPECT_EQ(std::get<Span::Timer>(timer->value).rect, box);
  EXPECT_FALSE(interactiveSpanAt(text, cell, 9, none).has_value()) << "a timer needs a box";
  const auto create = interactiveSpanAt(text, cell, 14, boxes);
  ASSERT_TRUE(create && std::holds_alternative<Span::CreateLink>(create->value));
  EXPECT_EQ(std::get<Span::CreateLink>(create->value).target, u"New");
  EXPECT_FALSE(interactiveSpanAt(text, cell, 16, boxes).has_value());
}

TEST_F(TableGridClicks, aCellClickCopiesTheCellAndAHeaderClickTheTable) {
  // The point (5, 25) is column 0 of row 1, since that row starts at 21.5. The flash covers the
  // whole cell with its padding, 60 + 20 = 80 wide, and has square corners.
  EXPECT_TRUE(grid.mouseDown(5, 25, false));
  EXPECT_EQ(pasteboard.writes, (std::vector<RecordingPasteboard::Write>{{"a", CopyFormat::html}}));
  EXPECT_EQ(grid.flashes, (std::vector<Flash>{{{0, 21.5, 80, 20}, 0}}));

  // Without table text a header click copies that cell.
  EXPECT_TRUE(grid.mouseDown(90, 5, false));
  EXPECT_EQ(pasteboard.writes.back().text, "Price");

  // With a provider the same header click copies the table. The flash then covers the snapped
  // width of 250, including the strip after the last column, with a radius of 6.
  grid.tableCopyContentProvider = [] { return kf::Text(u"whole table"); };
  EXPECT_TRUE(grid.mouseDown(90, 5, false));
  EXPECT_EQ(pasteboard.writes.back(), (RecordingPasteboard::Write{"whole table", CopyFormat::html}));
  EXPECT_EQ(grid.flashes.back(),
            (Flash{{0, 0, 250, 62.5}, 6, CopyFlashExtent::wholeTable}));

  // Outside every cell nothing happens and the press is not the grid's.
  const size_t writes = pasteboard.writes.size();
  EXPECT_FALSE(grid.mouseDown(245, 5, false));
  EXPECT_FALSE(grid.mouseDown(200, 50, false));
  EXPECT_EQ(pasteboard.writes.size(), writes);
}

TEST_F(TableGridClicks, linksOpenByTheirSchemeOrCopyWithCtrl) {
  struct Case {
    const char* url;
    std::vector<std::string> opened;
    size_t requests;
  };
  // A web link goes to the opener and the app's own scheme to the navigation handler. The other
  // two schemes reach neither, but the press still returns true, so it does not fall through to a
  // cell copy.
  const std::vector<Case> cases = {
      {"https://example.com/a", {"https://example.com/a"}, 0},
      {"ftp://example.com/a", {}, 0},
      {"javascript:alert(1)", {}, 0},
      {"kestrow://open?name=Other", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    opener.opened.clear();
    requests.clear();
    grid.span = Span{Span::Link{c.url, {1, 0}, {0, 1}}};
    EXPECT_TRUE(grid.mouseDown(5, 25, false));
    EXPECT_EQ(opener.opened, c.opened);
    EXPECT_EQ(requests.size(), c.requests);
  }
  EXPECT_TRUE(pasteboard.writes.empty()) << "an opened link copies nothing";

  grid.span = Span{Span::Link{"https://example.com/a", {1, 0}, {0, 1}}};
  opener.opened.clear();
  // The third argument is the Ctrl state. With it the address is copied as plain text and the link
  // is not opened.
  EXPECT_TRUE(grid.mouseDown(5, 25, true));
  EXPECT_EQ(pasteboard.writes,
            (std::vector<RecordingPasteboard::Write>{{"https://example.com/a", std::nullopt}}));
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_EQ(grid.linkFlashes(), (std::vector<TableLinkFlash>{{{1, 0}, {0, 1}}}));
  EXPECT_TRUE(grid.flashes.empty()) << "a link flashes inside its cell, not as an overlay";
}

// The second flash starts at 0.3. At 0.45 the first is 0.45 old and over while the second is only
// 0.15 old; at 0.75 the second has reached 0.45 and is over too. The end of a replaced flash must
// not clear the newer one, or the tint would vanish early.
TEST_F(TableGridClicks, aSecondLinkFlashTakesOverAndTheFirstEndChangesNothing) {
  grid.flashLink(1, 0, {0, 1});
  loopClock.advance(0.3);
  grid.flashLink(1, 0, {0, 1});
  loopClock.advance(0.15);
  EXPECT_EQ(grid.linkFlashes().size(), 1u) << "the first end leaves the second's tint";
  loopClock.advance(0.3);
  EXPECT_TRUE(grid.linkFlashes().empty());
  EXPECT_EQ(grid.cells()[1][0], plainCell(u"a")) << "the cell's string is never edited";

  // Unusable ranges and cells are skipped.
  grid.flashLink(1, 0, {0, 5});
  // An empty range has nothing to tint, and the range before it runs past the single character in
  // that cell.
  grid.flashLink(1, 0, {0, 0});
  // Row 2 has only two cells, so this coordinate names no cell although the geometry has a third
  // column.
  grid.flashLink(2, 2, {0, 1});
  EXPECT_TRUE(grid.linkFlashes().empty());

  // A new build drops a flash still showing.
  grid.flashLink(1, 0, {0, 1});
  // Ranges refer to the strings of the build they were set on, so they are dropped even when the
  // new strings are equal.
  grid.applyBuild(sampleGeometry(), sampleCells(), TableStyle{.cellPaddingH = 10}, {});
  EXPECT_TRUE(grid.linkFlashes().empty());
}

TEST_F(TableGridClicks, timersMediaAndCreateLinksActOrCopy) {
  const auto timer = std::make_shared<const InlineTimerInfo>(
      InlineTimerInfo{TimerKey{"n.md", 2, "5m"}, "{: 5m}"});
  grid.span = Span{Span::Timer{timer, {0, 1}, {10, 20, 30, 12}}};
  // A plain click restarts the timer and copies nothing. With Ctrl the timer's source text is
  // copied and the timer's own rectangle flashes, not the cell's; the reset count of 1 below shows
  // that the timer was left running.
  grid.mouseDown(5, 25, false);
  EXPECT_EQ(resets, (std::vector<TimerKey>{timer->timerKey}));
  grid.mouseDown(5, 25, true);
  EXPECT_EQ(pasteboard.writes.back(), (RecordingPasteboard::Write{"{: 5m}", std::nullopt}));
  EXPECT_EQ(grid.flashes.back(), (Flash{{10, 20, 30, 12}, 6}));
  EXPECT_EQ(resets.size(), 1u);

  const auto inside = std::make_shared<const InlineMediaInfo>(
      InlineMediaInfo{.content = "photo.png", .resolvedURL = "file:///elsewhere/run.sh"});
  grid.span = Span{Span::Media{inside, {0, 1}, {1, 1, 5, 5}}};
  grid.mouseDown(5, 25, false);
  EXPECT_TRUE(opener.opened.empty()) << "a file outside the scope is only shown";
  EXPECT_EQ(opener.revealed, (std::vector<std::string>{"file:///elsewhere/run.sh"}));
  // Media without a resolved URL has nothing to open or reveal, so the click leaves both lists as
  // they were.
  const auto unresolved =
      std::make_shared<const InlineMediaInfo>(InlineMediaInfo{.content = "gone.png"});
  grid.span = Span{Span::Media{unresolved, {0, 1}, {1, 1, 5, 5}}};
  grid.mouseDown(5, 25, false);
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_EQ(opener.revealed.size(), 1u);

  // Ctrl makes no difference for a create link: there is no address to copy, so both clicks ask
  // for the note.
  for (const bool command : {false, true}) {
    grid.span = Span{Span::CreateLink{u"New note", {0, 1}, {1, 1, 5, 5}}};
    grid.mouseDown(5, 25, command);
  }
  EXPECT_EQ(requests, (std::vector<InAppLinkAction>{{InAppLinkAction::CreateNote{"New note"}},
                                                    {InAppLinkAction::CreateNote{"New note"}}}));
}

TEST_F(TableGridClicks, theContextMenuCopiesTheCellRowOrTableUnderIt) {
  EXPECT_FALSE(grid.contextMenuAt(245, 5));
  EXPECT_FALSE(grid.pendingMenuPoint().has_value());
  // The copy actions work on the point stored by contextMenuAt. No point was stored, so they
  // return without writing.
  grid.copyCellMenuAction();
  grid.copyRowMenuAction();
  EXPECT_TRUE(pasteboard.writes.empty()) << "no menu was opened over a cell";

  // The menu acts on row 1, column 1, whose cell is empty. The row copy takes the text of the
  // whole row, and its flash spans the full 250 and not just the columns' 240.
  ASSERT_TRUE(grid.contextMenuAt(90, 25));
  grid.copyRowMenuAction();
  EXPECT_EQ(pasteboard.writes.back(), (RecordingPasteboard::Write{"a |  | c", CopyFormat::html}));
  EXPECT_EQ(grid.flashes.back(), (Flash{{0, 21.5, 250, 20}, 0}));

  // A right-click outside leaves the point of the last menu over a cell.
  EXPECT_FALSE(grid.contextMenuAt(245, 50));
  EXPECT_EQ(grid.pendingMenuPoint(), (TablePoint{90, 25}));

  ASSERT_TRUE(grid.contextMenuAt(5, 5));
  // Set before the cell copy to show the contrast with a left click, where a provider turns a
  // header click into a table copy.
  grid.tableCopyContentProvider = [] { return kf::Text(u"whole"); };
  grid.copyCellMenuAction();
  EXPECT_EQ(pasteboard.writes.back().text, "Item") << "the menu copies a header cell as a cell";
  grid.copyRowMenuAction();
  EXPECT_EQ(pasteboard.writes.back().text, "Item | Price | Note");
  grid.copyTableMenuAction();
  EXPECT_EQ(pasteboard.writes.back().text, "whole");

  grid.tableCopyContentProvider = nullptr;
  const size_t writes = pasteboard.writes.size();
  const size_t flashes = grid.flashes.size();
  // Without a provider the table action does nothing at all. It does not fall back to the cell as
  // a header click does, and it must not flash either, since a flash would signal a copy that
  // never happened.
  grid.copyTableMenuAction();
  EXPECT_EQ(pasteboard.writes.size(), writes);
  EXPECT_EQ(grid.flashes.size(), flashes);
}

TEST_F(TableGridClicks, mediaCaptionsAndToolTipsComeFromTheCellUnderThePointer) {
  const auto photo = std::make_shared<const InlineMediaInfo>(
      InlineMediaInfo{.content = "trip/photo.png", .resolvedURL = "file:///vault/trip/photo.png"});
  grid.span = Span{Span::Media{photo, {0, 1}, {1, 22, 5, 5}}};
  const auto caption = grid.mediaCaptionAt(5, 25);
  ASSERT_TRUE(caption.has_value());
  // The caption drops the folder and the extension from trip/photo.png. Its key joins the cell
  // under the pointer, (1, 0), with the span's character range, so the same picture in two cells
  // has two keys.
  EXPECT_EQ(caption->text, "photo");
  EXPECT_EQ(caption->key, (MediaHoverKey{{1, 0}, {0, 1}}));
  EXPECT_EQ(caption->fontSize, 1.0) << "a tiny font still gives a 1-point caption";
  EXPECT_FALSE(grid.mediaCaptionAt(245, 5).has_value());
  grid.span.reset();
  EXPECT_FALSE(grid.mediaCaptionAt(5, 25).has_value());

  RowText error = plainCell(u"!");
  error.addSpan({0, 1}, RowSpan::FormulaError{u"Unknown column"});
  // sampleCells() returns shared constant strings, so the test edits its own copy before applying
  // it.
  auto cells = std::make_shared<TableCellStrings>(*sampleCells());
  (*cells)[2][1] = error;
  grid.applyBuild(sampleGeometry(), cells, TableStyle{.cellPaddingH = 10}, {});
  // The point (100, 50) lies in column 1 (80 to 160) of row 2 (from 42.5). The tooltip's rectangle
  // is that whole cell, so it does not depend on where in the cell the pointer rests.
  EXPECT_EQ(grid.toolTipAt(100, 50),
            (TableCellToolTip{"Unknown column", {80, 42.5, 80, 20}}));
  EXPECT_FALSE(grid.toolTipAt(5, 50).has_value());
}

TEST_F(TableGridClicks, eachFormulaErrorIsReadAtItsCellInRowThenColumnOrder) {
  // Builds a cell whose full text, three characters, is marked with one error.
  auto failing = [](std::u16string_view sentence) {
    RowText cell = plainCell(u"err");
    cell.addSpan({0, 3}, RowSpan::FormulaError{kf::Text(sentence)});
    return cell;
  };
  auto cells = std::make_shared<TableCellStrings>(*sampleCells());
  (*cells)[2][1] = failing(u"Division by zero");
  (*cells)[1][2] = failing(u"Unknown column");
  // A fourth cell lies outside the three columns the geometry has.
  (*cells)[1].push_back(failing(u"Outside"));
  grid.applyBuild(sampleGeometry(), cells, TableStyle{.cellPaddingH = 10}, {});
  // Row 2 was filled before row 1, yet row 1 comes first, so the order follows the position in the
  // table. Column 2 starts at 2 * 80 = 160. The extra fourth cell has no column width to give it a
  // frame and is left out.
  EXPECT_EQ(grid.formulaErrorElements(),
            (std::vector<TableFormulaErrorElement>{
                {.cell = {1, 2}, .label = "Unknown column", .frame = {160, 21.5, 80, 20}},
                {.cell = {2, 1}, .label = "Division by zero", .frame = {80, 42.5, 80, 20}}}));

  // The elements follow the current build: strings without errors must clear those of the build
  // before, or a screen reader could be sent to errors that are gone.
  grid.applyBuild(sampleGeometry(), sampleCells(), TableStyle{.cellPaddingH = 10}, {});
  EXPECT_TRUE(grid.formulaErrorElements().empty()) << "a build without errors reads none";
}

}  // namespace
}  // namespace kestrow::rendered::tables
