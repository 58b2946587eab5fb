#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "app/rendered/pane/ui/RenderedListView.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::rendered {
namespace {

using test::pumpUntil;
using test::settle;

// Items whose estimates and measured heights differ by item (a list of the heights a cell
// measures, and of the estimates the layout starts from).
class EstimatedItems : public ListLayoutDataSource {
 public:
  std::vector<double> estimates;
  int64_t unitCount() const override { return static_cast<int64_t>(estimates.size()); }
  double spacingBeforeItem(int64_t) const override { return 8; }
  double estimatedHeightForItem(int64_t index) const override {
    return estimates[static_cast<size_t>(index)];
  }
  bool itemStartsWithSectionHeading(int64_t) const override { return false; }
  std::optional<uint64_t> sectionOfItem(int64_t) const override { return std::nullopt; }
};

class MeasuredCell : public ListCell {
 public:
  explicit MeasuredCell(double height) : height_(height) {}
  double preferredHeight(double, double) override { return height_; }
  void setItem(std::optional<int64_t>) override {}

 private:
  double height_;
};

// Hands out cells that measure the given heights, and keeps the heights the layout took in
// while a cell is away only when told to.
class MeasuredCells : public ListCellSource {
 public:
  std::vector<double> measured;
  int64_t made = 0;
  std::unique_ptr<ListCell> makeCell(int64_t item) override {
    ++made;
    return std::make_unique<MeasuredCell>(measured[static_cast<size_t>(item)]);
  }
  void releaseCell(int64_t, std::unique_ptr<ListCell>) override {}
};

// A cell of a fixed height holding one button when its item is a multiple of `every`, named by
// the item.
class StopCell : public ListCell {
 public:
  StopCell(int64_t item, int64_t every) {
    set_layout_manager(Gtk::BinLayout::create());
    if (item % every == 0) {
      button_.set_name(std::to_string(item));
      button_.set_parent(*this);
    }
  }
  ~StopCell() override {
    if (button_.get_parent() != nullptr) button_.unparent();
  }
  double preferredHeight(double, double) override { return 60; }
  void setItem(std::optional<int64_t>) override {}

 private:
  Gtk::Button button_;
};

class StopCells : public ListCellSource {
 public:
  int64_t every = 4;
  std::unique_ptr<ListCell> makeCell(int64_t item) override {
    return std::make_unique<StopCell>(item, every);
  }
  void releaseCell(int64_t, std::unique_ptr<ListCell>) override {}
};

class RenderedListViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // Shows the items, or shows them anew in the list already up.
  void show(std::vector<double> estimates, std::vector<double> measured) {
    source_.estimates = std::move(estimates);
    cells_.measured = std::move(measured);
    layout_.selfSizedHeights.clear();
    if (list_) {
      list_->reloadAll();
      list_->scrollTo(0);
      settle();
      return;
    }
    layout_.dataSource = &source_;
    list_ = std::make_unique<RenderedListView>(layout_, cells_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::ALWAYS);
    scroller_.set_child(*list_);
    window_.set_default_size(400, 300);
    window_.set_child(scroller_);
    window_.present();
    ASSERT_TRUE(pumpUntil([&] { return list_->allocationCount() > 0; }));
    settle();
  }
  void TearDown() override {
    window_.destroy();
    list_.reset();
    layout_.dataSource = nullptr;
  }

  // Runs a few more frames and answers how many cells and allocations they took.
  struct Extra {
    int64_t cells = 0;
    int64_t allocations = 0;
  };
  Extra framesAfterSettling() {
    const int64_t cells = cells_.made;
    const int64_t allocations = list_->allocationCount();
    for (int frame = 0; frame < 5; ++frame) {
      list_->queue_allocate();
      settle();
    }
    return {.cells = cells_.made - cells, .allocations = list_->allocationCount() - allocations};
  }

  EstimatedItems source_;
  MeasuredCells cells_;
  RenderedListLayout layout_;
  std::unique_ptr<RenderedListView> list_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Window window_;
};

std::vector<double> repeated(std::vector<double> pattern, size_t count) {
  std::vector<double> out;
  for (size_t i = 0; i < count; ++i) out.push_back(pattern[i % pattern.size()]);
  return out;
}

TEST_F(RenderedListViewTest, measuredHeightsThatDifferFromTheEstimatesSettleInPlace) {
  struct Case {
    const char* name;
    std::vector<double> estimates;
    std::vector<double> measured;
  };
  const std::vector<Case> cases{
      {.name = "taller", .estimates = {20}, .measured = {180}},
      {.name = "shorter", .estimates = {400}, .measured = {30}},
      {.name = "mixed", .estimates = {20, 400, 60}, .measured = {250, 15, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(repeated(c.estimates, 400), repeated(c.measured, 400));
    list_->scrollTo(6000);
    settle();

    const auto extra = framesAfterSettling();
    EXPECT_EQ(extra.cells, 0);
    EXPECT_LE(extra.allocations, 10);
    // The drawn rows are the measured ones, each at floor(top - value).
    const double value = list_->scrollValue();
    const auto visible = list_->visibleItems();
    ASSERT_FALSE(visible.empty());
    for (int64_t item : visible) {
      SCOPED_TRACE(item);
      const auto i = static_cast<size_t>(item);
      EXPECT_DOUBLE_EQ(layout_.itemHeights()[i], cells_.measured[i]);
      graphene_rect_t bounds;
      ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(list_->cellAt(item)->gobj()),
                                            list_->Gtk::Widget::gobj(), &bounds));
      EXPECT_EQ(bounds.origin.y, std::floor(layout_.cumulativeY()[i] - value));
    }
  }
}

TEST_F(RenderedListViewTest, aBandGoingBackAndForthKeepsItsCells) {
  // The window moves by a few rows and back, frame after frame, as it does when a measured
  // height shifts the items and the reading position is put back: the cells it leaves and
  // comes back to are made once.
  show(repeated({30, 90}, 600), repeated({120, 60}, 600));
  const double positions[] = {8000, 8240};
  for (double y : positions) {
    list_->scrollTo(y);
    settle();
  }
  const int64_t madeOnce = cells_.made;
  for (int turn = 0; turn < 20; ++turn) {
    list_->scrollTo(positions[turn % 2]);
    settle();
  }
  EXPECT_EQ(cells_.made, madeOnce);

  // Far away the cells go: only the items around the viewport keep theirs.
  list_->scrollTo(30000);
  settle();
  for (int64_t item : list_->realizedItems()) {
    SCOPED_TRACE(item);
    EXPECT_GT(layout_.cumulativeY()[static_cast<size_t>(item)], 30000 - 2 * 300);
  }
}

TEST_F(RenderedListViewTest, aLayoutAtANewPlaceMakesOnlyTheCellsItShows) {
  // Estimates far short of the measured heights: the cells measured first push the rest of the
  // estimated band out of view, and those are not made for this frame.
  show(repeated({20}, 400), repeated({180}, 400));
  const std::vector<int64_t> before = list_->realizedItems();
  list_->scrollTo(6000);
  list_->layoutNow();
  const std::vector<int64_t> visible = list_->visibleItems();
  ASSERT_FALSE(visible.empty());
  const std::set<int64_t> shown(visible.begin(), visible.end());
  for (int64_t item : list_->realizedItems()) {
    if (std::find(before.begin(), before.end(), item) != before.end()) continue;
    EXPECT_TRUE(shown.contains(item)) << item;
  }
  settle();
  EXPECT_EQ(framesAfterSettling().cells, 0);
}

TEST_F(RenderedListViewTest, cellsMadeOneAtATimeBeforeALayoutLandItAsOneLayoutWould) {
  // A jump far away may make its landing's cells one a step before laying out: the layout then
  // makes none, and shows the same rows at the same offset as a layout that made them all.
  struct Case {
    const char* name;
    std::vector<double> estimates;
    std::vector<double> measured;
    int64_t ring = 0;
    bool pinned = false;  // measured heights above the viewport move the offset
  };
  const std::vector<Case> cases{
      {.name = "taller than estimated", .estimates = {20}, .measured = {180}},
      {.name = "shorter than estimated", .estimates = {400}, .measured = {30}},
      {.name = "mixed, with a ring",
       .estimates = {20, 400, 60},
       .measured = {250, 15, 60},
       .ring = 2},
      {.name = "taller, with a ring, pinned",
       .estimates = {30, 90},
       .measured = {120, 60},
       .ring = 2,
       .pinned = true},
  };
  struct Landing {
    std::vector<int64_t> visible;
    double value = 0;
    std::vector<double> tops;
  };
  const auto landing = [&] {
    Landing out{.visible = list_->visibleItems(), .value = list_->scrollValue()};
    for (int64_t item : out.visible) out.tops.push_back(layout_.cumulativeY()[size_t(item)]);
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layout_.retainedRingCount = c.ring;
    show(repeated(c.estimates, 400), repeated(c.measured, 400));
    layout_.aboveViewportPinActive = c.pinned;
    list_->scrollTo(9000);
    list_->layoutNow();
    const Landing atOnce = landing();
    ASSERT_FALSE(atOnce.visible.empty());
    layout_.aboveViewportPinActive = false;

    show(repeated(c.estimates, 400), repeated(c.measured, 400));
    layout_.aboveViewportPinActive = c.pinned;
    list_->scrollTo(9000);
    const int64_t allocations = list_->allocationCount();
    int steps = 0;
    while (steps < 100) {
      const int64_t made = cells_.made;
      if (!list_->makeNextMissingCell()) break;
      EXPECT_EQ(cells_.made, made + 1);
      ++steps;
    }
    EXPECT_GT(steps, 0);
    EXPECT_LT(steps, 100);
    EXPECT_EQ(list_->allocationCount(), allocations);
    const int64_t made = cells_.made;
    list_->layoutNow();
    EXPECT_EQ(cells_.made, made);
    const Landing stepped = landing();
    EXPECT_EQ(stepped.visible, atOnce.visible);
    EXPECT_EQ(stepped.value, atOnce.value);
    EXPECT_EQ(stepped.tops, atOnce.tops);
    layout_.aboveViewportPinActive = false;
  }
}

TEST_F(RenderedListViewTest, cellsMadeInRunsMatchTheSameCellsMadeOneAStep) {
  // A landing makes its cells in runs, as many a turn as its budget allows: after each run the
  // cells, the column and the offset are those the same number of single steps leave.
  struct Case {
    const char* name;
    std::vector<double> estimates;
    std::vector<double> measured;
    int64_t ring = 0;
    bool pinned = false;
  };
  const std::vector<Case> cases{
      {.name = "taller than estimated", .estimates = {20}, .measured = {70}},
      {.name = "mixed, with a ring",
       .estimates = {20, 400, 60},
       .measured = {250, 15, 60},
       .ring = 2},
      {.name = "taller, with a ring, pinned",
       .estimates = {30, 90},
       .measured = {120, 60},
       .ring = 2,
       .pinned = true},
  };
  struct State {
    std::vector<int64_t> realized;
    double value = 0;
    std::vector<double> tops;
    bool operator==(const State&) const = default;
  };
  const auto state = [&] {
    return State{.realized = list_->realizedItems(),
                 .value = list_->scrollValue(),
                 .tops = layout_.cumulativeY()};
  };
  const auto jump = [&](const Case& c) {
    show(repeated(c.estimates, 400), repeated(c.measured, 400));
    layout_.aboveViewportPinActive = c.pinned;
    list_->scrollTo(9000);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layout_.retainedRingCount = c.ring;
    jump(c);
    std::vector<State> stepped{state()};
    while (stepped.size() < 100 && list_->makeNextMissingCell()) stepped.push_back(state());
    ASSERT_GT(stepped.size(), 3u);
    ASSERT_LT(stepped.size(), 100u);

    // Runs of a few cells, and one run that makes them all; then runs cut short by a limit.
    for (const int run : {2, 3, 1000}) {
      SCOPED_TRACE(run);
      jump(c);
      size_t made = 0;
      for (int turn = 0; turn < 100; ++turn) {
        int inRun = 0;
        const auto cells = list_->makeMissingCells(1000, [&] { return ++inRun < run; });
        made += static_cast<size_t>(cells.made);
        ASSERT_LT(made, stepped.size());
        EXPECT_EQ(state(), stepped[made]);
        if (cells.done) break;
        EXPECT_EQ(cells.made, run);
      }
      EXPECT_EQ(made + 1, stepped.size());
    }
    jump(c);
    for (int limit : {2, 1, 0}) {
      const auto cells = list_->makeMissingCells(limit, [] { return true; });
      EXPECT_EQ(cells.made, limit);
      EXPECT_TRUE(cells.done);
    }
    EXPECT_EQ(state(), stepped[3]);
    layout_.aboveViewportPinActive = false;
  }
}

TEST_F(RenderedListViewTest, cellsLeftFarBehindAreDroppedOnceTheLoopIsIdle) {
  // A jump far away lays the new place out at once; the cells it left go in an idle turn, and
  // a band that came back to them before that keeps them.
  show(repeated({30, 90}, 600), repeated({120, 60}, 600));
  const std::vector<int64_t> before = list_->realizedItems();
  ASSERT_FALSE(before.empty());
  list_->scrollTo(30000);
  list_->layoutNow();
  ASSERT_FALSE(list_->visibleItems().empty());
  EXPECT_GT(list_->visibleItems().front(), before.back());
  for (int64_t item : before) EXPECT_NE(list_->cellAt(item), nullptr) << item;
  settle();
  for (int64_t item : before) EXPECT_EQ(list_->cellAt(item), nullptr) << item;

  const std::vector<int64_t> far = list_->realizedItems();
  list_->scrollTo(0);
  list_->layoutNow();
  const int64_t made = cells_.made;
  list_->scrollTo(30000);
  list_->layoutNow();
  EXPECT_EQ(cells_.made, made);
  settle();
  for (int64_t item : far) EXPECT_NE(list_->cellAt(item), nullptr) << item;
}

TEST_F(RenderedListViewTest, aHeightChangeSlidesTheRowsBelowFromWhereTheyStoodToTheirFrames) {
  struct Case {
    const char* name;
    bool animations;
    double before;  // the second item's height before and after
    double after;
  };
  const Case cases[] = {
      {"collapse", true, 150, 20},
      {"expand", true, 20, 150},
      {"animations off", false, 150, 20},
  };
  GtkSettings* settings = gtk_settings_get_default();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_object_set(settings, "gtk-enable-animations", c.animations, nullptr);
    // All four rows in the 300-high viewport.
    show({40, c.before, 30, 30}, {40, c.before, 30, 30});
    ASSERT_NE(list_->cellAt(3), nullptr);
    const int stood = list_->cellAt(2)->get_allocation().get_y();
    ASSERT_EQ(stood, static_cast<int>(40 + 8 + c.before + 8));

    list_->slideNextHeightChange();
    source_.estimates[1] = c.after;
    cells_.measured[1] = c.after;
    layout_.forgetSelfSizedHeight(1);
    list_->reloadItems({1});
    list_->layoutNow();
    const int frame = static_cast<int>(40 + 8 + c.after + 8);
    // Before the slide's first frame the rows below stand where they stood; with animations
    // off they are at their frames at once.
    EXPECT_EQ(list_->cellAt(2)->get_allocation().get_y(), c.animations ? stood : frame);
    EXPECT_EQ(list_->isSlidingHeights(), c.animations);

    ASSERT_TRUE(pumpUntil([&] { return !list_->isSlidingHeights(); }));
    settle();
    EXPECT_EQ(list_->cellAt(2)->get_allocation().get_y(), frame);
    EXPECT_EQ(list_->cellAt(3)->get_allocation().get_y(), frame + 38);
  }
  g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
}

TEST(RenderedListViewFocus, tabGoesOnPastTheCellsMadeAndKeepsTheFocusedStopInView) {
  gtk_init();
  Gtk::init_gtkmm_internals();
  EstimatedItems source;
  source.estimates = repeated({60}, 200);
  StopCells cells;
  RenderedListLayout layout;
  layout.dataSource = &source;
  auto list = std::make_unique<RenderedListView>(layout, cells);
  Gtk::ScrolledWindow scroller;
  scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::ALWAYS);
  scroller.set_child(*list);
  Gtk::Window window;
  window.set_default_size(400, 300);
  window.set_child(scroller);
  window.present();
  ASSERT_TRUE(pumpUntil([&] { return list->allocationCount() > 0; }));
  settle();
  const int64_t madeAtFirst = list->realizedItems().back();
  ASSERT_LT(madeAtFirst, 60);

  // The stop the focus is on: its item, and whether it lies inside the viewport.
  auto focused = [&]() -> std::pair<int64_t, bool> {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.gobj()));
    if (focus == nullptr || !GTK_IS_BUTTON(focus)) return {-1, false};
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(focus, list->Gtk::Widget::gobj(), &bounds)) return {-1, false};
    const bool inView =
        bounds.origin.y >= 0 && bounds.origin.y + bounds.size.height <= list->get_height();
    return {std::stoll(gtk_widget_get_name(focus)), inView};
  };
  auto move = [&](GtkDirectionType direction) {
    gtk_widget_child_focus(GTK_WIDGET(window.gobj()), direction);
    settle();
    return focused();
  };

  ASSERT_TRUE(move(GTK_DIR_TAB_FORWARD).first == 0);
  for (int64_t item = 4; item <= 120; item += 4) {
    SCOPED_TRACE(item);
    EXPECT_EQ(move(GTK_DIR_TAB_FORWARD), std::make_pair(item, true));
  }
  EXPECT_GT(list->scrollValue(), 0);
  for (int64_t item = 116; item >= 0; item -= 4) {
    SCOPED_TRACE(item);
    EXPECT_EQ(move(GTK_DIR_TAB_BACKWARD), std::make_pair(item, true));
  }
  window.unset_child();
  list.reset();
  layout.dataSource = nullptr;
}

}  // namespace
}  // namespace kestrow::rendered
