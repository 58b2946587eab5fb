#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/pane/ListHeightAnimation.h"

namespace kestrow::rendered {
namespace {

using SlideRun = ListHeightAnimation::Run;
using Frame = ListHeightAnimation::Frame;
using Placement = ListHeightAnimation::Placement;

// The frames the layout gives after the change, by item.
ListHeightAnimation::FinalFrames framesOf(std::map<int64_t, Frame> frames) {
  return [frames = std::move(frames)](int64_t item) -> std::optional<Frame> {
    const auto found = frames.find(item);
    if (found == frames.end()) return std::nullopt;
    return found->second;
  };
}

// A section (item 1) between two others, 300 high expanded and 40 collapsed, 28 between items.
const std::map<int64_t, Frame> expanded = {{0, {.top = 0, .height = 100}},
                                           {1, {.top = 128, .height = 300}},
                                           {2, {.top = 456, .height = 50}},
                                           {3, {.top = 534, .height = 50}}};
const std::map<int64_t, Frame> collapsed = {{0, {.top = 0, .height = 100}},
                                            {1, {.top = 128, .height = 40}},
                                            {2, {.top = 196, .height = 50}},
                                            {3, {.top = 274, .height = 50}}};

// Frame times sums of floating-point steps: compared to a micro-point.
void expectAt(const Placement& actual, const Placement& expected) {
  EXPECT_NEAR(actual.offset, expected.offset, 1e-6);
  EXPECT_NEAR(actual.shownBottom, expected.shownBottom, 1e-6);
}

std::vector<SlideRun> runsOf(const std::map<int64_t, Frame>& frames, std::vector<int64_t> items) {
  std::vector<SlideRun> runs;
  for (int64_t item : items) {
    const Frame& frame = frames.at(item);
    runs.push_back({.firstItem = item, .lastItem = item, .top = frame.top, .height = frame.height});
  }
  return runs;
}

TEST(ListHeightAnimation, slidesTheChangedItemAndTheRowsBelowFromBeforeToAfter) {
  // Times from 0, where a tenth is half of 0.2 exactly.
  struct Step {
    double time;
    bool running;
    Placement section;  // item 1
    Placement below;    // item 2
    Placement above;    // item 0
    Placement unseen;   // item 3, which had no cell before the change
  };
  struct Case {
    const char* name;
    const std::map<int64_t, Frame>& before;
    const std::map<int64_t, Frame>& after;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"collapse",
       expanded,
       collapsed,
       {// The first frame draws the rows where they stood: the section's room still 300 high.
        {0.0, true, {0, 428}, {260, 506}, {0, 100}, {260, 584}},
        // Half way in time is half way in eased height: 170 high, the rows below 130 lower.
        {0.1, true, {0, 298}, {130, 376}, {0, 100}, {130, 454}},
        {0.2, false, {0, 168}, {0, 246}, {0, 100}, {0, 324}}}},
      {"expand",
       collapsed,
       expanded,
       {// The section shows its first 40 points and the rows below sit right under them.
        {0.0, true, {0, 168}, {-260, 246}, {0, 100}, {-260, 324}},
        {0.1, true, {0, 298}, {-130, 376}, {0, 100}, {-130, 454}},
        {0.2, false, {0, 428}, {0, 506}, {0, 100}, {0, 584}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto finals = framesOf(c.after);
    ListHeightAnimation animation;
    animation.begin(runsOf(c.before, {0, 1, 2}));
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.time);
      EXPECT_EQ(animation.advance(step.time), step.running);
      EXPECT_EQ(animation.isRunning(), step.running);
      expectAt(animation.placement(1, finals), step.section);
      expectAt(animation.placement(2, finals), step.below);
      expectAt(animation.placement(0, finals), step.above);
      expectAt(animation.placement(3, finals), step.unseen);
    }
  }
}

TEST(ListHeightAnimation, aChangeDuringASlideStartsFromWhereTheRowsAreDrawn) {
  ListHeightAnimation animation;
  const auto collapsedFrames = framesOf(collapsed);
  animation.begin(runsOf(expanded, {0, 1, 2}));
  animation.advance(0);
  animation.advance(0.1);
  const Placement sectionMidway = animation.placement(1, collapsedFrames);
  const Placement belowMidway = animation.placement(2, collapsedFrames);

  // Expanded again half way through: the next frame draws the section as tall as it was drawn,
  // then it grows back to its full height.
  const auto expandedFrames = framesOf(expanded);
  // The list view takes where it drew each row as the runs of the next slide.
  std::vector<SlideRun> drawn;
  for (int64_t item : {0, 1, 2}) {
    const Placement shown = animation.placement(item, collapsedFrames);
    const double top = collapsed.at(item).top + shown.offset;
    drawn.push_back(
        {.firstItem = item, .lastItem = item, .top = top, .height = shown.shownBottom - top});
  }
  animation.begin(drawn);
  animation.advance(5.0);
  EXPECT_NEAR(animation.placement(1, expandedFrames).shownBottom, sectionMidway.shownBottom, 1e-6);
  EXPECT_NEAR(expanded.at(2).top + animation.placement(2, expandedFrames).offset,
              collapsed.at(2).top + belowMidway.offset, 1e-6);
  EXPECT_FALSE(animation.advance(5.2));
  EXPECT_EQ(animation.placement(1, expandedFrames), (Placement{0, 428}));
}

TEST(ListHeightAnimation, aRunThatReplacedItemsMovesAsOne) {
  // A sliced section's heading and two slices (items 1 to 3) became one collapsed unit (item 1);
  // the item after them (4, now 2) keeps its place below.
  const auto finals = framesOf(collapsed);
  const std::vector<SlideRun> before = {
      {.firstItem = 0, .lastItem = 0, .top = 0, .height = 100},
      {.firstItem = 1, .lastItem = 1, .top = 128, .height = 500},
      {.firstItem = 2, .lastItem = 2, .top = 656, .height = 50},
  };
  ListHeightAnimation animation;
  animation.begin(before);
  animation.advance(1);
  expectAt(animation.placement(2, finals), {460, 706});
  animation.advance(1.1);
  expectAt(animation.placement(1, finals), {0, 128 + 270});
  expectAt(animation.placement(2, finals), {230, 476});

  // A run of items that went (the slices of a section whose heading unit stays, items 2 and 3)
  // closes to the top of the item that followed them.
  ListHeightAnimation closing;
  closing.begin({{.firstItem = 2, .lastItem = 1, .top = 196, .height = 400}});
  closing.advance(1);
  EXPECT_EQ(closing.placement(2, finals), (Placement{400, 646}));
  EXPECT_EQ(closing.placement(1, finals), (Placement{0, 168}));  // above: untouched
  closing.advance(1.1);
  expectAt(closing.placement(2, finals), {200, 446});
}

TEST(ListHeightAnimation, aScrollDuringASlideMovesItsStartWithTheRows) {
  // Scrolled down by 30 half way: every frame is 30 higher on screen, and so is where the rows
  // started, so the rows are drawn 30 higher than they would have been.
  std::map<int64_t, Frame> scrolled = collapsed;
  for (auto& [item, frame] : scrolled) frame.top -= 30;
  ListHeightAnimation animation;
  animation.begin(runsOf(expanded, {0, 1, 2}));
  animation.advance(0);
  animation.advance(0.1);
  const Placement before = animation.placement(2, framesOf(collapsed));
  animation.moveBy(-30);
  const Placement after = animation.placement(2, framesOf(scrolled));
  EXPECT_NEAR(after.offset, before.offset, 1e-6);
  EXPECT_NEAR(after.shownBottom, before.shownBottom - 30, 1e-6);
}

TEST(ListHeightAnimation, idleOrStoppedItDrawsEveryItemAtItsFrame) {
  const auto finals = framesOf(collapsed);
  ListHeightAnimation animation;
  EXPECT_FALSE(animation.advance(3));
  EXPECT_EQ(animation.placement(2, finals), (Placement{0, 246}));
  EXPECT_EQ(animation.placement(9, finals), (Placement{0, 0}));  // no frame at all
  animation.begin(runsOf(expanded, {1}));
  animation.advance(3);
  animation.stop();
  EXPECT_FALSE(animation.isRunning());
  EXPECT_EQ(animation.progress(), 0);
  EXPECT_EQ(animation.placement(2, finals), (Placement{0, 246}));
  // Runs whose items are gone from the layout move nothing.
  animation.begin(runsOf(expanded, {1}));
  animation.advance(3);
  EXPECT_EQ(animation.placement(2, framesOf({{2, {.top = 10, .height = 5}}})), (Placement{0, 15}));
}

}  // namespace
}  // namespace kestrow::rendered
