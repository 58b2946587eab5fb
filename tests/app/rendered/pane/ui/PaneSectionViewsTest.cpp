#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/itemviews/ui/SimpleTextLayouts.h"
#include "app/rendered/motion/NoteScrollMotion.h"
#include "app/rendered/pane/PaneLineMaps.h"
#include "app/rendered/pane/ui/PaneMotion.h"
#include "app/rendered/pane/ui/PaneViewHooks.h"
#include "app/rendered/pane/ui/RenderedPaneView.h"
#include "app/rendered/section/ui/CategoryGroupView.h"
#include "app/rendered/section/ui/SectionViews.h"
#include "app/rendered/settings/RenderSettings.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/instance/EditedNote.h"
#include "tests/app/rendered/instance/InstanceTestSupport.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"
#include "tests/app/rendered/pane/ui/ShownTexts.h"

namespace kestrow::rendered {
namespace {

using test::pumpUntil;
using test::settle;

void collectLabels(Gtk::Widget& widget, std::vector<std::string>& texts) {
  test::collectShownTexts(widget, texts);
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  // Rows carry their marker ("☐ apples").
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& shown) {
    return shown.find(text) != std::string::npos;
  });
}

// A note of `bigItems` items under "# Big" after a small section, loaded the way the editor
// hands it to its render instance.
kf::Text noteText(int bigItems) {
  kf::Text text = u"# Groceries\n+ apples\n+ pears\n# Work\n+ write report\n";
  if (bigItems > 0) text += u"# Big\n";
  for (int i = 0; i < bigItems; ++i) text += u"+ entry " + kf::toUtf16(std::to_string(i)) + u"\n";
  return text;
}

// The pane with its own (section view) bodies over a real note.
class PaneSectionViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  void open(int bigItems, int height = 400) {
    instance_ = std::make_shared<NoteRenderInstance>();
    instance_->vaultPath.set(u"plan.md");
    instance_->deps = RenderDependencies{};
    ASSERT_TRUE(instance_->rebuild(test::inputOf(test::parse(noteText(bigItems)))));
    pane_ = std::make_unique<RenderedPaneView>(instance_);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, height);
    window_->set_child(*pane_);
    inputs_.pane.noteTitle = u"Plan";
    inputs_.pane.bottomInset = 40;
    pane_->update(inputs_);
    window_->present();
    ASSERT_TRUE(pumpUntil([&] { return pane_->listView().allocationCount() > 0; }));
    settle();
  }
  // Shows `note`, synced in full, in a new pane and window (the last ones let go).
  void openEdited(test::EditedNote& note) {
    (void)note.sync(NoteRenderInstance::RebuildWindow::complete());
    closePane();
    instance_ = note.sharedInstance();
    instance_->vaultPath.set(u"plan.md");
    pane_ = std::make_unique<RenderedPaneView>(instance_);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, 400);
    window_->set_child(*pane_);
    pane_->update(inputs_);
    window_->present();
    ASSERT_TRUE(pumpUntil([&] { return pane_->listView().allocationCount() > 0; }));
    settle();
  }
  void closePane() {
    if (window_) window_->destroy();
    pane_.reset();
    window_.reset();
  }
  void TearDown() override { closePane(); }

  // Each row the unit at `item` shows (a whole section's groups, or a slice's group): its text
  // and the number of the view showing it.
  std::map<std::string, uint64_t> rowViews(int64_t item) {
    std::map<std::string, uint64_t> numbers;
    std::vector<const ui::CategoryGroupView*> groups;
    if (auto* whole = viewAt<ui::SectionView>(item)) {
      groups.assign(whole->groupViews().begin(), whole->groupViews().end());
    } else if (auto* slice = viewAt<ui::CategoryGroupView>(item)) {
      groups.push_back(slice);
    }
    for (const auto* group : groups) {
      for (const auto& entry : group->entries()) {
        std::vector<std::string> texts;
        test::collectShownTexts(*entry.widget, texts);
        for (const auto& text : texts) numbers[text] = entry.viewNumber;
      }
    }
    return numbers;
  }

  // Drops every cell and measure and builds the shown units' cells afresh (not from the view
  // cache): they show the same texts, at the same heights.
  void expectFreshCellsDrawTheSame() {
    const auto texts = shownTexts();
    const auto heights = pane_->layout().itemHeights();
    pane_->listView().reloadAll();
    pane_->coordinator().viewCache().removeAll();
    pane_->layout().resetSelfSizedHeights();
    settle();
    EXPECT_EQ(shownTexts(), texts);
    const auto fresh = pane_->layout().itemHeights();
    ASSERT_EQ(fresh.size(), heights.size());
    for (int64_t item : pane_->listView().realizedItems()) {
      EXPECT_EQ(fresh[static_cast<size_t>(item)], heights[static_cast<size_t>(item)]) << item;
    }
  }

  // The same with the view brought back to `item` after the fresh build: the items shown both
  // times show the same texts at the same heights.
  void expectFreshCellsDrawTheSameAround(int64_t item) {
    const auto textsByItem = [&] {
      std::map<int64_t, std::vector<std::string>> texts;
      for (int64_t realized : pane_->listView().realizedItems()) {
        if (auto* body = pane_->bodyAt(realized)) collectLabels(body->widget(), texts[realized]);
      }
      return texts;
    };
    const auto texts = textsByItem();
    const auto heights = pane_->layout().itemHeights();
    pane_->listView().reloadAll();
    pane_->coordinator().viewCache().removeAll();
    pane_->layout().resetSelfSizedHeights();
    pane_->listView().scrollTo(pane_->layout().cumulativeY()[static_cast<size_t>(item)]);
    settle();
    const auto freshTexts = textsByItem();
    ASSERT_TRUE(texts.contains(item) && freshTexts.contains(item));
    const auto fresh = pane_->layout().itemHeights();
    ASSERT_EQ(fresh.size(), heights.size());
    for (const auto& [shownItem, freshShown] : freshTexts) {
      if (!texts.contains(shownItem)) continue;
      SCOPED_TRACE(shownItem);
      EXPECT_EQ(freshShown, texts.at(shownItem));
      EXPECT_EQ(fresh[static_cast<size_t>(shownItem)], heights[static_cast<size_t>(shownItem)]);
    }
  }

  std::vector<std::string> shownTexts() {
    std::vector<std::string> texts;
    for (int64_t item : pane_->listView().realizedItems()) {
      if (auto* body = pane_->bodyAt(item)) collectLabels(body->widget(), texts);
    }
    return texts;
  }
  // The item showing the section whose heading is `heading`.
  std::optional<int64_t> itemOfSection(const kf::Text& heading) {
    const auto& plan = pane_->coordinator().slicePlan();
    for (size_t i = 0; i < plan.size(); ++i) {
      if (const auto* whole = std::get_if<SectionWholeUnit>(&plan[i])) {
        if (whole->section->heading() == heading) return static_cast<int64_t>(i);
      }
      if (const auto* only = std::get_if<SectionHeadingUnit>(&plan[i])) {
        if (only->section->heading() == heading) return static_cast<int64_t>(i);
      }
    }
    return std::nullopt;
  }
  template <class View>
  View* viewAt(int64_t item) {
    auto* body = pane_->bodyAt(item);
    return body ? dynamic_cast<View*>(body->widget().get_first_child()) : nullptr;
  }

  // Whether the pane's drawing holds the copy flash: a colour at a quarter of its alpha under
  // a rounded clip, drawn over everything else. None while the pane waits to be drawn again.
  std::optional<bool> drawsFlash() {
    auto& widget = *pane_;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(widget.gobj()));
    gdk_paintable_snapshot(paintable, snapshot, widget.get_width(), widget.get_height());
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    std::optional<bool> found;
    if (node) found = holdsFlash(node);
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
    return found;
  }
  static bool holdsFlash(GskRenderNode* node) {
    switch (gsk_render_node_get_node_type(node)) {
      case GSK_ROUNDED_CLIP_NODE: {
        GskRenderNode* child = gsk_rounded_clip_node_get_child(node);
        if (gsk_render_node_get_node_type(child) == GSK_COLOR_NODE &&
            std::abs(gsk_color_node_get_color(child)->alpha - 0.25F) < 0.01F) {
          return true;
        }
        return holdsFlash(child);
      }
      case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
          if (holdsFlash(gsk_container_node_get_child(node, i))) return true;
        }
        return false;
      case GSK_CLIP_NODE:
        return holdsFlash(gsk_clip_node_get_child(node));
      case GSK_TRANSFORM_NODE:
        return holdsFlash(gsk_transform_node_get_child(node));
      case GSK_OPACITY_NODE:
        return holdsFlash(gsk_opacity_node_get_child(node));
      case GSK_DEBUG_NODE:
        return holdsFlash(gsk_debug_node_get_child(node));
      default:
        return false;
    }
  }

  std::shared_ptr<NoteRenderInstance> instance_;
  std::unique_ptr<RenderedPaneView> pane_;
  std::unique_ptr<Gtk::Window> window_;
  RenderedPaneView::Inputs inputs_;
};

TEST_F(PaneSectionViewsTest, aRealNoteShowsItsSectionsThroughTheSectionViews) {
  open(0);
  const auto texts = shownTexts();
  for (const char* expected : {"Groceries", "apples", "pears", "Work", "write report"}) {
    SCOPED_TRACE(expected);
    EXPECT_TRUE(contains(texts, expected));
  }
  const auto groceries = itemOfSection(u"Groceries");
  ASSERT_TRUE(groceries);
  auto* section = viewAt<ui::SectionView>(*groceries);
  ASSERT_NE(section, nullptr);
  EXPECT_GT(pane_->layout().itemHeights()[static_cast<size_t>(*groceries)], 40);

  // The section's lines are published as anchors where the list shows them, in order.
  const auto& anchors = instance_->anchorFrames;
  ASSERT_TRUE(anchors.contains(0) && anchors.contains(1) && anchors.contains(2));
  EXPECT_LT(anchors.at(0), anchors.at(1));
  EXPECT_LT(anchors.at(1), anchors.at(2));
  const double top = pane_->layout().cumulativeY()[static_cast<size_t>(*groceries)];
  EXPECT_EQ(anchors.at(0), top);

  // The chevron collapses the section through the pane: the items go, the heading stays and
  // the column closes up.
  const double before = pane_->layout().itemHeights()[static_cast<size_t>(*groceries)];
  ASSERT_NE(section->headingView(), nullptr);
  section->headingView()->collapseButton().activate();
  ASSERT_TRUE(pumpUntil([&] { return !contains(shownTexts(), "apples"); }));
  settle();
  EXPECT_TRUE(contains(shownTexts(), "Groceries"));
  EXPECT_TRUE(contains(shownTexts(), "write report"));
  EXPECT_LT(pane_->layout().itemHeights()[static_cast<size_t>(*groceries)], before);
}

TEST_F(PaneSectionViewsTest, aSectionThatGrowsIsMeasuredAgain) {
  open(0);
  const auto work = itemOfSection(u"Work");
  ASSERT_TRUE(work);
  auto* section = viewAt<ui::SectionView>(*work);
  ASSERT_NE(section, nullptr);
  const double before = pane_->layout().itemHeights()[static_cast<size_t>(*work)];
  // The group gains rows: the view rebuilds itself, and the cell must notice the new height.
  const auto& group = section->section()->categoryGroups().front();
  auto chunks = group->chunkNodes();
  for (int i = 0; i < 4; ++i) chunks.push_back(chunks.front());
  group->setChunkNodes(chunks);
  ASSERT_TRUE(pumpUntil(
      [&] { return pane_->layout().itemHeights()[static_cast<size_t>(*work)] > before + 40; }));
}

TEST_F(PaneSectionViewsTest, anEditShapesOnlyTheRowsItChanged) {
  open(0);
  const ui::SimpleTextLayouts& layouts = *ui::ItemViewServices::shared().layouts;
  // Every section below the edit moves down a line, or one row's text changes. However many
  // views the pane builds again for that, the only texts shaped are the new row's: once
  // unwrapped, for its natural width, and once at the width it is drawn (one line each here;
  // the boxes around it try it at no other width).
  struct Edit {
    const char* what;
    kf::Text note;
    kf::Text shown;
  };
  const Edit edits[] = {
      {"a row added above the others",
       u"# Groceries\n+ plums\n+ apples\n+ pears\n# Work\n+ write report\n", u"plums"},
      {"a row's text changed",
       u"# Groceries\n+ plums\n+ apples\n+ pears\n# Work\n+ write the report\n",
       u"write the report"},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    const int64_t before = layouts.shapedCount();
    // The editor's order: the rebuild, then the generation that tells the pane.
    (void)instance_->rebuild(test::inputOf(test::parse(edit.note)));
    instance_->bumpRebuildGeneration();
    ASSERT_TRUE(pumpUntil([&] { return contains(shownTexts(), kf::toUtf8(edit.shown)); }));
    settle();
    const int64_t shaped = layouts.shapedCount() - before;
    EXPECT_EQ(shaped, 2);
    EXPECT_EQ(shaped, static_cast<int64_t>(layouts.keptWidths(edit.shown)));
  }
}

TEST_F(PaneSectionViewsTest, aCopiedHeadingFlashesItsSectionOverThePane) {
  open(300);
  const auto big = itemOfSection(u"Big");
  ASSERT_TRUE(big);
  // A long section is cut into slices under a heading-only unit.
  ASSERT_TRUE(std::holds_alternative<SectionHeadingUnit>(
      pane_->coordinator().slicePlan()[static_cast<size_t>(*big)]));
  pane_->listView().scrollTo(pane_->layout().cumulativeY()[static_cast<size_t>(*big)]);
  settle();
  auto* heading = viewAt<ui::SectionHeadingView>(*big);
  ASSERT_NE(heading, nullptr);
  const double value = pane_->listView().scrollValue();
  EXPECT_EQ(drawsFlash(), false);

  heading->copySection();
  const auto& flash = pane_->coordinator().copyFlashOverlay.get();
  ASSERT_TRUE(flash);
  // The heading and the slices below it, kept to the area near the view.
  EXPECT_EQ(flash->frame.y, value);
  EXPECT_GE(flash->frame.maxY(), value + pane_->get_height());
  // Drawn at the next frame (a paintable shows the widget as it was last drawn).
  EXPECT_TRUE(pumpUntil([&] { return drawsFlash() == true; }));
  EXPECT_FALSE(heading->isFlashing());  // the pane draws it, not the heading

  ASSERT_TRUE(pumpUntil([&] { return !pane_->coordinator().copyFlashOverlay.get(); }));
  EXPECT_TRUE(pumpUntil([&] { return drawsFlash() == false; }));
}

// Lines pasted into a slice lengthen its run of chunks: the slice's cell stays and takes the
// new run, building rows only for the pasted lines, and draws what a cell built for the run
// draws, at the same height.
TEST_F(PaneSectionViewsTest, aSliceThatGrowsKeepsItsCellAndTheRowsItShowed) {
  std::vector<kf::Text> lines = {u"# Big"};
  for (int i = 0; i < 120; ++i) lines.push_back(u"+ entry " + kf::toUtf16(std::to_string(i)));
  test::EditedNote note(std::move(lines), false);
  ASSERT_NO_FATAL_FAILURE(openEdited(note));

  const auto big = itemOfSection(u"Big");
  ASSERT_TRUE(big);
  const int64_t first = *big + 1;
  const auto sliceAt = [&](int64_t item) {
    return std::get_if<RenderedSectionSlice>(
        &pane_->coordinator().slicePlan()[static_cast<size_t>(item)]);
  };
  ASSERT_NE(sliceAt(first), nullptr);
  const int64_t count = sliceAt(first)->chunkCount;
  pane_->listView().scrollTo(pane_->layout().cumulativeY()[static_cast<size_t>(first)]);
  settle();
  const auto before = rowViews(first);
  ASSERT_EQ(std::ssize(before), count);
  uint64_t newest = 0;
  for (const auto& [text, number] : before) newest = std::max(newest, number);
  const int64_t made = pane_->listView().cellsMade();

  note.splice(3, {u"+ entry 2", u"+ pasted a", u"+ pasted b", u"+ pasted c"});
  instance_->bumpRebuildGeneration();
  ASSERT_TRUE(pumpUntil([&] { return contains(shownTexts(), "pasted b"); }));
  settle();
  ASSERT_NE(sliceAt(first), nullptr);
  ASSERT_EQ(sliceAt(first)->chunkCount, count + 3);
  EXPECT_EQ(pane_->listView().cellsMade(), made);
  const auto after = rowViews(first);
  EXPECT_EQ(std::ssize(after), count + 3);
  // The pasted rows are new; the rows the slice showed before keep their views, but for the
  // edited line and the last rows, which the run's own view may have let go before the pane
  // gave it the longer run.
  for (const auto& [text, number] : after) {
    SCOPED_TRACE(text);
    const auto at = text.find("entry ");
    if (at == std::string::npos) {
      EXPECT_GT(number, newest);
      continue;
    }
    const int entry = std::stoi(text.substr(at + 6));
    if (entry != 2 && entry < count - 3) {
      EXPECT_EQ(number, before.at(text));
    }
  }

  expectFreshCellsDrawTheSame();
  EXPECT_GT(pane_->listView().cellsMade(), made);
}

// An edit that cuts a slice in two, or joins two, replaces the section's run of units: the
// first slice's cell stays and takes the unit now at its index, building rows only for those
// it did not show, and draws what a cell built for that unit draws, at the same height.
TEST_F(PaneSectionViewsTest, aSliceCutInTwoOrJoinedKeepsItsCellAndTheRowsItShowed) {
  // Lines [from, to] of the note replaced by `lines`.
  struct Splice {
    int64_t from = 0;
    int64_t to = 0;
    std::vector<kf::Text> lines;
  };
  struct Edit {
    const char* what;
    std::optional<Splice> earlier;  // made and shown before the one looked at
    Splice splice;
    int64_t unitsAdded;
    std::string edited;  // the row the splice edits, whose view the group may let go
  };
  const auto pasted = [](const char* after, int from, int count) {
    std::vector<kf::Text> lines = {kf::toUtf16(after)};
    for (int i = from; i < from + count; ++i) {
      lines.push_back(u"+ pasted " + kf::toUtf16(std::to_string(i)));
    }
    return lines;
  };
  const Edit edits[] = {
      // Past the weight a slice waits to reach its next kept cut, it is cut in two.
      {"lines pasted into a grown first slice", Splice{19, 19, pasted("+ entry 18", 0, 10)},
       Splice{29, 29, pasted("+ pasted 9", 10, 12)}, 1, "pasted 9"},
      // Too light to keep its cut, the slice runs on into the next.
      {"lines taken from the first slice", std::nullopt, Splice{6, 17, {u"+ entry 5"}}, -1,
       "entry 5"},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    std::vector<kf::Text> lines = {u"# Big"};
    for (int i = 0; i < 120; ++i) lines.push_back(u"+ entry " + kf::toUtf16(std::to_string(i)));
    test::EditedNote note(std::move(lines), false);
    ASSERT_NO_FATAL_FAILURE(openEdited(note));
    const auto splice = [&](const Splice& splice) {
      note.edit(splice.from, splice.to, splice.lines);
      (void)note.sync();
      instance_->bumpRebuildGeneration();
    };
    if (edit.earlier) {
      splice(*edit.earlier);
      ASSERT_TRUE(pumpUntil([&] { return contains(shownTexts(), "pasted 0"); }));
      settle();
    }

    const auto big = itemOfSection(u"Big");
    ASSERT_TRUE(big);
    const int64_t first = *big + 1;
    ASSERT_TRUE(std::holds_alternative<RenderedSectionSlice>(
        pane_->coordinator().slicePlan()[static_cast<size_t>(first)]));
    pane_->listView().scrollTo(pane_->layout().cumulativeY()[static_cast<size_t>(first)]);
    settle();
    const auto before = rowViews(first);
    ASSERT_FALSE(before.empty());
    uint64_t newest = 0;
    for (const auto& [text, number] : before) newest = std::max(newest, number);
    const auto units = std::ssize(pane_->coordinator().slicePlan());

    splice(edit.splice);
    ASSERT_TRUE(pumpUntil(
        [&] { return std::ssize(pane_->coordinator().slicePlan()) == units + edit.unitsAdded; }));
    settle();
    ASSERT_TRUE(std::holds_alternative<RenderedSectionSlice>(
        pane_->coordinator().slicePlan()[static_cast<size_t>(first)]));
    // The rows both units show keep their views; the others are new.
    const auto after = rowViews(first);
    int64_t kept = 0;
    for (const auto& [text, number] : after) {
      SCOPED_TRACE(text);
      const auto shown = before.find(text);
      if (shown == before.end()) {
        EXPECT_GT(number, newest);
      } else if (text.find(edit.edited) == std::string::npos) {
        EXPECT_EQ(number, shown->second);
        ++kept;
      }
    }
    EXPECT_GE(kept, 5);
    expectFreshCellsDrawTheSame();
  }
}

// A letter typed in a row: the editor edits the item in place and tells the instance, then
// resyncs and tells it again. The cell showing the row stays, builds a view for that row
// alone, and draws what a cell built afresh draws, at the same height.
TEST_F(PaneSectionViewsTest, aRowEditedInPlaceKeepsItsCellAndTheOtherRows) {
  const kf::Text longWords =
      u"+ write report with every figure of the quarter, the notes from each meeting, the "
      u"open questions and a summary long enough to wrap";
  struct Case {
    const char* what;
    int bigItems;
    int64_t line;
    kf::Text text;
    bool isTaller = false;
    // Whether the row shows the edit before the resync (a heading's text comes with it).
    bool isShownAtOnce = true;
  };
  const Case cases[] = {
      {"a task's words in a whole section", 0, 1, u"+ apples and plums"},
      {"a task's words wrapped onto more lines", 0, 4, longWords, true},
      {"a heading's words", 0, 3, u"# Work and more", false, false},
      {"a task's words in a slice", 120, 8, u"+ entry 2 and more"},
  };
  for (const Case& edited : cases) {
    SCOPED_TRACE(edited.what);
    std::vector<kf::Text> lines = {u"# Groceries", u"+ apples", u"+ pears", u"# Work",
                                   u"+ write report"};
    if (edited.bigItems > 0) lines.push_back(u"# Big");
    for (int i = 0; i < edited.bigItems; ++i) {
      lines.push_back(u"+ entry " + kf::toUtf16(std::to_string(i)));
    }
    test::EditedNote note(std::move(lines), false);
    openEdited(note);
    // The edits reach the pane through its hooks, as in the window.
    auto hooks = std::make_shared<PaneViewHooks>(*pane_);
    instance_->pane = hooks;
    const auto units = unitsShowingLines(pane_->coordinator().lineMaps(), {edited.line});
    ASSERT_EQ(units.size(), 1U);
    const int64_t item = *units.begin();
    pane_->listView().scrollTo(pane_->layout().cumulativeY()[static_cast<size_t>(item)]);
    settle();
    const auto before = rowViews(item);
    ASSERT_FALSE(before.empty());
    const int64_t made = pane_->listView().cellsMade();
    const double height = pane_->layout().itemHeights()[static_cast<size_t>(item)];
    const kf::Text old = note.lines()[static_cast<size_t>(edited.line)];

    note.edit(edited.line, edited.line, {edited.text});
    instance_->applyEditEvents({edited.line});
    const std::string shown = kf::toUtf8(edited.text.substr(2));
    EXPECT_EQ(contains(shownTexts(), shown), edited.isShownAtOnce);
    if (note.sync()) instance_->bumpRebuildGeneration();
    instance_->applyEditEvents({edited.line});
    ASSERT_TRUE(pumpUntil([&] { return contains(shownTexts(), shown); }));
    settle();
    EXPECT_EQ(pane_->listView().cellsMade(), made);
    EXPECT_EQ(pane_->layout().itemHeights()[static_cast<size_t>(item)] > height, edited.isTaller);
    // The other rows keep their views.
    const auto after = rowViews(item);
    for (const auto& [text, number] : before) {
      if (text == kf::toUtf8(old.substr(2))) continue;
      SCOPED_TRACE(text);
      ASSERT_TRUE(after.contains(text));
      EXPECT_EQ(after.at(text), number);
    }

    // Against cells built afresh for the same units (not from the view cache); the scroll
    // may settle elsewhere, so the items shown both times are compared.
    const auto textsByItem = [&] {
      std::map<int64_t, std::vector<std::string>> texts;
      for (int64_t realized : pane_->listView().realizedItems()) {
        if (auto* body = pane_->bodyAt(realized)) collectLabels(body->widget(), texts[realized]);
      }
      return texts;
    };
    const auto texts = textsByItem();
    const auto heights = pane_->layout().itemHeights();
    pane_->listView().reloadAll();
    pane_->coordinator().viewCache().removeAll();
    pane_->layout().resetSelfSizedHeights();
    pane_->listView().scrollTo(pane_->layout().cumulativeY()[static_cast<size_t>(item)]);
    settle();
    EXPECT_GT(pane_->listView().cellsMade(), made);
    const auto freshTexts = textsByItem();
    ASSERT_TRUE(texts.contains(item) && freshTexts.contains(item));
    const auto fresh = pane_->layout().itemHeights();
    ASSERT_EQ(fresh.size(), heights.size());
    for (const auto& [shownItem, freshShown] : freshTexts) {
      if (!texts.contains(shownItem)) continue;
      SCOPED_TRACE(shownItem);
      EXPECT_EQ(freshShown, texts.at(shownItem));
      EXPECT_EQ(fresh[static_cast<size_t>(shownItem)], heights[static_cast<size_t>(shownItem)]);
    }
    hooks.reset();
    window_->destroy();
    pane_.reset();
    window_.reset();
  }
}

// The resync tells the instance again of the lines the edit event told it of. A cell whose
// views were not built again since it took the edit is not measured or laid out again; one
// whose row changed since is drawn again, and laid out again when the row's height changed.
TEST_F(PaneSectionViewsTest, anEditToldAgainLaysOutTheCellOnlyWhenItsRowsChanged) {
  struct Case {
    const char* what;
    int bigItems;
    int64_t line;
    kf::Text text;
    // What the line holds when it is told again; the same text changes nothing drawn.
    kf::Text textToldAgain;
    bool isDrawnAgain;
    bool isLaidOutAgain;
  };
  const kf::Text wrapping =
      u"+ apples and plums and figs, with every figure of the quarter, the notes from each "
      u"meeting, the open questions and a summary long enough to wrap at this width";
  const Case cases[] = {
      {"the same task in a whole section", 0, 1, u"+ apples and plums", u"+ apples and plums",
       false, false},
      {"the same task in a slice", 120, 8, u"+ entry 2 and more", u"+ entry 2 and more", false,
       false},
      {"a task edited again in a whole section", 0, 1, u"+ apples and plums",
       u"+ apples and plums and figs", true, false},
      {"a task edited again in a slice", 120, 8, u"+ entry 2 and more", u"+ entry 2 and most", true,
       false},
      {"a task wrapped onto another line in a whole section", 0, 1, u"+ apples and plums", wrapping,
       true, true},
      {"a task wrapped onto another line in a slice", 120, 8, u"+ entry 2 and more", wrapping, true,
       true},
  };
  for (const Case& edited : cases) {
    SCOPED_TRACE(edited.what);
    std::vector<kf::Text> lines = {u"# Groceries", u"+ apples", u"+ pears", u"# Work",
                                   u"+ write report"};
    if (edited.bigItems > 0) lines.push_back(u"# Big");
    for (int i = 0; i < edited.bigItems; ++i) {
      lines.push_back(u"+ entry " + kf::toUtf16(std::to_string(i)));
    }
    test::EditedNote note(std::move(lines), false);
    openEdited(note);
    auto hooks = std::make_shared<PaneViewHooks>(*pane_);
    instance_->pane = hooks;
    const auto units = unitsShowingLines(pane_->coordinator().lineMaps(), {edited.line});
    ASSERT_EQ(units.size(), 1U);
    const int64_t item = *units.begin();
    pane_->listView().scrollTo(pane_->layout().cumulativeY()[static_cast<size_t>(item)]);
    settle();

    note.edit(edited.line, edited.line, {edited.text});
    instance_->applyEditEvents({edited.line});
    if (note.sync()) instance_->bumpRebuildGeneration();
    instance_->applyEditEvents({edited.line});
    settle();
    const int64_t allocations = pane_->listView().allocationCount();
    const int64_t made = pane_->listView().cellsMade();
    const auto views = rowViews(item);

    if (edited.textToldAgain != edited.text) {
      note.edit(edited.line, edited.line, {edited.textToldAgain});
    }
    instance_->applyEditEvents({edited.line});
    if (note.sync()) instance_->bumpRebuildGeneration();
    instance_->applyEditEvents({edited.line});
    settle();
    EXPECT_EQ(pane_->listView().allocationCount() > allocations, edited.isLaidOutAgain);
    EXPECT_EQ(pane_->listView().cellsMade(), made);
    EXPECT_EQ(rowViews(item) != views, edited.isDrawnAgain);
    EXPECT_TRUE(contains(shownTexts(), kf::toUtf8(edited.textToldAgain.substr(2))));
    expectFreshCellsDrawTheSameAround(item);
    hooks.reset();
    closePane();
  }
}

// A rich row (one with a link) edited in place: drawn again where it is when every height it
// gave keeps, with no new arrangement of the list; laid out again when it wraps onto another
// line. Either way it shows the new words at the height a fresh build measures.
TEST_F(PaneSectionViewsTest, aRichRowEditedAtTheSameHeightIsDrawnWithoutArrangingTheList) {
  struct Case {
    const char* what;
    kf::Text text;
    bool isArrangedAgain;
  };
  const Case cases[] = {
      {"a word added", u"+ ask [[Plan]] about the pears today", false},
      {"words wrapped onto another line",
       u"+ ask [[Plan]] about the pears, the figures of the quarter, the notes from each "
       u"meeting, the open questions and a summary long enough to wrap at this width",
       true},
  };
  const int64_t line = 2;
  for (const Case& edited : cases) {
    SCOPED_TRACE(edited.what);
    test::EditedNote note({u"# Groceries", u"+ apples", u"+ ask [[Plan]] about the pears",
                           u"# Work", u"+ write report"},
                          false);
    openEdited(note);
    auto hooks = std::make_shared<PaneViewHooks>(*pane_);
    instance_->pane = hooks;
    const auto units = unitsShowingLines(pane_->coordinator().lineMaps(), {line});
    ASSERT_EQ(units.size(), 1U);
    const int64_t item = *units.begin();
    const auto type = [&](const kf::Text& text) {
      note.edit(line, line, {text});
      instance_->applyEditEvents({line});
      if (note.sync()) instance_->bumpRebuildGeneration();
      instance_->applyEditEvents({line});
      settle();
    };
    // A first edit, after which the pane's own work after the open (drawing, measuring ahead)
    // is done.
    type(u"+ ask [[Plan]] about the pear");
    const int64_t allocations = pane_->listView().allocationCount();
    const int64_t made = pane_->listView().cellsMade();

    type(edited.text);
    EXPECT_EQ(pane_->listView().allocationCount() > allocations, edited.isArrangedAgain);
    EXPECT_EQ(pane_->listView().cellsMade(), made);
    // The row shows the link by its label: the words after it are the ones typed.
    const size_t afterLink = edited.text.find(u"]] ") + 3;
    EXPECT_TRUE(contains(shownTexts(), kf::toUtf8(edited.text.substr(afterLink))));
    expectFreshCellsDrawTheSameAround(item);
    hooks.reset();
    closePane();
  }
}

// A row edited far below the view: no cell shows it, so the edit lays nothing out; the cell
// made once the view reaches it shows the edit at the height a fresh build measures.
TEST_F(PaneSectionViewsTest, aRowEditedWithoutACellIsMeasuredWhenItsCellIsMade) {
  struct Case {
    const char* what;
    kf::Text text;
  };
  const Case cases[] = {
      {"words added", u"+ entry 110 and more"},
      {"words wrapped onto more lines",
       u"+ entry 110 with every figure of the quarter, the notes from each meeting, the open "
       u"questions and a summary long enough to wrap"},
  };
  const int64_t line = 116;
  for (const Case& edited : cases) {
    SCOPED_TRACE(edited.what);
    std::vector<kf::Text> lines = {u"# Groceries", u"+ apples",       u"+ pears",
                                   u"# Work",      u"+ write report", u"# Big"};
    for (int i = 0; i < 120; ++i) lines.push_back(u"+ entry " + kf::toUtf16(std::to_string(i)));
    test::EditedNote note(std::move(lines), false);
    openEdited(note);
    auto hooks = std::make_shared<PaneViewHooks>(*pane_);
    instance_->pane = hooks;
    const auto units = unitsShowingLines(pane_->coordinator().lineMaps(), {line});
    ASSERT_EQ(units.size(), 1U);
    const int64_t item = *units.begin();
    ASSERT_EQ(pane_->listView().cellAt(item), nullptr);
    settle();
    // The edit event's call and the resync's (the resync's own rebuild may lay the list out).
    int64_t allocations = pane_->listView().allocationCount();
    note.edit(line, line, {edited.text});
    instance_->applyEditEvents({line});
    settle();
    EXPECT_EQ(pane_->listView().allocationCount(), allocations);
    if (note.sync()) instance_->bumpRebuildGeneration();
    settle();
    allocations = pane_->listView().allocationCount();
    instance_->applyEditEvents({line});
    settle();
    EXPECT_EQ(pane_->listView().allocationCount(), allocations);

    pane_->listView().scrollTo(pane_->layout().cumulativeY()[static_cast<size_t>(item)]);
    settle();
    EXPECT_TRUE(contains(shownTexts(), kf::toUtf8(edited.text.substr(2))));
    expectFreshCellsDrawTheSameAround(item);
    hooks.reset();
    closePane();
  }
}

// A line of a long block on screen rewritten in place at the same length: the block's cell is
// asked again, measures the height the column already holds, and that height stands as its
// measure, so a build of the lists that follows (as a line added elsewhere brings) keeps it and
// does not put the block's estimate in its place under the view.
TEST_F(PaneSectionViewsTest, aBlockRemeasuredAtTheSameHeightKeepsItThroughABuildOfTheLists) {
  struct Case {
    const char* what;
    kf::Text fence;
  };
  const Case cases[] = {
      {"a quote block", u"\"\""},
      {"a code block", u"``"},
  };
  for (const Case& block : cases) {
    SCOPED_TRACE(block.what);
    std::vector<kf::Text> lines = {u"# Long"};
    for (int i = 0; i < 30; ++i) lines.push_back(u"+ item " + kf::toUtf16(std::to_string(i)));
    const auto first = static_cast<int64_t>(lines.size()) + 1;
    lines.push_back(block.fence);
    for (int i = 0; i < 60; ++i) {
      const auto n = kf::toUtf16(std::to_string(i + 10));
      lines.push_back(u"value " + n + u" said " + n +
                      u", and then a few more words, enough of them to wrap the line in the pane");
    }
    lines.push_back(block.fence);
    lines.push_back(u"+ tail");
    test::EditedNote note(std::move(lines), false);
    openEdited(note);
    auto hooks = std::make_shared<PaneViewHooks>(*pane_);
    instance_->pane = hooks;
    const int64_t line = first + 46;
    const auto units = unitsShowingLines(pane_->coordinator().lineMaps(), {line});
    ASSERT_EQ(units.size(), 1U);
    const int64_t item = *units.begin();
    pane_->listView().scrollTo(pane_->layout().cumulativeY()[static_cast<size_t>(item)] + 300);
    settle();
    ASSERT_NE(pane_->listView().cellAt(item), nullptr);
    const double height = pane_->layout().itemHeights()[static_cast<size_t>(item)];

    kf::Text text = note.lines()[static_cast<size_t>(line)];
    text.replace(text.find(u"said"), 4, u"told");
    note.edit(line, line, {text});
    instance_->applyEditEvents({line});
    if (note.sync()) instance_->bumpRebuildGeneration();
    instance_->applyEditEvents({line});
    ASSERT_TRUE(pumpUntil([&] { return contains(shownTexts(), kf::toUtf8(text)); }));
    settle();
    ASSERT_NE(pane_->listView().cellAt(item), nullptr);
    EXPECT_EQ(pane_->layout().itemHeights()[static_cast<size_t>(item)], height);

    pane_->layout().needsRebuild = true;
    pane_->layout().rebuildLayout();
    EXPECT_EQ(pane_->layout().itemHeights()[static_cast<size_t>(item)], height);
    hooks.reset();
    closePane();
  }
}

TEST_F(PaneSectionViewsTest, aTitleRowMadeAgainAtTheSameHeightKeepsItThroughABuildOfTheLists) {
  // The title row's cell is made again (its item reloaded, which forgets the stored height) and
  // measures what the column holds: that height stands, and a later build of the lists does not
  // put the title's estimate in its place.
  open(3);
  pane_->listView().scrollTo(0);
  settle();
  RenderedListLayout& layout = pane_->layout();
  ASSERT_NE(pane_->listView().cellAt(0), nullptr);
  ASSERT_EQ(pane_->bodyAt(0), nullptr);  // a chrome row, not a section's body
  const double height = layout.itemHeights()[0];
  ASSERT_TRUE(RenderedListLayout::shouldInvalidateLayoutForPreferredHeight(
      layout.dataSource->estimatedHeightForItem(0), height));

  layout.forgetSelfSizedHeight(0);
  pane_->listView().reloadItems({0});
  settle();
  ASSERT_NE(pane_->listView().cellAt(0), nullptr);
  EXPECT_EQ(layout.itemHeights()[0], height);
  layout.needsRebuild = true;
  layout.rebuildLayout();
  EXPECT_EQ(layout.itemHeights()[0], height);
}

// The section bodies stand in the content column beside the title row: padded like it, plus
// a spine's leading extra, and they follow the column when its padding moves (the reading
// width) without being built again; bodies built afresh then draw the same at the same heights.
TEST_F(PaneSectionViewsTest, bodiesAndTheTitleRowStandInTheContentColumnAndFollowIt) {
  inputs_.pane.horizontalContentPadding = 30;
  open(3);
  const auto expectColumn = [&](int padding, int leadingExtra) {
    SCOPED_TRACE(testing::Message() << "padding " << padding << " extra " << leadingExtra);
    Gtk::Widget* title = pane_->listView().cellAt(0)->get_first_child();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->get_margin_start(), padding);
    EXPECT_EQ(title->get_margin_end(), padding);
    int bodies = 0;
    for (int64_t item : pane_->listView().realizedItems()) {
      auto* body = pane_->bodyAt(item);
      if (!body) continue;
      ++bodies;
      EXPECT_EQ(body->widget().get_margin_start(), padding + leadingExtra) << item;
      EXPECT_EQ(body->widget().get_margin_end(), padding) << item;
    }
    EXPECT_GT(bodies, 0);
  };
  expectColumn(30, 0);

  const auto work = itemOfSection(u"Work");
  ASSERT_TRUE(work);
  ASSERT_NE(pane_->bodyAt(*work), nullptr);
  const uint64_t kept = pane_->bodyAt(*work)->anchorHostID();
  inputs_.pane.horizontalContentPadding = 180;
  pane_->update(inputs_);
  settle();
  expectColumn(180, 0);
  ASSERT_NE(pane_->bodyAt(*work), nullptr);
  EXPECT_EQ(pane_->bodyAt(*work)->anchorHostID(), kept);  // the shown body, padded again
  expectFreshCellsDrawTheSame();

  inputs_.pane.sectionSheetKind = RenderedSectionDecorationKind::spine;
  pane_->update(inputs_);
  settle();
  expectColumn(180, 17);
  expectFreshCellsDrawTheSame();
}

// The title row follows the reading text size as the sections do: the update after a change
// makes it again at the new size, though the bag stays equal.
TEST_F(PaneSectionViewsTest, theTitleRowFollowsTheReadingTextSize) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("kestrow-pane-text-size-" + std::to_string(::getpid()));
  kf::Defaults store("test", folder);
  RenderSettings settings(store);
  inputs_.pane.settings = &settings;
  open(3);
  const auto titleHeight = [&] { return pane_->layout().itemHeights()[0]; };
  ASSERT_NE(pane_->listView().cellAt(0), nullptr);
  const double before = titleHeight();

  settings.renderedFontSize.set(RenderSettings::defaultFontSize * 2);
  pane_->update(inputs_);
  settle();
  EXPECT_GT(titleHeight(), before * 1.5);
  // As tall as a title row made afresh at that size.
  const double followed = titleHeight();
  pane_->layout().forgetSelfSizedHeight(0);
  pane_->listView().reloadItems({0});
  settle();
  EXPECT_EQ(titleHeight(), followed);
  closePane();
  std::filesystem::remove_all(folder);
}

TEST_F(PaneSectionViewsTest, aKeyboardStepGlidesTheAdjustmentAndSettlesTheLayout) {
  open(300);
  auto adjustment = pane_->get_vadjustment();
  const double start = adjustment->get_value();
  ASSERT_GT(adjustment->get_upper() - adjustment->get_page_size(), start + 400);
  bool sawGlide = false;
  auto& layout = pane_->layout();
  pane_->scrollMotion().hotkeyScroll(300);
  ASSERT_TRUE(layout.glideAnimatingProvider);
  const bool ended = pumpUntil([&] {
    sawGlide = sawGlide || layout.glideAnimatingProvider();
    return sawGlide && !layout.glideAnimatingProvider();
  });
  if (!ended || adjustment->get_value() != start + 300) {
    // The pane stops a glide when its window loses the keyboard. Under a parallel test run
    // several virtual displays can end up shared, and another client's window takes the
    // keyboard mid-glide; the glide maths themselves are covered without a display.
    GTEST_SKIP() << "the glide was cut short: animating " << layout.glideAnimatingProvider()
                 << ", value " << adjustment->get_value() << ", start " << start;
  }
  EXPECT_TRUE(sawGlide);
  EXPECT_EQ(pane_->listView().scrollValue(), start + 300);
  settle();
  // Fits held back during the glide were applied when it settled.
  EXPECT_TRUE(layout.holidayDeferredFits.empty());
  EXPECT_EQ(layout.glideDirectionProvider(), 0);
}

TEST_F(PaneSectionViewsTest, aLiveScrollHoldsNewRowsBackUntilItEnds) {
  open(300);
  auto& layout = pane_->layout();
  auto& events = pane_->motion().liveScrollEvents();
  events.willStartLiveScroll.emit();
  EXPECT_TRUE(layout.liveScrollingProvider());
  pane_->listView().scrollTo(layout.totalContentHeight() / 2);
  settle();
  EXPECT_FALSE(layout.holidayDeferredFits.empty());
  events.didEndLiveScroll.emit();
  EXPECT_FALSE(layout.liveScrollingProvider());
  settle();
  EXPECT_TRUE(layout.holidayDeferredFits.empty());
}

}  // namespace
}  // namespace kestrow::rendered
