#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../RenderedTestItems.h"
#include "app/rendered/scroll/SubtreeScrolling.h"
#include "core/document/ItemNode.h"
#include "core/markup/ItemType.h"
#include "tests/app/rendered/scroll/ScrollFixture.h"

namespace kestrow::rendered {
namespace {

using test::FakePane;
using test::ScrollFixture;

using test::lineHeight;

// A note of 1000 lines of one line height each, shown 600 points high from 3000 on; the list
// knows every line's position.
struct FollowFixture : ScrollFixture {
  FollowFixture() {
    installPane(std::vector<double>(1000, lineHeight), 600, 3000);
    layoutLine = [this](int64_t line) -> std::optional<double> { return host->pane->top(line); };
  }

  void follow(int64_t line) {
    spawn([scrolling = scrolling, line]() -> kf::Task<void> {
      co_await scrolling.followEditorLine(line);
    });
    kf::FakeMainLoopClock::settle();
  }

  [[nodiscard]] double targetFor(double y) const {
    return *motion.followTargetOffset(y, 15, 0.25, 0);
  }
};

TEST(EditorFollow, aLineNearTheViewportStaysWhereItIsAndOtherLinesAreGlidedTo) {
  struct Case {
    const char* name;
    int64_t line;
    bool moves;
  };
  // The visible range is 3000 .. 3600: 2.5 line heights (60) above it and 1.5 (36) below it
  // still count as shown.
  const Case cases[] = {
      {.name = "two line heights above", .line = 123, .moves = false},
      {.name = "three line heights above", .line = 122, .moves = true},
      {.name = "inside", .line = 130, .moves = false},
      {.name = "one line height below the bottom", .line = 151, .moves = false},
      {.name = "two line heights below the bottom", .line = 152, .moves = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowFixture f;
    const double y = c.line * lineHeight;
    f.instance->anchorFrames[c.line] = y;
    const double target = f.targetFor(y);
    f.follow(c.line);

    EXPECT_EQ(f.instance->activeFollowGeneration, 1);
    EXPECT_EQ(f.instance->activeFollowLine, c.line);
    EXPECT_TRUE(f.instance->followAwaitingAnchor);
    EXPECT_EQ(f.instance->activeFollowFontSize, 15);
    EXPECT_EQ(f.instance->activeFollowFraction, 0.25);
    EXPECT_EQ(f.instance->activeFollowMediaMaxHeight, 400);
    EXPECT_TRUE(f.host->pane->scrolls.empty());
    EXPECT_EQ(f.clock->isRunning(), c.moves);
    if (c.moves) {
      EXPECT_TRUE(f.motion.scrollAnimator().targetProvider);
      f.clock->runUntilStopped();
      EXPECT_NEAR(f.host->pane->offset(), target, 0.5);
    } else {
      // The watchdog's first look, 48 ms later, finds the anchor.
      f.loop.advance(0.048);
      EXPECT_EQ(f.motion.lastFollowReason(), u"watchdog-attempt-1");
    }
  }
}

// One section that draws `lines` in that order, headed by the first, with their anchors
// published. The list places every line that is not drawn at 3500, inside the view (as it
// places a line its line units do not hold at the top of the unit around it), where no anchor
// of that line ever comes.
void drawSection(FollowFixture& f, const std::vector<int64_t>& lines) {
  std::vector<ChunkValue> chunks;
  for (size_t i = 1; i < lines.size(); ++i) {
    chunks.push_back(ChunkValue::makeLoose(test::makeItem({.line = lines[i]})));
  }
  auto group = std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = u"g"});
  group->setChunkNodes(std::move(chunks));
  f.instance->sections.set({std::make_shared<RenderedSection>(
      RenderedSection::Init{.id = u"s",
                            .heading = u"S",
                            .sectionLineNumber = lines.front(),
                            .categoryGroups = {std::move(group)}})});
  f.instance->rebuildLineIndexes();
  for (const int64_t line : lines) f.instance->anchorFrames[line] = line * lineHeight;
  f.layoutLine = [&f](int64_t line) -> std::optional<double> {
    if (!f.instance->renderedLineOrderIndex.contains(line)) return 3500;
    return line * lineHeight;
  };
}

std::vector<int64_t> linesFrom(std::initializer_list<std::pair<int64_t, int64_t>> runs) {
  std::vector<int64_t> lines;
  for (const auto& [first, end] : runs) {
    for (int64_t line = first; line < end; ++line) lines.push_back(line);
  }
  return lines;
}

TEST(EditorFollow, aLineWithoutARowIsFollowedByTheLineDrawnLastAboveIt) {
  struct Case {
    const char* name;
    // The section's lines in the order it draws them.
    std::vector<int64_t> drawn;
    int64_t line;
    int64_t followed;
  };
  // The visible range is 3000 .. 3600 (lines 125 to 149).
  const Case cases[] = {
      {.name = "the empty line after the note's last line feed",
       .drawn = linesFrom({{0, 155}}),
       .line = 155,
       .followed = 154},
      {.name = "lines of a hidden category",
       .drawn = linesFrom({{0, 156}, {170, 400}}),
       .line = 165,
       .followed = 155},
      {.name = "the line after one its section draws first",
       .drawn = linesFrom({{0, 1}, {155, 156}, {1, 155}, {170, 400}}),
       .line = 165,
       .followed = 154},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowFixture f;
    drawSection(f, c.drawn);
    f.follow(c.line);

    EXPECT_EQ(f.instance->activeFollowLine, c.followed);
    ASSERT_TRUE(f.clock->isRunning());
    f.clock->runUntilStopped();
    EXPECT_NEAR(f.host->pane->offset(), f.targetFor(c.followed * lineHeight), 0.5);
  }

  // With no line drawn above it, a line keeps its own follow.
  FollowFixture f;
  drawSection(f, linesFrom({{200, 300}}));
  f.follow(130);
  EXPECT_EQ(f.instance->activeFollowLine, 130);
}

TEST(EditorFollow, aBlankLineInViewIsPlacedBetweenItsNeighboursAndFollowedAtOnce) {
  FollowFixture f;
  drawSection(f, linesFrom({{0, 151}, {152, 400}}));
  f.instance->lastNodes = std::vector<ItemNodePtr>{
      document::ItemNode::makeLoweredItem(markup::ItemType::plainText, u"", 151, 0)};
  // The list's 3500 for the blank line is kept between lines 150 and 152, at 3600: inside the
  // bottom margin, where its anchor, which never comes, would have been waited for.
  f.follow(151);
  EXPECT_EQ(f.instance->activeFollowLine, 151);
  ASSERT_TRUE(f.clock->isRunning());
  f.clock->runUntilStopped();
  EXPECT_NEAR(f.host->pane->offset(), f.targetFor(150 * lineHeight), 0.5);
}

TEST(EditorFollow, aMoveUnderHalfAPointIsNotMadeAndNoWatchdogIsStarted) {
  FollowFixture f;
  // The list places the last line past the content's end (its estimate is too tall): the target
  // clamps to the end, 0.4 point from where the view already is.
  f.host->pane->setOffset(23399.6);
  f.layoutLine = [](int64_t) { return std::optional<double>(24100); };
  f.follow(999);
  EXPECT_EQ(f.instance->activeFollowGeneration, 1);
  EXPECT_FALSE(f.clock->isRunning());
  EXPECT_TRUE(f.host->pane->scrolls.empty());
  f.loop.advance(0.3);
  // A watchdog would have given up by now and cleared the flag.
  EXPECT_TRUE(f.instance->followAwaitingAnchor);
}

TEST(EditorFollow, reduceMotionStopsTheGlideAndScrollsOnceToTheFreshTarget) {
  FollowFixture f;
  auto& animator = f.motion.scrollAnimator();
  f.motion.bindScrollAnimator();
  animator.targetProvider = [] { return std::optional<double>(9000); };
  animator.glideTo(9000);
  ASSERT_TRUE(f.clock->isRunning());

  f.reduceMotion = true;
  f.instance->anchorFrames[122] = 122 * lineHeight;
  const double target = f.targetFor(122 * lineHeight);
  f.follow(122);
  EXPECT_FALSE(f.clock->isRunning());
  EXPECT_FALSE(animator.targetProvider);
  EXPECT_EQ(f.host->pane->scrolls, std::vector<double>{target});
}

TEST(EditorFollow, withoutAScrollViewNothingIsRecorded) {
  FollowFixture f;
  f.removePane();
  f.follow(122);
  EXPECT_EQ(f.instance->activeFollowGeneration, 0);
  EXPECT_EQ(f.instance->activeFollowLine, std::nullopt);
  EXPECT_FALSE(f.instance->followAwaitingAnchor);
}

TEST(EditorFollow, theGlideFollowsTheLineWhileLayoutMovesIt) {
  FollowFixture f;
  f.instance->anchorFrames[122] = 122 * lineHeight;
  f.follow(122);
  ASSERT_TRUE(f.clock->isRunning());
  f.clock->frame();
  f.clock->frame();
  // Sections above were measured shorter: the line moved up by 100.
  f.instance->anchorFrames[122] -= 100;
  const double target = f.targetFor(122 * lineHeight - 100);
  f.clock->runUntilStopped();
  EXPECT_NEAR(f.host->pane->offset(), target, 0.5);

  // The provider holds the note weakly: once it is gone it gives nothing.
  f.instance->anchorFrames[122] = 122 * lineHeight;
  f.host->pane->setOffset(3000);
  f.follow(122);
  const auto provider = f.motion.scrollAnimator().targetProvider;
  ASSERT_TRUE(provider);
  EXPECT_TRUE(provider().has_value());
  f.motion.setInstance({});
  f.host->instance.reset();
  f.instance.reset();
  EXPECT_EQ(provider(), std::nullopt);
}

TEST(EditorFollow, aLineWhoseAnchorComesDuringAGlideIsFollowedOnceTheGlideSettles) {
  struct Case {
    const char* name;
    // The glide running when the anchor comes: a held scroll key, else an earlier follow's.
    bool heldKey;
    bool followed;
  };
  const Case cases[] = {
      {.name = "an earlier follow's glide", .heldKey = false, .followed = true},
      {.name = "a held scroll key", .heldKey = true, .followed = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowFixture f;
    if (c.heldKey) {
      f.motion.hotkeyHoldGlide(1);
    } else {
      f.instance->anchorFrames[160] = 160 * lineHeight;
      f.follow(160);
    }
    ASSERT_TRUE(f.clock->isRunning());
    f.clock->frame();
    // A row added near the bottom edge: the list places it in view, and its anchor comes a
    // moment later, lower than placed and inside the bottom margin, while the glide still runs.
    f.layoutLine = [](int64_t) { return std::optional<double>(3500); };
    f.follow(170);
    ASSERT_TRUE(f.instance->followAwaitingAnchor);
    f.instance->anchorFrames[170] = 170 * lineHeight;
    f.instance->handleAnchorPublished(170, std::nullopt, u"publish");
    kf::FakeMainLoopClock::settle();
    ASSERT_TRUE(f.clock->isRunning());

    if (c.heldKey) f.motion.scrollKeyReleased();
    f.clock->runUntilStopped();
    const double settled = f.host->pane->offset();
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(f.clock->isRunning(), c.followed);
    f.clock->runUntilStopped();
    if (c.followed) {
      EXPECT_NEAR(f.host->pane->offset(), f.targetFor(170 * lineHeight), 0.5);
    } else {
      EXPECT_EQ(f.host->pane->offset(), settled);
    }
  }
}

// Sections of ten lines each whose estimate is far taller than the real lines: the estimate
// and the list's position of a deep line both lie far below the viewport.
void addSections(ScrollFixture& f) {
  std::vector<RenderedSectionPtr> sections;
  for (int64_t s = 0; s < 100; ++s) {
    auto group = std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = u"g"});
    std::vector<ChunkValue> chunks;
    for (int64_t line = s * 10; line < s * 10 + 10; ++line) {
      chunks.push_back(ChunkValue::makeLoose(test::makeItem({.line = line})));
    }
    group->setChunkNodes(std::move(chunks));
    sections.push_back(std::make_shared<RenderedSection>(
        RenderedSection::Init{.id = kf::toUtf16(std::to_string(s)),
                              .sectionLineNumber = s * 10,
                              .categoryGroups = {std::move(group)}}));
  }
  f.instance->sections.set(std::move(sections));
}

TEST(EditorFollow, aFarLineIsJumpedToAfterTheUserStopsScrollingThenGlidedTo) {
  FollowFixture f;
  addSections(f);
  f.beginLiveScroll();
  f.follow(900);
  // Waiting for the user's scroll to end.
  EXPECT_TRUE(f.host->pane->scrolls.empty());
  EXPECT_EQ(f.instance->scrollViewGate->pendingWorkCount(), 1u);

  const int layouts = f.host->pane->layouts;
  f.endLiveScroll();
  kf::FakeMainLoopClock::settle();
  // The line at 21600 sits at the bottom edge, and the sections there are laid out.
  ASSERT_FALSE(f.host->pane->scrolls.empty());
  EXPECT_EQ(f.host->pane->scrolls.front(), 21000);
  EXPECT_GT(f.host->pane->layouts, layouts);
  ASSERT_TRUE(f.clock->isRunning());
  f.clock->runUntilStopped();
  EXPECT_NEAR(f.host->pane->offset(), f.targetFor(21600), 0.5);
  EXPECT_NE(f.host->pane->offset(), 21000);
}

// The list's estimates made again where a jump lands can place the line elsewhere: the jump
// then lands by that place before laying out, and the glide goes from there to the line.
TEST(EditorFollow, aJumpLandsWhereTheEstimatesMadeAtTheLandingPlaceTheLine) {
  struct Case {
    const char* name;
    std::optional<double> placed;  // where the new estimates put line 900, if they move it
    std::vector<double> scrolls;
    int estimates;  // the second one made where the jump lands at last
  };
  const Case cases[] = {
      {.name = "estimates that keep the line", .scrolls = {21000}, .estimates = 1},
      {.name = "estimates that move it up",
       .placed = 20000,
       .scrolls = {21000, 19400},
       .estimates = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowFixture f;
    addSections(f);
    f.host->pane->onEstimate = [&f, &c] {
      if (c.placed) f.layoutLine = [&c](int64_t) { return c.placed; };
    };
    const int layouts = f.host->pane->layouts;
    f.follow(900);
    EXPECT_EQ(f.host->pane->estimates, c.estimates);
    EXPECT_EQ(f.host->pane->scrolls, c.scrolls);
    EXPECT_EQ(f.host->pane->layouts, layouts + 1);
    ASSERT_TRUE(f.clock->isRunning());
    f.clock->runUntilStopped();
    EXPECT_NEAR(f.host->pane->offset(), f.targetFor(c.placed.value_or(21600)), 0.5);
  }
}

// The cells of a jump's landing are made one a turn before the layout that shows them; a newer
// follow coming meanwhile takes over, leaving the rest to the view's next frame.
TEST(EditorFollow, aJumpMakesItsLandingsCellsOnTurnsOfTheirOwnBeforeLayingOut) {
  // What comes after a newer follow took over: it jumps too, or the view scrolls.
  enum class Then : uint8_t { nothing, jump, scroll };
  struct Case {
    const char* name;
    int missingCells;
    std::optional<int> overtakenAfterCells;
    Then then = Then::nothing;
    std::vector<double> scrolls;
    int cellsMade;
    int layouts;  // made since the follow began
  };
  const Case cases[] = {
      {.name = "three cells", .missingCells = 3, .scrolls = {21000}, .cellsMade = 3, .layouts = 1},
      {.name = "none lacking", .missingCells = 0, .scrolls = {21000}, .cellsMade = 0, .layouts = 1},
      {.name = "more than the steps allow",
       .missingCells = SubtreeScrolling::landingCellSteps + 5,
       .scrolls = {21000},
       .cellsMade = SubtreeScrolling::landingCellSteps,
       .layouts = 1},
      // The newer follow neither jumps nor scrolls: the landing's cells are still made a turn
      // each, and the view's frame lays them out.
      {.name = "overtaken after one cell",
       .missingCells = 3,
       .overtakenAfterCells = 1,
       .scrolls = {21000},
       .cellsMade = 3,
       .layouts = 0},
      {.name = "overtaken after one cell by a follow that jumps",
       .missingCells = 3,
       .overtakenAfterCells = 1,
       .then = Then::jump,
       .scrolls = {21000},
       .cellsMade = 1,
       .layouts = 0},
      {.name = "overtaken after one cell, the view scrolled",
       .missingCells = 3,
       .overtakenAfterCells = 1,
       .then = Then::scroll,
       .scrolls = {21000, 5000},
       .cellsMade = 1,
       .layouts = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowFixture f;
    addSections(f);
    FakePane& pane = *f.host->pane;
    pane.missingCells = c.missingCells;
    const int layouts = pane.layouts;
    f.spawn([scrolling = f.scrolling]() -> kf::Task<void> {
      co_await scrolling.followEditorLine(900);
    });
    // Turn by turn: no turn makes two cells, and the layout comes after the last one.
    size_t madeBefore = 0;
    while (kf::FakeMainLoopClock::turn()) {
      const size_t made = pane.layoutsAtCellsMade.size();
      EXPECT_LE(made - madeBefore, 1u);
      madeBefore = made;
      if (c.overtakenAfterCells && made == static_cast<size_t>(*c.overtakenAfterCells) &&
          f.instance->activeFollowGeneration == 1) {
        ++f.instance->activeFollowGeneration;
        if (c.then == Then::jump) {
          f.instance->jumpedFollowGeneration = f.instance->activeFollowGeneration;
        }
        if (c.then == Then::scroll) pane.scrollTo(5000);
      }
    }
    EXPECT_EQ(pane.scrolls, c.scrolls);
    EXPECT_EQ(pane.layoutsAtCellsMade, std::vector<int>(static_cast<size_t>(c.cellsMade), layouts));
    EXPECT_EQ(pane.layouts, layouts + c.layouts);
    EXPECT_EQ(f.clock->isRunning(), !c.overtakenAfterCells);
    if (!c.overtakenAfterCells) {
      f.clock->runUntilStopped();
      EXPECT_NEAR(pane.offset(), f.targetFor(21600), 0.5);
    }
  }
}

// A landing's turn makes cells until its budget is spent, so cheap cells come in few turns and a
// cell dearer than the budget in one of its own; the layout comes on the turn that finds none
// left, or on the one that reaches the cap, the cells past it left to the layout.
TEST(EditorFollow, aLandingMakesAsManyCellsATurnAsItsBudgetAllows) {
  struct Turn {
    int cells;
    bool laysOut;
    bool operator==(const Turn&) const = default;
  };
  constexpr auto budget = static_cast<int64_t>(SubtreeScrolling::landingTurnBudget * 1e9);
  struct Case {
    const char* name;
    int missingCells;
    int64_t cellCostNs;
    std::vector<Turn> turns;  // each turn that made a cell or laid out, in order
  };
  const std::vector<Case> cases{
      {"cells costing nothing, all in one turn with the layout", 5, 0, {{5, true}}},
      {"none lacking", 0, 0, {{0, true}}},
      {"a quarter of the budget each", 6, budget / 4, {{4, false}, {2, true}}},
      {"half the budget each", 5, budget / 2, {{2, false}, {2, false}, {1, true}}},
      {"each dearer than the budget",
       3,
       2 * budget,
       {{1, false}, {1, false}, {1, false}, {0, true}}},
      {"more than the cap, costing nothing",
       SubtreeScrolling::landingCellSteps + 5,
       0,
       {{SubtreeScrolling::landingCellSteps, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowFixture f;
    addSections(f);
    FakePane& pane = *f.host->pane;
    pane.missingCells = c.missingCells;
    pane.cellCostNs = c.cellCostNs;
    f.spawn([scrolling = f.scrolling]() -> kf::Task<void> {
      co_await scrolling.followEditorLine(900);
    });
    std::vector<Turn> turns;
    size_t madeBefore = 0;
    int layoutsBefore = pane.layouts;
    while (kf::FakeMainLoopClock::turn()) {
      const size_t made = pane.layoutsAtCellsMade.size();
      const bool laidOut = pane.layouts != layoutsBefore;
      if (made != madeBefore || laidOut) {
        turns.push_back({.cells = static_cast<int>(made - madeBefore), .laysOut = laidOut});
      }
      madeBefore = made;
      layoutsBefore = pane.layouts;
    }
    ASSERT_EQ(turns.size(), c.turns.size());
    for (size_t i = 0; i < turns.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(turns[i].cells, c.turns[i].cells);
      EXPECT_EQ(turns[i].laysOut, c.turns[i].laysOut);
    }
    EXPECT_EQ(pane.scrolls, std::vector<double>{21000});
    f.clock->runUntilStopped();
    EXPECT_NEAR(pane.offset(), f.targetFor(21600), 0.5);
  }
}

// A key's later rebuild asks for a follow while the jump's landing is still being made: the line
// lies at the bottom edge the jump left it at, and its row, not laid out yet, publishes no
// anchor. The newer follow makes the landing's last cells, lays it out and glides to its line.
TEST(EditorFollow, aFollowBegunWhileALandingIsMadeTakesItOverAndGlidesToItsLine) {
  struct Case {
    const char* name;
    int64_t line;  // the newer follow's
    size_t overtakenAfterCells;
  };
  const Case cases[] = {
      {.name = "the same line, before the first cell", .line = 900, .overtakenAfterCells = 0},
      {.name = "the same line, after one cell", .line = 900, .overtakenAfterCells = 1},
      {.name = "the next line, after two cells", .line = 901, .overtakenAfterCells = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowFixture f;
    addSections(f);
    FakePane& pane = *f.host->pane;
    pane.missingCells = 3;
    const int layouts = pane.layouts;
    f.spawn([scrolling = f.scrolling]() -> kf::Task<void> {
      co_await scrolling.followEditorLine(900);
    });
    while (pane.scrolls.empty() || pane.layoutsAtCellsMade.size() < c.overtakenAfterCells) {
      ASSERT_TRUE(kf::FakeMainLoopClock::turn());
    }
    ASSERT_EQ(pane.layoutsAtCellsMade.size(), c.overtakenAfterCells);
    f.spawn([scrolling = f.scrolling, line = c.line]() -> kf::Task<void> {
      co_await scrolling.followEditorLine(line);
    });
    // Turn by turn: no turn makes two cells, and one layout comes after the last one.
    size_t madeBefore = pane.layoutsAtCellsMade.size();
    while (kf::FakeMainLoopClock::turn()) {
      const size_t made = pane.layoutsAtCellsMade.size();
      EXPECT_LE(made - madeBefore, 1u);
      madeBefore = made;
    }
    EXPECT_EQ(f.instance->activeFollowGeneration, 2);
    EXPECT_EQ(pane.scrolls, std::vector<double>{21000});
    EXPECT_EQ(pane.layoutsAtCellsMade, std::vector<int>(3, layouts));
    EXPECT_EQ(pane.layouts, layouts + 1);
    EXPECT_FALSE(f.host->landing.has_value());
    ASSERT_TRUE(f.clock->isRunning());
    f.clock->runUntilStopped();
    const double top = pane.top(c.line);
    EXPECT_NEAR(pane.offset(), f.targetFor(top), 0.5);
    // At rest the line's row is drawn inside the view.
    pane.layoutNow();
    ASSERT_TRUE(f.instance->anchorFrames.contains(c.line));
    EXPECT_GE(top, pane.offset());
    EXPECT_LE(top + lineHeight, pane.offset() + pane.viewportHeight());
  }
}

// A line inside a multi-line block publishes no anchor of its own: the follow places it by the
// layout's position, which the frames after the landing's layout still move as they measure the
// block's rows. A landing that put the line in the scroll-off band looks again as those frames
// settle it, and glides when the settled place asks for a move.
TEST(EditorFollow, aJumpedToLineWithoutAnAnchorIsAimedAgainWhereTheFramesAfterTheLandingPutIt) {
  // What happens before the frames settle the line.
  enum class Meanwhile : uint8_t { nothing, newerFollow, userScroll, anchorPublished };
  struct Case {
    const char* name;
    double settled;    // the layout's place for line 900 once the frames are drawn
    int framesBefore;  // looks that still find the landing's place
    Meanwhile meanwhile = Meanwhile::nothing;
    bool glides;
  };
  // The jump lands at 21000 (the line at the bottom edge by the estimates); the landing's layout
  // places the line at 21300, inside the band 21150 .. 21426, so no move is made at once.
  const Case cases[] = {
      {.name = "settled lower, below the band",
       .settled = 21540,
       .framesBefore = 0,
       .glides = true},
      {.name = "settled higher, above the band",
       .settled = 21060,
       .framesBefore = 0,
       .glides = true},
      {.name = "settled on the last look",
       .settled = 21540,
       .framesBefore = SubtreeScrolling::landingSettleLookups - 1,
       .glides = true},
      {.name = "settled inside the band", .settled = 21400, .framesBefore = 0, .glides = false},
      {.name = "settled after the looks end",
       .settled = 21540,
       .framesBefore = SubtreeScrolling::landingSettleLookups,
       .glides = false},
      {.name = "a newer follow leads",
       .settled = 21540,
       .framesBefore = 0,
       .meanwhile = Meanwhile::newerFollow,
       .glides = false},
      {.name = "the user scrolled",
       .settled = 21540,
       .framesBefore = 0,
       .meanwhile = Meanwhile::userScroll,
       .glides = false},
      // The publication aims the follow again (the instance's own path), not the looks.
      {.name = "the line's anchor came",
       .settled = 21540,
       .framesBefore = 0,
       .meanwhile = Meanwhile::anchorPublished,
       .glides = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FollowFixture f;
    addSections(f);
    FakePane& pane = *f.host->pane;
    pane.publishes = false;
    const int layouts = pane.layouts;
    double place = 21600;
    f.layoutLine = [&pane, &place, layouts](int64_t) -> std::optional<double> {
      return pane.layouts > layouts ? place : 21600;
    };
    place = 21300;
    f.follow(900);
    ASSERT_EQ(pane.scrolls, std::vector<double>{21000});
    ASSERT_EQ(pane.layouts, layouts + 1);
    ASSERT_FALSE(f.clock->isRunning());

    for (int frame = 0; frame < c.framesBefore; ++frame) f.loop.advance(0.016);
    switch (c.meanwhile) {
      case Meanwhile::nothing:
        break;
      case Meanwhile::newerFollow:
        ++f.instance->activeFollowGeneration;
        break;
      case Meanwhile::userScroll:
        pane.setOffset(20000);
        break;
      case Meanwhile::anchorPublished:
        f.instance->anchorFrames[900] = c.settled;
        break;
    }
    place = c.settled;
    f.loop.advance(0.016);
    EXPECT_EQ(f.clock->isRunning(), c.glides);
    f.clock->runUntilStopped();
    f.loop.advance(0.2);
    EXPECT_FALSE(f.clock->isRunning());
    if (c.glides) {
      EXPECT_NEAR(pane.offset(), f.targetFor(c.settled), 0.5);
      // At rest the line lies in the band: a quarter of the view from either edge.
      EXPECT_GE(c.settled - pane.offset(), 150 - 0.5);
      EXPECT_LE(c.settled + lineHeight - pane.offset(), 450 + 0.5);
    } else if (c.meanwhile != Meanwhile::userScroll) {
      EXPECT_EQ(pane.offset(), 21000);
    }
  }
}

// A view shown for another instance meanwhile: the numbers the follow took on its own say
// nothing of the new one's, even when they are equal.
TEST(EditorFollow, aLandingEndsWhenTheViewShowsAnotherInstanceWithEqualFollowNumbers) {
  FollowFixture f;
  addSections(f);
  FakePane& pane = *f.host->pane;
  pane.missingCells = 3;
  const int layouts = pane.layouts;
  f.spawn(
      [scrolling = f.scrolling]() -> kf::Task<void> { co_await scrolling.followEditorLine(900); });
  while (pane.layoutsAtCellsMade.empty() && kf::FakeMainLoopClock::turn()) {
  }
  ASSERT_EQ(pane.layoutsAtCellsMade.size(), 1u);
  const auto other = std::make_shared<NoteRenderInstance>();
  other->activeFollowGeneration = f.instance->activeFollowGeneration;
  other->jumpedFollowGeneration = f.instance->jumpedFollowGeneration;
  f.host->instance = other;
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(pane.layoutsAtCellsMade.size(), 1u);
  EXPECT_EQ(pane.layouts, layouts);
  EXPECT_FALSE(f.clock->isRunning());
}

TEST(EditorFollow, aFollowOvertakenWhileWaitingEndsWithoutMoving) {
  FollowFixture f;
  addSections(f);
  f.beginLiveScroll();
  f.follow(900);
  // A newer follow for a line in view ends at once (no wait, no move).
  f.instance->anchorFrames[130] = 130 * lineHeight;
  f.follow(130);
  EXPECT_EQ(f.instance->activeFollowGeneration, 2);

  f.endLiveScroll();
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(f.host->pane->scrolls.empty());
  EXPECT_FALSE(f.clock->isRunning());
  EXPECT_EQ(f.host->pane->offset(), 3000);
}

// While a jumped-to line without an anchor is looked at again, what happens meanwhile ends the
// looks without a move: the view shows another instance (whose follow numbers equal this
// one's), the pane goes, or the whole view goes (its tasks stop and touch nothing).
TEST(EditorFollow, theLooksAfterALandingEndQuietlyWhenTheViewChangesUnderThem) {
  enum class Meanwhile : uint8_t { otherInstance, paneGone, viewGone };
  for (const Meanwhile meanwhile :
       {Meanwhile::otherInstance, Meanwhile::paneGone, Meanwhile::viewGone}) {
    SCOPED_TRACE(int(meanwhile));
    FollowFixture f;
    addSections(f);
    FakePane& pane = *f.host->pane;
    pane.publishes = false;
    const int layouts = pane.layouts;
    double place = 21300;
    f.layoutLine = [&pane, &place, layouts](int64_t) -> std::optional<double> {
      return pane.layouts > layouts ? place : 21600;
    };
    f.follow(900);
    ASSERT_EQ(pane.scrolls, std::vector<double>{21000});
    ASSERT_FALSE(f.clock->isRunning());
    const auto keptPane = f.host->pane;
    switch (meanwhile) {
      case Meanwhile::otherInstance: {
        const auto other = std::make_shared<NoteRenderInstance>();
        other->activeFollowGeneration = f.instance->activeFollowGeneration;
        other->jumpedFollowGeneration = f.instance->jumpedFollowGeneration;
        f.host->instance = other;
        break;
      }
      case Meanwhile::paneGone:
        f.host->pane.reset();
        break;
      case Meanwhile::viewGone: {
        const std::weak_ptr<test::FakeHost> gone = f.host;
        f.host.reset();
        // Nothing but the view's owner holds it: its tasks stop at their next turn.
        EXPECT_TRUE(gone.expired());
        break;
      }
    }
    place = 21540;
    for (int look = 0; look <= SubtreeScrolling::landingSettleLookups; ++look) {
      f.loop.advance(0.016);
    }
    kf::FakeMainLoopClock::settle();
    EXPECT_FALSE(f.clock->isRunning());
    f.clock->runUntilStopped();
    EXPECT_EQ(keptPane->scrolls, std::vector<double>{21000});
    EXPECT_EQ(keptPane->offset(), 21000);
  }
}

// A newer follow of the same line soon after the landing (another key typed on it) does not
// jump, and the looks of the follow it overtook end: it takes the looks over, rather than wait
// for an anchor the line never publishes, and glides once the frames settle the line below the
// band.
TEST(EditorFollow, aNewerFollowOfTheSameLineDuringTheLooksStillGetsTheSettledLineAimedAt) {
  FollowFixture f;
  addSections(f);
  FakePane& pane = *f.host->pane;
  pane.publishes = false;
  const int layouts = pane.layouts;
  double place = 21300;
  f.layoutLine = [&pane, &place, layouts](int64_t) -> std::optional<double> {
    return pane.layouts > layouts ? place : 21600;
  };
  f.follow(900);
  ASSERT_EQ(pane.scrolls, std::vector<double>{21000});
  f.loop.advance(0.016);
  f.follow(900);
  place = 21540;
  for (int look = 0; look <= 2 * SubtreeScrolling::landingSettleLookups; ++look) {
    f.loop.advance(0.016);
    f.clock->runUntilStopped();
  }
  f.loop.advance(0.5);
  f.clock->runUntilStopped();
  // At rest the line should lie in the band: a quarter of the view from either edge.
  EXPECT_LE(place + lineHeight - pane.offset(), 450 + 0.5) << "offset " << pane.offset();
}

}  // namespace
}  // namespace kestrow::rendered
