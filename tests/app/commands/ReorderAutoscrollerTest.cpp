#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/ReorderAutoscroller.h"
#include "platform/base/MainLoop.h"

namespace kestrow::commands {
namespace {

class FakeReorderScrollView final : public ReorderScrollView {
 public:
  Geometry shape{.visibleMinY = 100, .visibleHeight = 200, .contentHeight = 1000};
  // The pointer rests on the screen: its place in the visible area.
  std::optional<double> pointer;
  std::optional<Geometry> geometry() const override { return shape; }
  std::optional<double> pointerY() const override {
    if (!pointer) return std::nullopt;
    return shape.visibleMinY + *pointer;
  }
  void scrollTo(double minY) override { shape.visibleMinY = minY; }
};

TEST(ReorderAutoscroller, theStepGrowsWithTheDepthInTheBandUpToTheCap) {
  struct Case {
    const char* name;
    double y;
    double step;
  };
  // Visible 100 to 300.
  const Case cases[] = {
      {"10 points into the top band", 134, -3.5}, {"at the very top edge", 100, -14},
      {"above the visible area", 40, -14},        {"outside both bands", 200, 0},
      {"on the band's inner edge", 144, 0},       {"10 points into the bottom band", 266, 3.5},
      {"below the visible area", 400, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(ReorderAutoscroller::step(c.y, 100, 300, 44, 14), c.step, 1e-9);
  }
}

TEST(ReorderAutoscroller, ticksScrollByTheStepAndTellOnlyWhatWasApplied) {
  auto view = std::make_shared<FakeReorderScrollView>();
  ReorderAutoscroller scroller;
  scroller.scrollView = view;
  std::vector<double> told;
  scroller.onScroll = [&](double applied) { told.push_back(applied); };

  view->pointer = 34;
  scroller.tick();
  EXPECT_NEAR(view->shape.visibleMinY, 96.5, 1e-9);

  // At the top nothing moves and nothing is told; likewise at the bottom.
  view->shape.visibleMinY = 0;
  view->pointer = 0;
  scroller.tick();
  view->shape.visibleMinY = 800;
  view->pointer = 200;
  scroller.tick();
  // Content no taller than the view never scrolls.
  view->shape = {.visibleMinY = 0, .visibleHeight = 200, .contentHeight = 150};
  view->pointer = 199;
  scroller.tick();
  EXPECT_EQ(view->shape.visibleMinY, 0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NEAR(told[0], -3.5, 1e-9);

  // A view that went makes the ticks do nothing.
  view.reset();
  scroller.tick();
  EXPECT_EQ(told.size(), 1u);
}

TEST(ReorderAutoscroller, runsSixtyTicksASecondOnOneTimerBetweenStartAndStop) {
  kf::FakeMainLoopClock clock;
  auto view = std::make_shared<FakeReorderScrollView>();
  view->shape.visibleMinY = 500;
  view->pointer = -100;  // above the visible area: the cap
  ReorderAutoscroller scroller;
  scroller.scrollView = view;
  scroller.stop();  // a stop without a start does nothing
  scroller.start();
  scroller.start();
  clock.advance(0.5 + 1e-6);
  EXPECT_NEAR(view->shape.visibleMinY, 500 - 30 * 14, 1e-6);
  scroller.stop();
  EXPECT_FALSE(scroller.isRunning());
  clock.advance(1);
  EXPECT_NEAR(view->shape.visibleMinY, 80, 1e-6);
}

}  // namespace
}  // namespace kestrow::commands
