#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/rendered/gates/LiveGates.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/motion/FakeFrameClock.h"
#include "app/rendered/motion/NoteScrollMotion.h"
#include "app/rendered/scroll/SubtreeScrollHost.h"
#include "app/rendered/scroll/SubtreeScrolling.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::rendered::test {

// The line height of the fixture's notes: 1.6 x the host's font size of 15.
constexpr double lineHeight = 24;

// A rendered list over source lines of given heights, one line after the other from y = 0.
// Lines are grouped into units (cells) of `unitLines` lines; laying out realises the units that
// meet the viewport plus `ringUnits` on each side and publishes the tops of all their lines as
// the instance's anchors (the anchors of units no longer realised are withdrawn).
class FakePane final : public PaneScrollView {
 public:
  FakePane(std::weak_ptr<NoteRenderInstance> instance, std::vector<double> lineHeights,
           double viewport, double offset = 0)
      : instance_(std::move(instance)), viewport_(viewport), offset_(offset) {
    double y = 0;
    for (const double height : lineHeights) {
      tops_.push_back(y);
      y += height;
    }
    height_ = y;
    reportedHeight_ = y;
  }

  [[nodiscard]] double documentHeight() const override {
    return std::min(height_, std::max(reportedHeight_, revealedBottom_ + viewport_));
  }
  [[nodiscard]] double viewportHeight() const override { return viewport_; }
  [[nodiscard]] double offset() const override { return offset_; }
  void scrollTo(double y) override {
    offset_ = std::clamp(y, 0.0, std::max(documentHeight() - viewport_, 0.0));
    scrolls.push_back(y);
  }
  [[nodiscard]] bool showsList() const override { return showsList_; }
  void layoutNow() override {
    ++layouts;
    if (!showsList_ || !publishes) return;
    const auto instance = instance_.lock();
    if (!instance || tops_.empty()) return;
    const auto unitOf = [this](size_t line) { return static_cast<int64_t>(line) / unitLines; };
    // First line that ends below the top, last line that starts above the bottom.
    const auto first = static_cast<size_t>(std::upper_bound(tops_.begin(), tops_.end(), offset_) -
                                           tops_.begin() - 1);
    const auto last = static_cast<size_t>(
        std::lower_bound(tops_.begin(), tops_.end(), offset_ + viewport_) - tops_.begin() - 1);
    const int64_t firstUnit = std::max<int64_t>(unitOf(first) - ringUnits, 0);
    const int64_t lastUnit = unitOf(last) + ringUnits;
    instance->anchorFrames.clear();
    for (auto line = static_cast<size_t>(firstUnit * unitLines);
         line < tops_.size() && unitOf(line) <= lastUnit; ++line) {
      instance->anchorFrames[static_cast<int64_t>(line)] = tops_[line];
      revealedBottom_ = std::max(revealedBottom_, tops_[line]);
    }
  }

  // The list's estimates made again after a jump: `onEstimate` stands for what they move.
  void estimateAfterJump() override {
    ++estimates;
    if (onEstimate) onEstimate();
  }
  // The list lacks `missingCells` cells where it stands; each call makes one, noting the
  // layouts made so far, and takes `cellCostNs` of the host's work clock.
  bool makeNextMissingCell() override {
    if (missingCells == 0) return false;
    --missingCells;
    layoutsAtCellsMade.push_back(layouts);
    workNs += cellCostNs;
    return true;
  }

  [[nodiscard]] double top(int64_t line) const { return tops_.at(static_cast<size_t>(line)); }
  [[nodiscard]] size_t lineCount() const { return tops_.size(); }
  // The view shows something other than the list: nothing to lay out on demand.
  void setShowsList(bool shows) { showsList_ = shows; }
  // The list reports only `height` until layout further down reveals more.
  void underreportHeight(double height) { reportedHeight_ = height; }
  // The user (or layout) moved the view.
  void setOffset(double y) { offset_ = y; }

  int64_t unitLines = 1;
  int64_t ringUnits = 0;
  bool publishes = true;
  int layouts = 0;
  int estimates = 0;
  int missingCells = 0;
  std::vector<int> layoutsAtCellsMade;
  // Unless a test says otherwise, a cell spends a whole turn's budget: one a turn.
  int64_t cellCostNs = static_cast<int64_t>(SubtreeScrolling::landingTurnBudget * 1e9);
  int64_t workNs = 0;
  std::function<void()> onEstimate;
  std::vector<double> scrolls;

 private:
  std::weak_ptr<NoteRenderInstance> instance_;
  std::vector<double> tops_;
  double height_ = 0;
  double reportedHeight_ = 0;
  double revealedBottom_ = 0;
  double viewport_;
  double offset_;
  bool showsList_ = true;
};

// A rendered note view as the scroll operations read it.
class FakeHost final : public SubtreeScrollHost {
 public:
  [[nodiscard]] std::shared_ptr<NoteRenderInstance> renderInstance() const override {
    return instance;
  }
  [[nodiscard]] bool isActive() const override { return active; }
  [[nodiscard]] double renderedFontSize() const override { return fontSize; }
  [[nodiscard]] double cursorScrolloffFraction() const override { return fraction; }
  [[nodiscard]] double titleTopInset() const override { return titleInset; }
  [[nodiscard]] double mediaMaxHeight() const override { return mediaHeight; }
  [[nodiscard]] std::optional<RestoreTarget>& lastRestoreTarget() override { return restoring; }
  [[nodiscard]] std::optional<LandingUnderWay>& landingUnderWay() override { return landing; }
  [[nodiscard]] std::shared_ptr<PaneScrollView> scrollView() const override { return pane; }
  [[nodiscard]] NoteScrollMotion* scrollMotion() const override { return pane ? motion : nullptr; }
  [[nodiscard]] int64_t workClockNs() const override { return pane ? pane->workNs : 0; }

  std::shared_ptr<NoteRenderInstance> instance;
  bool active = true;
  double fontSize = 15;
  double fraction = 0.25;
  double titleInset = 0;
  double mediaHeight = 400;
  std::optional<RestoreTarget> restoring;
  std::optional<LandingUnderWay> landing;
  std::shared_ptr<FakePane> pane;
  NoteScrollMotion* motion = nullptr;
};

// One note view with its instance, pane, motion and a fake main-loop clock.
struct ScrollFixture {
  ScrollFixture() {
    host->instance = instance;
    host->motion = &motion;
    motion.setInstance(instance);
  }

  // Installs a pane over lines of `lineHeights`.
  FakePane& installPane(std::vector<double> lineHeights, double viewport, double offset = 0) {
    host->pane = std::make_shared<FakePane>(instance, std::move(lineHeights), viewport, offset);
    motion.setPane({.viewport = host->pane, .clock = clock, .offsetForLine = [this](int64_t line) {
                      return layoutLine(line);
                    }});
    return *host->pane;
  }
  void removePane() {
    host->pane.reset();
    motion.setPane({});
  }

  void beginLiveScroll() {
    if (!instance->scrollViewGate) {
      instance->scrollViewGate = std::make_unique<LiveScrollGate>(scrollEvents);
    }
    scrollEvents.willStartLiveScroll.emit();
  }
  void endLiveScroll() { scrollEvents.didEndLiveScroll.emit(); }

  // Runs `body` as a task of the view (it stops once the view is gone).
  template <class Body>
  void spawn(Body body) {
    kf::spawnMain(std::weak_ptr<FakeHost>(host), std::move(body));
  }

  kf::FakeMainLoopClock loop;
  LiveScrollEvents scrollEvents;
  std::shared_ptr<NoteRenderInstance> instance = std::make_shared<NoteRenderInstance>();
  std::shared_ptr<FakeFrameClock> clock = std::make_shared<FakeFrameClock>();
  bool reduceMotion = false;
  // The list's own idea of a line's position, when it has one.
  std::function<std::optional<double>(int64_t)> layoutLine = [](int64_t) {
    return std::optional<double>();
  };
  NoteScrollMotion motion{MotionEnvironment{.reduceMotion = [this] { return reduceMotion; }}};
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  SubtreeScrolling scrolling{host};
};

}  // namespace kestrow::rendered::test
