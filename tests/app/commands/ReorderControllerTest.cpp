/*
 * Exercises a drag-to-reorder controller over rows keyed by strings. A test reports row indices
 * and frames through liveRows, calls beginDrag, updateDrag and then endDrag or cancelDrag, and
 * reads the outcome from dragState and the recorded callbacks. A drag works on a snapshot of the
 * frames, whose indices may have no gap, and finds its target from the dragged row's centre
 * measured in rows. Further tests cover the offsets that make room, the change signals and the
 * merging of row reports.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/ReorderController.h"

namespace kestrow::commands {
namespace {

using Controller = ReorderController<std::string>;

// A controller whose rows have the given heights, stacked from y 0, and a record of what it told.
struct ReorderFixture {
  Controller controller;
  std::vector<std::pair<int64_t, int64_t>> moves;
  std::vector<bool> activity;

  explicit ReorderFixture(const std::vector<double>& heights) {
    // Both callbacks write into this object through `this`, so a fixture must not be copied or
    // moved.
    controller.onMove = [this](int64_t from, int64_t to) { moves.emplace_back(from, to); };
    controller.onActiveChange = [this](bool active) { activity.push_back(active); };
    Controller::Rows rows;
    double y = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
      // Frames touch one another: heights 20, 40 and 20 give tops at 0, 20 and 60.
      rows["row" + std::to_string(i)] = {.index = static_cast<int64_t>(i),
                                         .frame = {.minY = y, .height = heights[i]}};
      y += heights[i];
    }
    controller.liveRows.set(std::move(rows));
  }
  // Drags row `index` from the middle of its frame by each of `moves` in turn.
  void drag(int64_t index, const std::vector<double>& steps) {
    // The frames are copied before the drag begins, and `index` must be one of them.
    const auto frames = *controller.orderedFrames();
    const double start = frames[index].minY + frames[index].height / 2;
    controller.beginDrag("row" + std::to_string(index), index, start);
    // Each step counts from the start and not from the step before: {13, 7} puts the pointer 13
    // and then 7 below the row's middle.
    for (double step : steps) controller.updateDrag(start + step);
  }
  // Valid only during a drag, since the state is dereferenced.
  [[nodiscard]] int64_t target() const { return controller.dragState.get()->targetIndex; }
};

TEST(ReorderController, aGapInTheReportedIndicesHoldsTheDragBackUntilItIsFilled) {
  ReorderFixture f({20, 20, 20});
  Controller::Rows rows = f.controller.liveRows.get();
  rows["row3"] = {.index = 3, .frame = {.minY = 60, .height = 20}};
  // The indices now run 0, 1, 3, so the drag below cannot begin.
  rows.erase("row2");
  f.controller.liveRows.set(rows);
  f.controller.beginDrag("row0", 0, 10);
  EXPECT_FALSE(f.controller.isDragging());
  rows["row2"] = {.index = 2, .frame = {.minY = 40, .height = 20}};
  f.controller.liveRows.set(rows);
  f.controller.beginDrag("row0", 0, 10);
  EXPECT_TRUE(f.controller.isDragged("row0"));
  EXPECT_FALSE(f.controller.isDragged("row1"));
  EXPECT_EQ(f.controller.dragState.get()->frames.size(), 4u);
}

TEST(ReorderController, endingAGestureThatNeverBeganOnlyReportsInactivity) {
  ReorderFixture f({});
  // With no rows reported nothing begins, so not even an activity of true is sent; the false comes
  // from endDrag alone.
  f.controller.beginDrag("row0", 0, 10);
  f.controller.endDrag();
  EXPECT_EQ(f.activity, std::vector<bool>{false});
  EXPECT_TRUE(f.moves.empty());
}

TEST(ReorderController, theTargetFollowsTheDraggedRowsCentre) {
  struct Case {
    const char* name;
    std::vector<double> heights;
    int64_t index;
    std::vector<double> steps;
    int64_t target;
  };
  // In rows 20/40/20 the centre goes from 10 to 40, halfway through the row from 20 to 60, which
  // gives 1.5. In rows of 20, a step of 13 puts the centre at 23, or 1.15, and the slot changes;
  // 12.9 gives 1.145 and it does not. Going back, 7 puts it at 17, or 0.85, and the slot returns,
  // while 8 gives 0.9 and keeps it. The gap between the two limits stops a row from flickering at
  // the edge.
  const Case cases[] = {
      {"rows 20/40/20, row 0 down 30: rel 1.5", {20, 40, 20}, 0, {30}, 1},
      {"the first row dragged up stays", {20, 20, 20}, 0, {-50}, 0},
      {"the last row dragged down stays", {20, 20, 20}, 2, {80}, 2},
      {"down to rel 1.15 moves", {20, 20, 20}, 0, {13}, 1},
      {"just short of 1.15 stays", {20, 20, 20}, 0, {12.9}, 0},
      {"back to 0.85 returns", {20, 20, 20}, 0, {13, 7}, 0},
      {"resting between 0.85 and 1.15 keeps the slot", {20, 20, 20}, 0, {13, 8}, 1},
      {"several slots in one update", {20, 20, 20, 20}, 0, {70}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReorderFixture f(c.heights);
    f.drag(c.index, c.steps);
    EXPECT_EQ(f.target(), c.target);
  }
}

TEST(ReorderController, fractionalPositionMeasuresInRows) {
  const std::vector<ReorderFrame> frames{{.minY = 10, .height = 20}, {.minY = 30, .height = 0.5}};
  EXPECT_EQ(Controller::fractionalPosition(0, {}), 0);
  // A point above the first row is measured with that row's height: (0 - 10) / 20 = -0.5.
  EXPECT_EQ(Controller::fractionalPosition(0, frames), -0.5);
  EXPECT_EQ(Controller::fractionalPosition(20, frames), 0.5);
  EXPECT_EQ(Controller::fractionalPosition(30, frames), 1);  // a bottom edge is the next row's
  EXPECT_EQ(Controller::fractionalPosition(30.25, frames), 1.25);  // a row of 0.5 counts as 1
  // The last row starts at 30 and its height counts as 1, so the result is 1 + (32 - 30) / 1 = 3.
  // It can exceed the last index, and a target has to be held to the rows that exist.
  EXPECT_EQ(Controller::fractionalPosition(32, frames), 3);  // past the end: from the last row
}

TEST(ReorderController, theEndReportsOneMoveOnlyWhenTheSlotChanged) {
  ReorderFixture moved({20, 20, 20});
  // The centre goes from 10 to 45, which is 2.25 in rows of 20, so the slot is 2.
  moved.drag(0, {35});
  moved.controller.endDrag();
  EXPECT_EQ(moved.moves, (std::vector<std::pair<int64_t, int64_t>>{{0, 2}}));
  EXPECT_EQ(moved.activity, (std::vector<bool>{true, false}));
  EXPECT_FALSE(moved.controller.isDragging());

  ReorderFixture stayed({20, 20, 20});
  // The centre goes from 30 to 35, or 1.75, and stays in slot 1. The drag still reports its start
  // and its end, but no move.
  stayed.drag(1, {5});
  stayed.controller.endDrag();
  EXPECT_TRUE(stayed.moves.empty());
  EXPECT_EQ(stayed.activity, (std::vector<bool>{true, false}));

  // The same step of 35 produced a move above; cancelling discards it.
  ReorderFixture cancelled({20, 20, 20});
  cancelled.drag(0, {35});
  cancelled.controller.cancelDrag();
  EXPECT_TRUE(cancelled.moves.empty());
  EXPECT_FALSE(cancelled.controller.isDragging());
}

TEST(ReorderController, rowsMakeRoomForTheDraggedRow) {
  ReorderFixture f({10, 20, 30, 40, 50});
  f.controller.beginDrag("row1", 1, 20);
  ASSERT_TRUE(f.controller.dragState.get());
  Controller::DragState state = *f.controller.dragState.get();
  // The target is written into a copy of the state and set back, so the offsets can be checked
  // without finding a pointer path that leads there.
  state.targetIndex = 3;
  f.controller.dragState.set(state);
  EXPECT_EQ(f.controller.offset(0), 0);
  // Rows after the origin up to the target move up by the dragged row's height, which is 20; the
  // rows outside that range stay.
  EXPECT_EQ(f.controller.offset(2), -20);
  EXPECT_EQ(f.controller.offset(3), -20);
  EXPECT_EQ(f.controller.offset(4), 0);
  // bottom(3) - bottom(1) = 100 - 30.
  EXPECT_EQ(f.controller.offset(1), 70);

  state.originIndex = 3;
  state.targetIndex = 1;
  f.controller.dragState.set(state);
  // Going up, the tops are compared: row 1 starts at 10 and row 3 at 60. Rows 1 and 2 move down by
  // the dragged row's height, 40.
  EXPECT_EQ(f.controller.offset(3), 10 - 60);
  EXPECT_EQ(f.controller.offset(1), 40);
  EXPECT_EQ(f.controller.offset(2), 40);
  EXPECT_EQ(f.controller.offset(0), 0);
}

TEST(ReorderController, rowsJoiningDuringTheDragExtendTheSnapshotWithoutAGap) {
  ReorderFixture f({20, 20});
  f.drag(0, {});
  Controller::Rows rows = f.controller.liveRows.get();
  rows["row3"] = {.index = 3, .frame = {.minY = 60, .height = 20}};
  f.controller.liveRows.set(rows);
  f.controller.updateDrag(12);
  // Index 3 came without index 2, so the snapshot stays at two frames until the gap is filled.
  EXPECT_EQ(f.controller.dragState.get()->frames.size(), 2u);
  rows["row2"] = {.index = 2, .frame = {.minY = 40, .height = 20}};
  // Reported frames of rows already in the snapshot never replace it.
  rows["row0"].frame.minY = 500;
  f.controller.liveRows.set(rows);
  f.controller.updateDrag(12);
  const auto& frames = f.controller.dragState.get()->frames;
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].minY, 0);
  EXPECT_EQ(frames[3].minY, 60);
}

TEST(ReorderController, observersHearOnlyRealChanges) {
  ReorderFixture f({20, 20});
  int rowChanges = 0;
  int dragChanges = 0;
  f.controller.liveRows.changed().connect([&] { ++rowChanges; });
  f.controller.dragState.changed().connect([&] { ++dragChanges; });
  // Rows are compared by value, so setting an equal map notifies nobody.
  f.controller.liveRows.set(f.controller.liveRows.get());
  EXPECT_EQ(rowChanges, 0);
  f.drag(0, {1, 2});
  EXPECT_EQ(dragChanges, 3);  // the start, then each move changes the last pointer y
}

TEST(ReorderRowsKey, aLaterReportOfARowWins) {
  using Key = ReorderRowsKey<std::string>;
  Key::Value rows = Key::defaultValue();
  Key::reduce(rows, {{"a", {.index = 0, .frame = {.minY = 0, .height = 10}}}});
  // The later report replaces the whole entry and is not merged field by field: the height of 10
  // becomes 0 because the new frame leaves it out.
  Key::reduce(rows, {{"b", {.index = 1}}, {"a", {.index = 0, .frame = {.minY = 5}}}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at("a").frame, (ReorderFrame{.minY = 5, .height = 0}));
}

}  // namespace
}  // namespace kestrow::commands
