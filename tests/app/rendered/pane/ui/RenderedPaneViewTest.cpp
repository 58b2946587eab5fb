#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/SectionHeightEstimator.h"
#include "app/rendered/pane/SectionSlicePlanner.h"
#include "app/rendered/pane/ui/RenderedPaneView.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "core/document/ItemNode.h"
#include "tests/app/rendered/pane/PaneTestSections.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::rendered {
namespace {

using test::block;
using test::looseRun;
using test::makeGroup;
using test::makeSection;

// A body of a fixed height that a test can change.
class FakeBody : public RenderedBodyView {
 public:
  explicit FakeBody(int height) { resize(height); }
  ~FakeBody() override {
    if (box_.get_parent()) box_.unparent();
  }
  Gtk::Widget& widget() override { return box_; }
  void resize(int height) {
    box_.set_size_request(-1, height);
    contentChanged().emit();
  }

 private:
  Gtk::Box box_;
};

class FakeBodies : public SectionBodyFactory {
 public:
  std::shared_ptr<RenderedBodyView> makeBody(const RenderedFlatUnit& unit, bool,
                                             const RenderContext&) override {
    ++made;
    const int height = std::holds_alternative<SectionHeadingUnit>(unit)     ? 50
                       : std::holds_alternative<RenderedSectionSlice>(unit) ? 200
                                                                            : 120;
    return std::make_shared<FakeBody>(height + extra);
  }
  int made = 0;
  // Added to every body made from now on, as a display setting that draws taller would.
  int extra = 0;
};

using test::pumpUntil;
using test::settle;

class RenderedPaneViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // A small section, then one of `items` loose items (cut into slices of 20), then another.
  void open(int items) {
    show({
        makeSection(u"a", u"A", 0, {makeGroup(u"ga", looseRun(3, 1))}),
        makeSection(u"b", u"B", 5, {makeGroup(u"gb", looseRun(items, 6))}),
        makeSection(u"c", u"C", items + 10, {makeGroup(u"gc", looseRun(2, items + 11))}),
    });
  }
  void show(std::vector<RenderedSectionPtr> sections) {
    instance_ = std::make_shared<NoteRenderInstance>();
    instance_->sections.set(std::move(sections));
    pane_ = std::make_unique<RenderedPaneView>(instance_, &bodies_);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, 400);
    window_->set_child(*pane_);
    inputs_.pane.noteTitle = u"Plan";
    inputs_.pane.bottomInset = 40;
    inputs_.sheet = RenderedSectionSheetConfiguration{
        .fillColor = kf::Rgba{.red = 0.96, .green = 0.95, .blue = 0.9, .alpha = 1},
        .borderColor = kf::Rgba{.red = 0.6, .green = 0.6, .blue = 0.6, .alpha = 1},
        .borderWidth = 1};
    pane_->update(inputs_);
    window_->present();
    ASSERT_TRUE(pumpUntil([&] { return pane_->listView().allocationCount() > 0; }));
    settle();
  }
  void TearDown() override {
    if (window_) window_->destroy();
    pane_.reset();
    window_.reset();
  }

  RenderedListView& list() { return pane_->listView(); }
  RenderedListLayout& layout() { return pane_->layout(); }
  // Lays the list out as a caret follow's jump far from where the estimates were made does:
  // the estimates made again around the new offset, then the list laid out there.
  void layOutAfterJump() {
    pane_->estimateAfterJump();
    list().layoutNow();
  }
  void scrollTo(double y) {
    list().scrollTo(y);
    settle();
  }
  double top(int64_t item) { return layout().cumulativeY()[static_cast<size_t>(item)]; }
  // The body host of each unit with a cell, by the unit's stable id.
  std::map<kf::Text, uint64_t> bodyHosts() {
    std::map<kf::Text, uint64_t> hosts;
    const auto& plan = pane_->coordinator().slicePlan();
    for (int64_t item : list().realizedItems()) {
      if (const auto* body = pane_->bodyAt(item)) {
        hosts[stableID(plan[static_cast<size_t>(item)])] = body->anchorHostID();
      }
    }
    return hosts;
  }

  void savePNG(const std::string& name) {
    auto& widget = *pane_;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(widget.gobj()));
    const int width = widget.get_width();
    const int height = widget.get_height();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(node, nullptr);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window_->gobj()));
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    const std::string path = std::string(KESTROW_PANE_SNAPSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(gdk_texture_save_to_png(texture, path.c_str()));
    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
  }

  FakeBodies bodies_;
  PlainTextBodyFactory plainBodies_;
  std::shared_ptr<NoteRenderInstance> instance_;
  std::unique_ptr<RenderedPaneView> pane_;
  std::unique_ptr<Gtk::Window> window_;
  RenderedPaneView::Inputs inputs_;
};

TEST_F(RenderedPaneViewTest, realisesOnlyTheItemsAroundTheViewport) {
  open(2000);
  const int64_t count = pane_->coordinator().unitCount();
  ASSERT_GT(count, 100);
  const auto realized = list().realizedItems();
  ASSERT_FALSE(realized.empty());
  EXPECT_EQ(realized.front(), 0);
  EXPECT_LT(realized.size(), 12U);
  EXPECT_DOUBLE_EQ(list().verticalAdjustment()->get_upper(), layout().totalContentHeight());
  EXPECT_EQ(list().verticalAdjustment()->get_page_size(), list().get_height());

  // Every realised cell sits at floor(top - value) with its measured height.
  scrollTo(20000.7);
  const double value = list().scrollValue();
  EXPECT_DOUBLE_EQ(value, 20000.7);
  for (int64_t item : list().realizedItems()) {
    SCOPED_TRACE(item);
    auto* cell = list().cellAt(item);
    graphene_rect_t bounds;
    ASSERT_TRUE(
        gtk_widget_compute_bounds(GTK_WIDGET(cell->gobj()), list().Gtk::Widget::gobj(), &bounds));
    EXPECT_EQ(bounds.origin.y, std::floor(top(item) - value));
  }
  const auto visible = list().visibleItems();
  ASSERT_FALSE(visible.empty());
  EXPECT_LE(top(visible.front()), value);
  EXPECT_GT(top(visible.front()) + layout().itemHeights()[size_t(visible.front())], value);
  savePNG("rendered-pane-scrolled");
}

TEST_F(RenderedPaneViewTest, aBodyThatGrowsPatchesTheColumnInPlace) {
  open(200);
  const int64_t item = 3;  // the first slice of section b
  ASSERT_NE(pane_->bodyAt(item), nullptr);
  const double before = layout().itemHeights()[item];
  const double next = top(item + 1);
  const int64_t rebuilds = layout().rebuildCount();
  static_cast<FakeBody*>(pane_->bodyAt(item))->resize(static_cast<int>(before) + 100);
  settle();
  EXPECT_EQ(layout().itemHeights()[item], before + 100);
  EXPECT_EQ(top(item + 1), next + 100);
  EXPECT_EQ(layout().rebuildCount(), rebuilds);  // patched, not rebuilt
  savePNG("rendered-pane-grown");
}

TEST_F(RenderedPaneViewTest, cellsWaitWhileTheGateScrollsAndMeasureAfterwards) {
  open(2000);
  bool scrolling = true;
  layout().liveScrollingProvider = [&] { return scrolling; };
  const int before = bodies_.made;
  scrollTo(30000);
  const auto visible = list().visibleItems();
  ASSERT_FALSE(visible.empty());
  for (int64_t item : visible) {
    SCOPED_TRACE(item);
    if (pane_->bodyAt(item) == nullptr) continue;
    EXPECT_TRUE(layout().holidayDeferredFits.contains(item));
    EXPECT_FALSE(layout().selfSizedHeights.contains(item));
  }
  EXPECT_GT(bodies_.made, before);  // built, but not measured

  scrolling = false;
  layout().flushDeferredFits();
  settle();
  EXPECT_TRUE(layout().holidayDeferredFits.empty());
  for (int64_t item : visible) {
    if (pane_->bodyAt(item) == nullptr) continue;
    EXPECT_EQ(layout().selfSizedHeights.at(item), 200);
  }
}

TEST_F(RenderedPaneViewTest, aHeavySliceComesBackFromTheCacheAsTheSameWidget) {
  open(2000);
  const int64_t item = 3;
  RenderedBodyView* body = pane_->bodyAt(item);
  ASSERT_NE(body, nullptr);
  scrollTo(30000);
  EXPECT_EQ(pane_->bodyAt(item), nullptr);
  EXPECT_GE(pane_->coordinator().viewCache().count(), 1);
  scrollTo(0);
  EXPECT_EQ(pane_->bodyAt(item), body);
  // Taken out of the cache: a second cell cannot mount it too.
  const auto key =
      viewCacheKeyFor(pane_->coordinator().slicePlan()[item], {}, layout().layoutWidth(),
                      pane_->coordinator().viewCacheEnvGeneration);
  ASSERT_TRUE(key);
  EXPECT_EQ(pane_->coordinator().viewCache().takeView(*key), nullptr);
}

TEST_F(RenderedPaneViewTest, theReadingPositionStaysWhileItemsAboveAreMeasured) {
  open(2000);
  scrollTo(30000);
  const int64_t first = list().visibleItems().front();
  const double offset = list().scrollValue() - top(first);
  layout().aboveViewportPinActive = true;
  // Items above the viewport learn taller heights (as prewarm or a re-measure would store).
  for (int64_t item = first - 3; item < first; ++item) {
    const auto patch = layout().invalidationContextForPreferredHeight(item, 260);
    list().scrollTo(list().scrollValue() + patch.contentOffsetAdjustmentY);
  }
  settle();
  EXPECT_EQ(list().visibleItems().front(), first);
  EXPECT_NEAR(list().scrollValue() - top(first), offset, 1e-6);
}

// Every table measures the same height, far from the count-based estimate; the measurer notes
// the first line of each table it was asked about.
class LineNotingTableMeasurer : public TableMeasurer {
 public:
  std::optional<double> measureTableHeight(const ChunkValue& chunk, double, std::optional<double>,
                                           const std::optional<std::filesystem::path>&,
                                           double) const override {
    asked.insert(chunk.items.front()->lineNumber());
    return 900;
  }
  mutable std::set<int64_t> asked;
};

// Sections of `sectionLines` lines, each a table of four rows and eight loose items.
constexpr int64_t sectionLines = 20;
std::vector<RenderedSectionPtr> tableSections(int64_t count) {
  std::vector<RenderedSectionPtr> sections;
  for (int64_t s = 0; s < count; ++s) {
    const int64_t line = s * sectionLines;
    auto table = block(ChunkValue::Kind::tableBlock, line + 1, 4);
    table.setColumns({u"a", u"b"});
    std::vector<ChunkValue> chunks{std::move(table)};
    for (auto& chunk : looseRun(8, line + 5)) chunks.push_back(std::move(chunk));
    const kf::Text id = kf::toUtf16("s" + std::to_string(s));
    sections.push_back(makeSection(id, id, line, {makeGroup(u"g" + id, std::move(chunks))}));
  }
  return sections;
}

// The caret follow jumps next to a line far from the view, and the glide after it ends with
// the lists built again (around the offset the glide settled at, for the unit list of the edit
// that moved the caret). Rows the jump met must stay where they are then, so the jump makes the
// estimates around where it lands, tables measured, as that later build will.
TEST_F(RenderedPaneViewTest, aJumpFarDownEstimatesAroundWhereItLandsAsTheNextBuildWill) {
  auto sections = tableSections(80);
  show(sections);
  LineNotingTableMeasurer measurer;
  pane_->estimator().tableMeasurer = &measurer;
  layout().needsRebuild = true;
  list().layoutNow();
  settle();
  // Only the tables near the top were measured: the unit list's count of them is spent there.
  ASSERT_FALSE(measurer.asked.empty());
  ASSERT_LT(*measurer.asked.rbegin(), 20 * sectionLines);
  measurer.asked.clear();

  list().scrollTo(0.7 * layout().totalContentHeight());
  layOutAfterJump();
  ASSERT_FALSE(list().visibleItems().empty());
  EXPECT_FALSE(measurer.asked.empty());
  EXPECT_GT(measurer.asked.empty() ? 0 : *measurer.asked.begin(), 30 * sectionLines);
  const auto shown = list().visibleItems();
  std::vector<double> offsets;
  for (int64_t item : shown) offsets.push_back(top(item) - list().scrollValue());

  // The edit's unit list (a section appended far below), then the build after the glide.
  instance_->convergenceKind = NoteRenderInstance::ConvergenceKind::deepBelow;
  sections.push_back(makeSection(u"end", u"End", 80 * sectionLines,
                                 {makeGroup(u"gend", looseRun(3, 80 * sectionLines + 1))}));
  instance_->sections.set(sections);
  instance_->rebuildGeneration.set(instance_->rebuildGeneration.get() + 1);
  settle();
  layout().needsRebuild = true;
  list().layoutNow();
  settle();

  EXPECT_EQ(list().visibleItems(), shown);
  for (size_t i = 0; i < shown.size() && i < list().visibleItems().size(); ++i) {
    SCOPED_TRACE(testing::Message() << "item " << shown[i]);
    EXPECT_NEAR(top(shown[i]) - list().scrollValue(), offsets[i], 1e-6);
  }
}

// The caret follow's jump makes the cells of its landing one a turn before it lays the list out
// there: the rows, their places, the offset and the anchors the follow reads are those of the
// jump that makes them all in its layout.
TEST_F(RenderedPaneViewTest, aJumpWhoseCellsAreMadeAheadLandsAsTheJumpThatMakesThemInItsLayout) {
  struct Landing {
    std::vector<int64_t> visible;
    double value = 0;
    std::vector<double> tops;
    std::map<int64_t, double> anchors;
  };
  const auto jump = [&](bool cellsAhead) {
    show(tableSections(80));
    LineNotingTableMeasurer measurer;
    pane_->estimator().tableMeasurer = &measurer;
    layout().needsRebuild = true;
    list().layoutNow();
    settle();
    list().scrollTo(0.7 * layout().totalContentHeight());
    if (cellsAhead) {
      pane_->estimateAfterJump();
      const int64_t allocations = list().allocationCount();
      int steps = 0;
      while (steps < 50 && list().makeNextMissingCell()) ++steps;
      EXPECT_GT(steps, 0);
      EXPECT_LT(steps, 50);
      EXPECT_EQ(list().allocationCount(), allocations);
      const int64_t made = list().cellsMade();
      list().layoutNow();
      EXPECT_EQ(list().cellsMade(), made);
    } else {
      layOutAfterJump();
    }
    Landing landing{.visible = list().visibleItems(),
                    .value = list().scrollValue(),
                    .anchors = instance_->anchorFrames};
    for (int64_t item : landing.visible) landing.tops.push_back(top(item));
    pane_->estimator().tableMeasurer = nullptr;
    return landing;
  };
  const Landing atOnce = jump(false);
  ASSERT_FALSE(atOnce.visible.empty());
  const Landing ahead = jump(true);
  EXPECT_EQ(ahead.visible, atOnce.visible);
  EXPECT_EQ(ahead.value, atOnce.value);
  EXPECT_EQ(ahead.tops, atOnce.tops);
  EXPECT_EQ(ahead.anchors, atOnce.anchors);
}

// The same jump followed by the glide down to the caret, as the pane's motion drives it, and
// the build of the settle. The jump measures only the tables above where it lands (those below
// are shown by the glide or left to later builds); the rows shown at the glide's end stay where
// they are, and so does the row that sat at the landing view's bottom edge (where the jump puts
// the caret).
TEST_F(RenderedPaneViewTest, aJumpMeasuresOnlyTheTablesAboveItsViewAndNoRowMovesAfterTheGlide) {
  show(tableSections(80));
  LineNotingTableMeasurer measurer;
  pane_->estimator().tableMeasurer = &measurer;
  // As once the first frame is drawn: estimates below the view are measured however far.
  layout().farEstimatesAllowed = true;
  layout().needsRebuild = true;
  list().layoutNow();
  settle();
  measurer.asked.clear();
  // The y of each section's table (its slice's top) by the table's first line.
  const auto tableTops = [&] {
    std::map<int64_t, double> tops;
    const auto& plan = pane_->coordinator().slicePlan();
    for (size_t item = 0; item < plan.size(); ++item) {
      const auto* slice = std::get_if<RenderedSectionSlice>(&plan[item]);
      if (!slice || slice->chunkStart != 0) continue;
      tops[slice->group->chunkNodes().front().items.front()->lineNumber()] =
          top(static_cast<int64_t>(item));
    }
    return tops;
  };

  const double height = list().get_height();
  list().scrollTo(0.7 * layout().totalContentHeight());
  layOutAfterJump();
  const double landing = list().scrollValue();
  ASSERT_FALSE(measurer.asked.empty());
  const auto tops = tableTops();
  for (int64_t line : measurer.asked) {
    SCOPED_TRACE(testing::Message() << "table at line " << line);
    EXPECT_LT(tops.at(line), landing);
  }
  const int64_t caretItem = layout().firstItemIndex(landing + height - 1);
  measurer.asked.clear();

  // The glide: three quarters of a viewport down in frames, with the motion's band.
  bool gliding = true;
  layout().glideAnimatingProvider = [&] { return gliding; };
  layout().glideDirectionProvider = [&] { return gliding ? 1 : 0; };
  for (int frame = 1; frame <= 6; ++frame) {
    list().scrollTo(landing + 0.75 * height * frame / 6);
    settle();
  }
  gliding = false;
  const double settled = list().scrollValue();
  const auto shown = list().visibleItems();
  ASSERT_FALSE(shown.empty());
  std::vector<double> offsets;
  for (int64_t item : shown) offsets.push_back(top(item) - settled);
  const double caretOffset = top(caretItem) - settled;

  layout().resetGlideBand();
  settle();
  EXPECT_EQ(list().scrollValue(), settled);
  EXPECT_EQ(list().visibleItems(), shown);
  for (size_t i = 0; i < shown.size() && i < list().visibleItems().size(); ++i) {
    SCOPED_TRACE(testing::Message() << "item " << shown[i]);
    EXPECT_NEAR(top(shown[i]) - settled, offsets[i], 1e-6);
  }
  EXPECT_NEAR(top(caretItem) - settled, caretOffset, 1e-6);
  EXPECT_GE(top(caretItem) + layout().itemHeights()[static_cast<size_t>(caretItem)], settled);
  EXPECT_LT(top(caretItem), settled + height);
}

// A build of the lists measures a few of the tables below the view that no earlier unit list
// measured (none a jump's build); the rest of the count is measured by builds made when the
// main loop is idle, and none of them moves a row in view.
TEST_F(RenderedPaneViewTest, theTablesBelowTheViewAreMeasuredAFewInEachBuild) {
  struct Case {
    const char* name;
    bool jump;
    size_t belowInTheFirstBuild;
  };
  const Case cases[] = {
      {.name = "a build", .jump = false, .belowInTheFirstBuild = 3},
      {.name = "a jump's build", .jump = true, .belowInTheFirstBuild = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(tableSections(80));
    layout().farEstimatesAllowed = true;
    const double height = list().get_height();
    scrollTo(0.5 * layout().totalContentHeight());
    // No table was measured before.
    LineNotingTableMeasurer measurer;
    pane_->estimator().tableMeasurer = &measurer;

    // Each build of the lists anew for a unit list of its own, as an edit's plan gives.
    const auto tablesBelow = [&](double bottom) {
      size_t below = 0;
      const auto& plan = pane_->coordinator().slicePlan();
      for (size_t item = 0; item < plan.size(); ++item) {
        const auto* slice = std::get_if<RenderedSectionSlice>(&plan[item]);
        if (!slice || slice->chunkStart != 0) continue;
        const int64_t line = slice->group->chunkNodes().front().items.front()->lineNumber();
        if (measurer.asked.contains(line) && top(static_cast<int64_t>(item)) >= bottom) ++below;
      }
      return below;
    };
    const double value = list().scrollValue();
    const auto shown = list().visibleItems();
    std::vector<double> offsets;
    for (int64_t item : shown) offsets.push_back(top(item) - value);
    if (c.jump) {
      layOutAfterJump();
    } else {
      pane_->estimator().clearStubHeights();
      layout().needsRebuild = true;
      list().layoutNow();
    }
    EXPECT_EQ(tablesBelow(value + height), c.belowInTheFirstBuild);
    const size_t first = measurer.asked.size();

    settle();
    EXPECT_GT(tablesBelow(value + height), c.belowInTheFirstBuild);
    EXPECT_LE(measurer.asked.size(), UnitEstimator::tablesMeasuredPerPlan);
    EXPECT_GT(measurer.asked.size(), first);
    EXPECT_EQ(list().scrollValue(), value);
    EXPECT_EQ(list().visibleItems(), shown);
    for (size_t i = 0; i < shown.size() && i < list().visibleItems().size(); ++i) {
      SCOPED_TRACE(testing::Message() << "item " << shown[i]);
      EXPECT_NEAR(top(shown[i]) - value, offsets[i], 1e-6);
    }

    // The next unit list of the same tables grants them again in one build: the measurer's
    // cache answers those it measured before.
    const auto measured = measurer.asked;
    measurer.asked.clear();
    const int64_t builds = layout().rebuildCount();
    pane_->estimator().clearStubHeights();
    layout().needsRebuild = true;
    list().layoutNow();
    settle();
    EXPECT_EQ(measurer.asked, measured);
    EXPECT_EQ(layout().rebuildCount(), builds + 1);
    TearDown();
  }
}

// The idle work a layout leaves runs a job a main-loop turn: a build that grants tables below
// the view and the measuring of the units ahead never share one.
TEST_F(RenderedPaneViewTest, theBuildsThatGrantTablesAndTheMeasuringAheadRunOnTurnsOfTheirOwn) {
  show(tableSections(80));
  layout().farEstimatesAllowed = true;
  LineNotingTableMeasurer measurer;
  pane_->estimator().tableMeasurer = &measurer;
  list().scrollTo(0.5 * layout().totalContentHeight());
  pane_->estimator().clearStubHeights();
  layout().needsRebuild = true;
  list().layoutNow();
  ASSERT_TRUE(pane_->estimator().grantsWaitBelow());
  const int64_t builds = layout().rebuildCount();
  const int made = bodies_.made;
  int sharedTurns = 0;
  for (int turn = 0; turn < 2000 && g_main_context_pending(nullptr); ++turn) {
    const int64_t buildsBefore = layout().rebuildCount();
    const int madeBefore = bodies_.made;
    g_main_context_iteration(nullptr, FALSE);
    if (layout().rebuildCount() != buildsBefore && bodies_.made != madeBefore) ++sharedTurns;
  }
  EXPECT_GT(layout().rebuildCount(), builds);
  EXPECT_GT(bodies_.made, made);
  EXPECT_EQ(sharedTurns, 0);
  pane_->estimator().tableMeasurer = nullptr;
}

TEST_F(RenderedPaneViewTest, scrollingMeasuresTheNextUnitsAheadAndPublishesAnchors) {
  open(2000);
  // The heading of section b is on screen: its line is published at its top.
  ASSERT_TRUE(instance_->anchorFrames.contains(5));
  EXPECT_EQ(instance_->anchorFrames.at(5), top(2));

  scrollTo(3000);
  const int64_t last = list().visibleItems().back();
  int64_t ahead = 0;
  for (int64_t item = last + 1; item <= last + PrewarmPlanner::unitsPerPass; ++item) {
    if (list().cellAt(item) != nullptr) continue;
    EXPECT_EQ(layout().selfSizedHeights.at(item), 200) << item;
    ++ahead;
  }
  EXPECT_GT(ahead, 0);

  // Off screen, the heading's line is withdrawn.
  EXPECT_FALSE(instance_->anchorFrames.contains(5));
}

// What the rest of a note's build waits for: the first frame that draws rows after a reload,
// not a frame of the rows already up.
TEST_F(RenderedPaneViewTest, rowsDrawnWaitersHearOfTheFirstFrameWithRowsAfterAReload) {
  open(40);
  ASSERT_TRUE(pumpUntil([&] { return list().hasDrawnRows(); }));
  int calls = 0;
  list().whenRowsDrawn([&] { ++calls; });
  list().queue_draw();
  settle();
  EXPECT_EQ(calls, 0);
  list().reloadAll();
  EXPECT_FALSE(list().hasDrawnRows());
  ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
  list().queue_draw();
  settle();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(list().hasDrawnRows());
}

// A convergence pass replaces one run of units: the cells of the units around it stay as
// they were (bound to their new indices), only the run and the chrome rows are made again.
TEST_F(RenderedPaneViewTest, aBatchUpdateKeepsTheCellsOfUnchangedSectionsAndRemakesTheChanged) {
  open(3);
  const auto unitIDs = [&] {
    std::map<kf::Text, int64_t> ids;  // stable unit id -> item
    const auto& plan = pane_->coordinator().slicePlan();
    for (int64_t item : list().realizedItems()) {
      if (pane_->bodyAt(item) != nullptr) ids[stableID(plan[static_cast<size_t>(item)])] = item;
    }
    return ids;
  };
  std::map<kf::Text, uint64_t> hostsBefore;
  for (const auto& [id, item] : unitIDs()) hostsBefore[id] = pane_->bodyAt(item)->anchorHostID();
  ASSERT_GE(hostsBefore.size(), 3U);
  const auto sections = instance_->sections.get();
  const int64_t cellsBefore = list().cellsMade();
  const int bodiesBefore = bodies_.made;

  // Section b is replaced by a longer x; a and c are the same sections as before.
  instance_->convergenceKind = NoteRenderInstance::ConvergenceKind::deepBelow;
  instance_->sections.set(
      {sections[0], makeSection(u"x", u"X", 5, {makeGroup(u"gx", looseRun(4, 6))}), sections[2]});
  instance_->rebuildGeneration.set(instance_->rebuildGeneration.get() + 1);
  settle();

  int64_t chromeCells = 0;
  for (int64_t item : list().realizedItems()) chromeCells += pane_->bodyAt(item) == nullptr;
  int64_t kept = 0;
  int64_t remade = 0;
  for (const auto& [id, item] : unitIDs()) {
    const uint64_t host = pane_->bodyAt(item)->anchorHostID();
    if (const auto it = hostsBefore.find(id); it != hostsBefore.end()) {
      EXPECT_EQ(host, it->second) << kf::toUtf8(id);
      ++kept;
    } else {
      for (const auto& [oldID, oldHost] : hostsBefore) EXPECT_NE(host, oldHost) << kf::toUtf8(id);
      ++remade;
    }
  }
  EXPECT_GE(kept, 2);
  EXPECT_EQ(remade, 1);
  EXPECT_EQ(bodies_.made - bodiesBefore, 1);
  EXPECT_EQ(list().cellsMade() - cellsBefore, chromeCells + remade);
}

TEST_F(RenderedPaneViewTest, anUpdateThatLaysOutItsNewUnitsAtOnceIsNotLaidOutAgain) {
  open(3);
  const auto sections = instance_->sections.get();
  const int64_t unitsBefore = pane_->coordinator().unitCount();
  const int64_t rebuildsBefore = layout().rebuildCount();

  // Section b gives way to one cut into slices: the batch update lays the new units out.
  instance_->convergenceKind = NoteRenderInstance::ConvergenceKind::deepBelow;
  instance_->sections.set(
      {sections[0], makeSection(u"x", u"X", 5, {makeGroup(u"gx", looseRun(70, 6))}), sections[2]});
  instance_->rebuildGeneration.set(instance_->rebuildGeneration.get() + 1);
  settle();

  const int64_t units = pane_->coordinator().unitCount();
  ASSERT_GT(units, unitsBefore);
  EXPECT_EQ(layout().rebuildCount() - rebuildsBefore, 1);
  // The lists are those of the new plan: each unit measured or estimated as it is now.
  ASSERT_EQ(static_cast<int64_t>(layout().itemHeights().size()), units);
  for (int64_t item = 0; item < units; ++item) {
    SCOPED_TRACE(testing::Message() << "item " << item);
    const auto measured = layout().selfSizedHeights.find(item);
    const double expected = measured != layout().selfSizedHeights.end()
                                ? measured->second
                                : pane_->estimator().estimatedHeightForItem(item);
    EXPECT_DOUBLE_EQ(layout().itemHeights()[static_cast<size_t>(item)], expected);
  }
}

// Shown again after being hidden, the pane keeps the section cells that still show their
// section as it is now, and makes again those whose section changed meanwhile.
TEST_F(RenderedPaneViewTest, comingBackKeepsTheCellsOfSectionsThatDidNotChangeWhileHidden) {
  open(3);
  const auto hosts = [&] {
    std::map<kf::Text, uint64_t> ids;  // stable unit id -> body host id
    const auto& plan = pane_->coordinator().slicePlan();
    for (int64_t item : list().realizedItems()) {
      if (const auto* body = pane_->bodyAt(item)) {
        ids[stableID(plan[static_cast<size_t>(item)])] = body->anchorHostID();
      }
    }
    return ids;
  };
  const auto hideAndShow = [&](const std::function<void()>& whileHidden) {
    inputs_.isActive = false;
    pane_->update(inputs_);
    settle();
    whileHidden();
    settle();
    inputs_.isActive = true;
    pane_->update(inputs_);
    settle();
  };
  const auto before = hosts();
  ASSERT_GE(before.size(), 3U);
  const int64_t made = list().cellsMade();
  hideAndShow([] {});
  EXPECT_EQ(hosts(), before);
  // Only the chrome rows on screen were made again.
  int64_t chrome = 0;
  for (int64_t item : list().visibleItems()) chrome += pane_->bodyAt(item) == nullptr;
  EXPECT_EQ(list().cellsMade() - made, chrome);

  // Section b gets new content under the same id while the pane is hidden.
  const auto sections = instance_->sections.get();
  hideAndShow([&] {
    instance_->sections.set(
        {sections[0], makeSection(u"b", u"B", 5, {makeGroup(u"gb", looseRun(4, 6))}), sections[2]});
    instance_->rebuildGeneration.set(instance_->rebuildGeneration.get() + 1);
  });
  const auto after = hosts();
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [id, host] : after) {
    if (id == u"whole-b") {
      EXPECT_NE(host, before.at(id));
    } else {
      EXPECT_EQ(host, before.at(id)) << kf::toUtf8(id);
    }
  }
}

// A body's chevron collapses its section and expands it again. The instance of a note keeps the
// key in the note's display preference, which its rebuilds take the collapsed keys from; an
// instance of no note (a preview) keeps it on itself.
TEST_F(RenderedPaneViewTest, aBodyCollapsesItsSectionThroughThePane) {
  vault::DisplayPreferenceStore preferences(std::nullopt);
  for (const bool ofANote : {false, true}) {
    SCOPED_TRACE(ofANote ? "a note's instance" : "an instance of no note");
    // The window of the case before goes first, with the pane it holds.
    window_.reset();
    pane_.reset();
    open(200);
    if (ofANote) {
      instance_->deps = RenderDependencies{.displayPreferenceStore = &preferences};
      instance_->vaultPath.set(kf::Text(u"n"));
    }
    const auto storedKeys = [&] {
      return preferences.prefs(u"n").value_or(DisplayPreference{}).collapsedSections;
    };
    const auto keptKeys = [&](std::vector<kf::Text> keys) {
      return ofANote ? keys : std::vector<kf::Text>{};
    };
    const int64_t units = pane_->coordinator().unitCount();
    ASSERT_TRUE(bodies_.actions.toggleSectionCollapse);
    bodies_.actions.toggleSectionCollapse(u"b");
    EXPECT_EQ(instance_->collapsedSections.get(), (std::set<kf::Text>{u"B"}));
    EXPECT_EQ(storedKeys(), keptKeys({u"B"}));
    settle();
    // Only the heading of b stays: its ten slices left in one run.
    EXPECT_EQ(pane_->coordinator().unitCount(), units - 10);
    EXPECT_EQ(layout().cumulativeY().size(), static_cast<size_t>(units - 10));
    bodies_.actions.toggleSectionCollapse(u"b");
    settle();
    EXPECT_EQ(pane_->coordinator().unitCount(), units);
    EXPECT_TRUE(storedKeys().empty());
    bodies_.actions.toggleSectionCollapse(u"nothing");  // no such section: nothing happens
    EXPECT_TRUE(instance_->collapsedSections.get().empty());
    EXPECT_TRUE(storedKeys().empty());
  }
}

TEST_F(RenderedPaneViewTest, plainTextBodiesShowTheHeadingsAndItems) {
  instance_ = std::make_shared<NoteRenderInstance>();
  instance_->sections.set(
      {makeSection(u"a", u"Groceries", 0, {makeGroup(u"ga", {test::loose(1), test::loose(2)})})});
  pane_ = std::make_unique<RenderedPaneView>(instance_, &plainBodies_);
  window_ = std::make_unique<Gtk::Window>();
  window_->set_default_size(500, 300);
  window_->set_child(*pane_);
  inputs_.pane.noteTitle = u"";
  inputs_.pane.horizontalContentPadding = 24;
  pane_->update(inputs_);
  window_->present();
  ASSERT_TRUE(pumpUntil([&] { return pane_->listView().allocationCount() > 0; }));
  settle();
  auto* body = pane_->bodyAt(1);
  ASSERT_NE(body, nullptr);
  std::vector<std::string> texts;
  for (auto* child = body->widget().get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) texts.push_back(label->get_text());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Groceries", "x", "x"}));
  EXPECT_GT(layout().selfSizedHeights.at(1), 0);
  savePNG("rendered-pane-plain");
}

TEST_F(RenderedPaneViewTest, aUnitShownAfterADisplaySettingsReloadTakesItsNewHeight) {
  open(400);
  const int64_t far = 8;  // a slice of section b, measured once and then off screen
  scrollTo(top(far));
  const double measured = layout().itemHeights()[far];
  scrollTo(0);
  ASSERT_EQ(list().cellAt(far), nullptr) << "off screen, no cell";

  // What a reload after a display setting change hands the pane: the same sections anew (same
  // ids), drawn taller, with the two generations it raises.
  bodies_.extra = 60;
  instance_->sections.set({
      makeSection(u"a", u"A", 0, {makeGroup(u"ga", looseRun(3, 1))}),
      makeSection(u"b", u"B", 5, {makeGroup(u"gb", looseRun(400, 6))}),
      makeSection(u"c", u"C", 410, {makeGroup(u"gc", looseRun(2, 411))}),
  });
  instance_->displaySettingsGeneration.set(instance_->displaySettingsGeneration.get() + 1);
  instance_->bumpRebuildGeneration();
  settle();

  scrollTo(top(far));
  ASSERT_NE(pane_->bodyAt(far), nullptr);
  EXPECT_EQ(layout().itemHeights()[far], measured + 60);
}

// Under find directives that only moved a body is kept while they reach its unit's items as the
// directives it was built under do, and built again once a directive reaches them otherwise:
// after the directive moved, or after the body's own items moved past the line its rows hold.
TEST_F(RenderedPaneViewTest, bodiesAreBuiltAgainOnlyWhereAMovedFindDirectiveReachesOtherItems) {
  // The heading on line 9, then two slices: the items on lines 10-29 and on lines 30-49.
  std::vector<document::ItemPtr> items;
  std::vector<ChunkValue> chunks;
  for (int64_t line = 10; line < 50; ++line) {
    items.push_back(test::makeItem({.line = line}));
    chunks.push_back(ChunkValue::makeLoose(items.back()));
  }
  inputs_.pane.findDirectives = {{.searchTerm = u"x", .lineNumber = 80}};
  show({makeSection(u"s", u"S", 9, {makeGroup(u"g", std::move(chunks))})});
  std::vector<kf::Text> slices;
  for (const auto& unit : pane_->coordinator().slicePlan()) {
    if (std::holds_alternative<RenderedSectionSlice>(unit)) slices.push_back(stableID(unit));
  }
  ASSERT_EQ(slices.size(), 2U);
  const kf::Text firstSlice = slices[0];
  const kf::Text secondSlice = slices[1];
  ASSERT_EQ(bodyHosts().size(), 3U) << "the heading and both slices have cells";

  const auto moveDirective = [&](int64_t line) {
    return [&, line] {
      inputs_.pane.findDirectives[0].lineNumber = line;
      pane_->update(inputs_);
    };
  };
  const auto moveItems = [&](int64_t by) {
    return [&, by] {
      for (const auto& item : items) {
        item->setRange(document::SourceRange::wholeLine(item->lineNumber() + by));
      }
      instance_->bumpRebuildGeneration();
    };
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    std::set<kf::Text> remade;
  };
  const std::vector<Step> steps = {
      {"below every unit still", moveDirective(81), {}},
      {"into the second slice", moveDirective(40), {secondSlice}},
      {"onto the second slice's first line", moveDirective(30), {secondSlice}},
      {"into the first slice", moveDirective(15), {firstSlice}},
      {"the items two lines down, the directive staying", moveItems(2), {}},
      {"the items four lines up, the second slice past its rows' line 30",
       moveItems(-4),
       {secondSlice}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = bodyHosts();
    const int made = bodies_.made;
    step.change();
    settle();
    const auto after = bodyHosts();
    ASSERT_EQ(after.size(), before.size());
    std::set<kf::Text> remade;
    for (const auto& [id, host] : after) {
      if (host != before.at(id)) remade.insert(id);
    }
    EXPECT_EQ(remade, step.remade);
    EXPECT_EQ(bodies_.made - made, static_cast<int>(step.remade.size()));
  }
}

// The directives of an update equal to the last one's keep its list, which the bodies built
// under it hold too; other directives come as a list of their own.
TEST_F(RenderedPaneViewTest, findDirectivesEqualToTheLastUpdatesKeepItsList) {
  inputs_.pane.findDirectives = {{.searchTerm = u"x", .lineNumber = 80}};
  show({makeSection(u"s", u"S", 9, {makeGroup(u"g", looseRun(3, 10))})});
  struct Step {
    const char* name;
    std::vector<markup::FindDirective> directives;
    bool kept;
  };
  const Step steps[] = {
      {"the same directives", {{.searchTerm = u"x", .lineNumber = 80}}, true},
      {"a directive moved", {{.searchTerm = u"x", .lineNumber = 81}}, false},
      {"the moved one again", {{.searchTerm = u"x", .lineNumber = 81}}, true},
      {"another term", {{.searchTerm = u"y", .lineNumber = 81}}, false},
      {"none", {}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const markup::FindDirectiveList before = pane_->coordinator().envBag->findDirectives;
    const int made = bodies_.made;
    inputs_.pane.findDirectives = step.directives;
    pane_->update(inputs_);
    settle();
    const markup::FindDirectiveList& now = pane_->coordinator().envBag->findDirectives;
    EXPECT_EQ(now.get(), step.directives);
    EXPECT_EQ(now.shares(before), step.kept);
    if (step.kept) {
      EXPECT_EQ(bodies_.made, made);
    }
  }
}

}  // namespace
}  // namespace kestrow::rendered
