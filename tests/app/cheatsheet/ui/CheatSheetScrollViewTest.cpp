/*
 * Runs the cheat sheet's scroll view in a real GTK window and checks what it builds, draws and
 * scrolls to. A test first writes its settings to the fixture's in-memory store, then calls
 * show(), which creates the sheet, presents the window and runs the main loop until the sheet has
 * a size. Labels, rows and section frames are then found by walking the widget tree, and input is
 * imitated by emitting signals on a row's event controllers or calling its key handler. Glides and
 * rebuilds finish later in the main loop, so tests pump it with pumpUntil or settle before they
 * read the result.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/cheatsheet/CheatSheetInputs.h"
#include "app/cheatsheet/ui/CheatSheetScrollView.h"
#include "app/cheatsheet/ui/CheatSheetTappableRow.h"
#include "app/commands/ui/ThinScroller.h"
#include "app/rendered/itemviews/ui/MetadataChipView.h"
#include "app/rendered/richblock/ui/CardViews.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/section/ui/SectionMetadataChip.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Defaults.h"
#include "tests/app/cheatsheet/ui/SheetTesting.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::cheatsheet::ui {
namespace {

using markup::ItemType;
using rendered::test::pumpUntil;
using rendered::test::settle;
using Kind = SectionAnchor::Kind;
using namespace test;

// Sections standing in for the real ones: a block each, `height` points tall.
SectionContentBuilders tallSections(std::initializer_list<Kind> kinds, int height = 600) {
  SectionContentBuilders builders;
  for (Kind kind : kinds) {
    // The height is captured by value because the builder runs after this function has returned.
    builders[kind] = [height](Gtk::Box& column, const CheatSheetView&, const SectionAnchor&) {
      // A managed widget belongs to the container it is appended to, so nothing here has to delete
      // it.
      auto* block = Gtk::make_managed<Gtk::Box>();
      // A width of -1 sets no minimum width; only the height is forced.
      block->set_size_request(-1, height);
      column.append(*block);
    };
  }
  return builders;
}

// Finds the widget's first event controller of the given type or of a type derived from it, or
// returns null. Tests use it to reach the click and motion handlers without a pointer device.
GtkEventController* controllerOf(Gtk::Widget& widget, GType type) {
  GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
  GtkEventController* found = nullptr;
  for (guint index = 0; index < g_list_model_get_n_items(controllers) && found == nullptr;
       ++index) {
    auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, index));
    if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type)) found = controller;
    // g_list_model_get_item hands over a reference, which is dropped for a match too. The returned
    // pointer is therefore borrowed: it stays valid as long as the widget keeps the controller.
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  return found;
}

// Looks through all levels of parents. A widget does not count as being inside itself.
bool isInside(Gtk::Widget& widget, Gtk::Widget& ancestor) {
  return gtk_widget_is_ancestor(widget.gobj(), ancestor.gobj()) != FALSE;
}

// Owns the settings, the window and the sheet for one test. The members are built in the order
// they are declared, so store_ must come before the settings objects made from it, and those
// before inputs_.
class CheatSheetScrollViewTest : public ::testing::Test {
 protected:
  // Runs once, before the first fixture object exists. The initialisation cannot move to the
  // constructor's body, because window_ is a member and would already have been constructed by
  // then.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  CheatSheetScrollViewTest() { window_.set_default_size(700, 500); }
  // The window is torn down while the sheet still exists. Left to the members' own order, sheet_,
  // declared last, would go first.
  ~CheatSheetScrollViewTest() override {
    window_.destroy();
    sheet_.reset();
  }

  // Replaces any earlier sheet, so references and pointers taken from a previous call are no
  // longer valid. Settings meant for the first build must be stored before calling it.
  CheatSheetScrollView& show(SectionContentBuilders sections = {},
                             themes::Theme theme = themes::Theme::fallback()) {
    sheet_ = std::make_unique<CheatSheetScrollView>(
        inputs_, [this] { return markup::storedPrefixMapping(store_); }, std::move(theme),
        std::move(sections));
    window_.set_child(*sheet_);
    window_.present();
    // A height above zero means the sheet has been laid out, so sizes and positions can be read.
    // This is EXPECT because ASSERT needs a function that returns void.
    EXPECT_TRUE(pumpUntil([&] { return sheet_->get_height() > 0; }, 20));
    settle();
    return *sheet_;
  }

  // Compares the entire text, not a part of it, and returns null when no label matches.
  Gtk::Label* labelWithText(const std::string& text) {
    for (Gtk::Label* label : descendants<Gtk::Label>(*sheet_)) {
      if (label->get_text().raw() == text) return label;
    }
    return nullptr;
  }

  // The row of the table of contents whose name is `name`: the three columns around its name.
  Gtk::Widget* rowNamed(const std::string& name) {
    Gtk::Label* label = labelWithText(name);
    return label != nullptr ? label->get_parent() : nullptr;
  }

  // Several rows may share one target, as the task, completion and removal rows do; the first one
  // found is returned.
  CheatSheetTappableRow* tappableRow(const SectionAnchor& target) {
    for (CheatSheetTappableRow* row : descendants<CheatSheetTappableRow>(*sheet_)) {
      if (row->target() == target) return row;
    }
    return nullptr;
  }

  // Where the section begins within the scrolled content, its top margin included. The position is
  // measured against the content inside the viewport, not the viewport itself, so it does not
  // change while the sheet scrolls and can be compared with the adjustment's value. With a frame
  // at 340 and a margin of 40 the result is 300. The section must be shown, since its frame is
  // used directly.
  double sectionTop(const SectionAnchor& anchor) {
    Gtk::Widget* frame = sheet_->sectionFrame(anchor);
    graphene_point_t top;
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    EXPECT_TRUE(gtk_widget_compute_point(
        frame->gobj(), sheet_->get_child()->get_first_child()->gobj(), &origin, &top));
    return top.y - frame->get_margin_top();
  }

  // Keeps the current locale at en_US for the whole test. Being the first member, it is set before
  // the settings objects are built and restored after they are gone.
  const kf::ScopedCurrentLocale english_{"en_US"};
  kf::Defaults store_{"", {}};  // in memory
  markup::ParseSettings parse_{store_};
  rendered::RenderSettings render_{store_};
  rendered::LocaleSettings locale_{store_};
  CheatSheetInputs inputs_{store_, render_, parse_, locale_};
  // The font catalog and the measurer serve only to work out the expected width of the name
  // column.
  const platform::FontconfigFontCatalog fonts_;
  const platform::PangoTextMeasurer measurer_;
  Gtk::Window window_;
  std::unique_ptr<CheatSheetScrollView> sheet_;
};

TEST_F(CheatSheetScrollViewTest, showsTheTitleAndTheTableOfContentsInTheUsersPrefixes) {
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u"?", ItemType::task));
  // The mapping is stored in its raw text form, before show(), so the first build already uses it.
  store_.set("prefixMapping", kf::PlistValue(kf::toUtf8(mapping.rawValue())));
  CheatSheetScrollView& sheet = show();

  ASSERT_NE(sheet.title(), nullptr);
  EXPECT_EQ(sheet.title()->get_text(), "Cheat Sheet");
  EXPECT_DOUBLE_EQ(fontOf(*sheet.title()).size, 24);
  EXPECT_EQ(fontOf(*sheet.title()).weight, 700);
  ASSERT_NE(rowNamed("Task"), nullptr);
  // The prefix is the first label in a row, ahead of the name.
  EXPECT_EQ(descendants<Gtk::Label>(*rowNamed("Task")).front()->get_text(), "?");
  EXPECT_NE(labelWithText("To-do item"), nullptr);
  EXPECT_NE(labelWithText("Additional features that work alongside any prefix:"), nullptr);
  // Without section builders there are no section frames, and every row stays plain.
  EXPECT_EQ(sheet.sectionFrame(Kind::tasks), nullptr);
  EXPECT_TRUE(descendants<CheatSheetTappableRow>(sheet).empty());
  // The sheet's own scroll bar is the thin one, in the theme's knob colour.
  ASSERT_NE(commands::ui::ThinScroller::of(sheet), nullptr);
  EXPECT_EQ(commands::ui::ThinScroller::of(sheet)->knobColor(),
            drawnColor(themes::Theme::fallback().scrollbarKnob));
}

TEST_F(CheatSheetScrollViewTest, aRowGlidesToItsSectionAndStopsAtTheSheetsEnd) {
  SectionContentBuilders sections = tallSections({Kind::tasks});
  // The second section is only 50 tall on purpose: in a window 500 high, too little content
  // follows its top for it to scroll all the way up.
  sections.merge(tallSections({Kind::multiLineBlocks}, 50));
  CheatSheetScrollView& sheet = show(std::move(sections));
  ASSERT_NE(sheet.sectionFrame(Kind::tasks), nullptr);
  EXPECT_EQ(sheet.sectionFrame(Kind::headings), nullptr);
  CheatSheetTappableRow* task = tappableRow(Kind::tasks);
  ASSERT_NE(task, nullptr);
  // Completion and removal rows jump to the same section; the heading row has none to go to.
  EXPECT_NE(tappableRow(Kind::multiLineBlocks), nullptr);
  for (CheatSheetTappableRow* row : descendants<CheatSheetTappableRow>(sheet)) {
    EXPECT_FALSE(isInside(*rowNamed("Heading"), *row));
  }

  GtkEventController* click = controllerOf(*task, GTK_TYPE_GESTURE_CLICK);
  ASSERT_NE(click, nullptr);
  // Calls the click handler as a single press released at (5, 5) would.
  g_signal_emit_by_name(click, "released", 1, 5.0, 5.0);
  // The glide has begun by the time the handler returns, so waiting for it to end cannot succeed
  // before it has started.
  EXPECT_TRUE(sheet.isGliding());
  ASSERT_TRUE(pumpUntil([&] { return !sheet.isGliding(); }, 10));
  const Glib::RefPtr<Gtk::Adjustment> adjustment = sheet.get_vadjustment();
  EXPECT_DOUBLE_EQ(adjustment->get_value(), sectionTop(Kind::tasks));

  // The last section cannot reach the top: the glide stops at the end of the sheet.
  sheet.scrollTo(Kind::multiLineBlocks);
  ASSERT_TRUE(pumpUntil([&] { return !sheet.isGliding(); }, 10));
  // An adjustment's largest value is upper minus page size: content 1500 high in a 500 high view
  // stops at 1000.
  EXPECT_DOUBLE_EQ(adjustment->get_value(), adjustment->get_upper() - adjustment->get_page_size());
  EXPECT_LT(adjustment->get_value(), sectionTop(Kind::multiLineBlocks));

  // A section that is not shown is nowhere to go.
  sheet.scrollTo(Kind::headings);
  EXPECT_FALSE(sheet.isGliding());
}

TEST_F(CheatSheetScrollViewTest, theKeyboardJumpsFromARowAndTheFocusedRowComesIntoView) {
  SectionContentBuilders sections = tallSections({Kind::tasks});
  sections.merge(tallSections({Kind::multiLineBlocks}, 50));
  CheatSheetScrollView& sheet = show(std::move(sections));
  CheatSheetTappableRow* task = tappableRow(Kind::tasks);
  CheatSheetTappableRow* block = tappableRow(Kind::multiLineBlocks);
  ASSERT_NE(task, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(task->get_focusable());
  // Rows take the focus from the keyboard but not from a click, so clicking a row does not move
  // it.
  EXPECT_FALSE(task->get_focus_on_click());
  ASSERT_TRUE(block->grab_focus());
  EXPECT_TRUE(block->has_focus());

  // Space and Return jump as the click does; with a modifier the key is someone else's.
  EXPECT_FALSE(task->keyPressed(GDK_KEY_Return, Gdk::ModifierType::CONTROL_MASK));
  EXPECT_FALSE(task->keyPressed(GDK_KEY_a, Gdk::ModifierType{}));
  EXPECT_FALSE(sheet.isGliding());
  EXPECT_TRUE(task->keyPressed(GDK_KEY_Return, Gdk::ModifierType{}));
  ASSERT_TRUE(pumpUntil([&] { return !sheet.isGliding(); }, 10));
  const Glib::RefPtr<Gtk::Adjustment> adjustment = sheet.get_vadjustment();
  EXPECT_DOUBLE_EQ(adjustment->get_value(), sectionTop(Kind::tasks));
  // The second jump starts from a different row and uses Space, so both keys and both targets are
  // exercised.
  EXPECT_TRUE(block->keyPressed(GDK_KEY_space, Gdk::ModifierType{}));
  ASSERT_TRUE(pumpUntil([&] { return !sheet.isGliding(); }, 10));
  // The focus stays on the row that jumped, out of view now.
  EXPECT_TRUE(block->has_focus());

  // The table of contents is out of view now; Tab to one of its rows brings it back.
  const auto shownSpan = [&] {
    graphene_rect_t bounds;
    EXPECT_TRUE(
        gtk_widget_compute_bounds(GTK_WIDGET(task->gobj()), sheet.get_child()->gobj(), &bounds));
    return std::pair{bounds.origin.y, bounds.origin.y + bounds.size.height};
  };
  // The bottom edge is above the viewport, so no part of the row is visible before it takes the
  // focus.
  ASSERT_LT(shownSpan().second, 0);
  ASSERT_TRUE(task->grab_focus());
  settle();
  EXPECT_GE(shownSpan().first, 0);
  EXPECT_LE(shownSpan().second, adjustment->get_page_size());
}

TEST_F(CheatSheetScrollViewTest, thePointerTintsAClickableRowButNotThePlainTextRow) {
  CheatSheetScrollView& sheet = show(tallSections({Kind::tasks}));
  CheatSheetTappableRow* task = tappableRow(Kind::tasks);
  ASSERT_NE(task, nullptr);
  ASSERT_NE(gtk_widget_get_cursor(GTK_WIDGET(task->gobj())), nullptr);
  EXPECT_STREQ(gdk_cursor_get_name(gtk_widget_get_cursor(GTK_WIDGET(task->gobj()))), "pointer");
  const int middle = task->get_height() / 2;
  // Index 3 is the alpha channel: the row draws no background of its own until the pointer enters.
  // The sample is taken one pixel from the left edge, at half the row's height.
  EXPECT_EQ(pixelAt(*task, 1, middle)[3], 0);

  GtkEventController* motion = controllerOf(*task, GTK_TYPE_EVENT_CONTROLLER_MOTION);
  ASSERT_NE(motion, nullptr);
  g_signal_emit_by_name(motion, "enter", 5.0, 5.0);
  EXPECT_TRUE(task->isHovered());
  // The paintable shows what was drawn last: a frame first.
  settle();
  // The tint is the label colour at 6 percent of its own alpha. For an opaque label colour that is
  // 0.06, and the tolerance accepts 0.05 to 0.07.
  EXPECT_NEAR(pixelAt(*task, 1, middle)[3],
              drawnColor(themes::SystemColor{.name = u"labelColor", .alpha = {}}).alpha * 0.06,
              0.01);
  g_signal_emit_by_name(motion, "leave");
  EXPECT_FALSE(task->isHovered());
  settle();
  EXPECT_EQ(pixelAt(*task, 1, middle)[3], 0);

  Gtk::Widget* plain = rowNamed("Plain Text");
  ASSERT_NE(plain, nullptr);
  for (CheatSheetTappableRow* row : descendants<CheatSheetTappableRow>(sheet)) {
    EXPECT_FALSE(isInside(*plain, *row));
  }
  // A plain row has neither a hand cursor nor a motion controller, so it gives no sign of being
  // clickable.
  EXPECT_EQ(gtk_widget_get_cursor(plain->gobj()), nullptr);
  EXPECT_EQ(controllerOf(*plain, GTK_TYPE_EVENT_CONTROLLER_MOTION), nullptr);
}

TEST_F(CheatSheetScrollViewTest, aRowWhoseSectionIsHiddenStaysClickableAndItsClickScrollsNowhere) {
  // Removal alone does not show the tasks section, but its row still jumps there.
  store_.set("disabledPrefixes", kf::PlistValue(std::string(R"(["task","completion"])")));
  CheatSheetScrollView& sheet = show(tallSections({Kind::tasks, Kind::lists}));
  EXPECT_EQ(sheet.sectionFrame(Kind::tasks), nullptr);
  // With task and completion disabled, removal is the only row left that leads to the tasks
  // section, which the check against rowNamed confirms.
  CheatSheetTappableRow* removal = tappableRow(Kind::tasks);
  ASSERT_NE(removal, nullptr);
  ASSERT_NE(rowNamed("Removal"), nullptr);
  EXPECT_TRUE(isInside(*rowNamed("Removal"), *removal));
  ASSERT_NE(gtk_widget_get_cursor(GTK_WIDGET(removal->gobj())), nullptr);
  EXPECT_STREQ(gdk_cursor_get_name(gtk_widget_get_cursor(GTK_WIDGET(removal->gobj()))), "pointer");
  // It sits in a clickable row's padding, as the bullet row does.
  CheatSheetTappableRow* bullet = tappableRow(Kind::lists);
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(removal->get_height(), bullet->get_height());

  GtkEventController* motion = controllerOf(*removal, GTK_TYPE_EVENT_CONTROLLER_MOTION);
  ASSERT_NE(motion, nullptr);
  g_signal_emit_by_name(motion, "enter", 5.0, 5.0);
  EXPECT_TRUE(removal->isHovered());
  g_signal_emit_by_name(motion, "leave");

  // The position is taken before the click so that the last check proves nothing moved, not merely
  // that no glide was reported.
  const double before = sheet.get_vadjustment()->get_value();
  GtkEventController* click = controllerOf(*removal, GTK_TYPE_GESTURE_CLICK);
  ASSERT_NE(click, nullptr);
  g_signal_emit_by_name(click, "released", 1, 5.0, 5.0);
  EXPECT_FALSE(sheet.isGliding());
  EXPECT_DOUBLE_EQ(sheet.get_vadjustment()->get_value(), before);
}

TEST_F(CheatSheetScrollViewTest, calloutRowsFollowTheIntroductionWhenTheFirstGroupIsOff) {
  // Turns off every type of the table's first group, so the custom callout has no row of that
  // group to follow.
  store_.set("disabledPrefixes",
             kf::PlistValue(std::string(
                 R"(["heading","task","completion","removal","highlight","quotation"])")));
  markup::CalloutStore callouts = markup::CalloutStore::defaultStore();
  markup::CalloutDefinition warn = markup::CalloutDefinition::placeholder();
  warn.id = u"warn";
  warn.name = u"Warning";
  callouts.add(warn);
  store_.set("calloutDefinitions", kf::PlistValue(kf::toUtf8(callouts.rawValue())));
  show();
  Gtk::Label* introduction = labelWithText(
      "Start a line with a prefix character and a space. Click any row to jump to its section.");
  ASSERT_NE(introduction, nullptr);
  Gtk::Widget* next = introduction->get_next_sibling();
  ASSERT_NE(next, nullptr);
  // The row can be compared directly as the introduction's sibling because show() received no
  // sections, and without them rows are not wrapped in a tappable row.
  EXPECT_EQ(next, rowNamed("Warning"));
  // No prefix was stored for this callout, yet its row shows "?".
  EXPECT_EQ(descendants<Gtk::Label>(*next).front()->get_text(), "?");
  EXPECT_EQ(next->get_next_sibling(), rowNamed("Bullet"));
}

TEST_F(CheatSheetScrollViewTest, everyRowSharesTheNameColumnAndALongNameEndsInAnEllipsis) {
  markup::CalloutStore callouts = markup::CalloutStore::defaultStore();
  markup::CalloutDefinition long_ = markup::CalloutDefinition::placeholder();
  long_.id = u"long";
  long_.name = u"Remember to bring the extraordinarily long list of things for the trip";
  callouts.add(long_);
  store_.set("calloutDefinitions", kf::PlistValue(kf::toUtf8(callouts.rawValue())));
  CheatSheetScrollView& sheet = show();
  // The computed width can have a fraction while widgets are sized in whole pixels, so it is
  // rounded before comparing.
  const int width = static_cast<int>(std::lround(sheet.view().nameColumnWidth(fonts_, measurer_)));
  for (const char* name : {"Task", "Horizontal Rule", "Plain Text", "Multi-Line Blocks"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(labelWithText(name), nullptr);
    EXPECT_EQ(labelWithText(name)->get_width(), width);
    // Ordinary names must fit whole in the shared column, otherwise equal widths could hide a
    // column that is too narrow.
    EXPECT_FALSE(pango_layout_is_ellipsized(labelWithText(name)->get_layout()->gobj()));
  }
  Gtk::Label* longName = labelWithText(kf::toUtf8(long_.name));
  ASSERT_NE(longName, nullptr);
  EXPECT_EQ(longName->get_width(), width);
  EXPECT_TRUE(pango_layout_is_ellipsized(longName->get_layout()->gobj()));
  // The long name wraps once before it is cut: the ellipsis ends the second line, not the first.
  EXPECT_EQ(pango_layout_get_line_count(longName->get_layout()->gobj()), 2);
}

TEST_F(CheatSheetScrollViewTest, aPrefixMappingWriteRebuildsOnceAndKeepsTheScrollPosition) {
  // Three sections of 600 make the sheet far taller than the window, so position 300 is reachable
  // both before and after the rebuild.
  CheatSheetScrollView& sheet = show(tallSections({Kind::tasks, Kind::lists, Kind::math}));
  const Glib::RefPtr<Gtk::Adjustment> adjustment = sheet.get_vadjustment();
  adjustment->set_value(300);
  settle();
  ASSERT_EQ(sheet.buildCount(), 1);

  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u"?", ItemType::task));
  store_.set("prefixMapping", kf::PlistValue(kf::toUtf8(mapping.rawValue())));
  ASSERT_TRUE(pumpUntil([&] { return sheet.buildCount() == 2; }, 10));
  settle();
  // Waiting for a count of 2 shows that a rebuild happened; checking again after settling shows
  // that the single write did not queue another.
  EXPECT_EQ(sheet.buildCount(), 2);
  EXPECT_DOUBLE_EQ(adjustment->get_value(), 300);
  // The row is looked up again after the rebuild, not kept from before it.
  EXPECT_EQ(descendants<Gtk::Label>(*rowNamed("Task")).front()->get_text(), "?");
}

TEST_F(CheatSheetScrollViewTest, aStoredFontSizeOutsideItsBoundsDrawsAtTheNearerEnd) {
  // The title keeps its ratio to the body size (24 at 15).
  struct Case {
    double stored;
    double body;
  };
  // A size of 0 is drawn as 8 and 1e308 as 32. The title follows at 24 / 15 of the body, giving
  // 12.8 and 51.2.
  for (const Case c : {Case{0.0, 8}, Case{1e308, 32}}) {
    SCOPED_TRACE(c.stored);
    store_.set("renderedFontSize", kf::PlistValue(c.stored));
    // render_ was constructed before this write, so it is made to read the store again before the
    // next sheet is built.
    render_.reload();
    CheatSheetScrollView& sheet = show();
    EXPECT_NEAR(fontOf(*sheet.title()).size, c.body * 24 / 15, 0.01);
    EXPECT_DOUBLE_EQ(fontOf(*labelWithText("Task")).size, c.body);
  }
}

TEST_F(CheatSheetScrollViewTest, aNewThemeRecoloursTheSheetOnceOnTheNextIdleTurn) {
  CheatSheetScrollView& sheet = show();
  themes::Theme dark = themes::Theme::fallback();
  dark.renderedText = kf::Rgba{.red = 1, .green = 1, .blue = 1, .alpha = 1};
  dark.scrollbarKnob = kf::Rgba{.red = 0.5, .green = 0.5, .blue = 0.5, .alpha = 1};
  sheet.setTheme(dark);
  // The second call arrives before any idle turn has run. The count is still 1 right after it and
  // ends at 2, so the two calls share one rebuild.
  sheet.setTheme(dark);
  EXPECT_EQ(sheet.buildCount(), 1);
  ASSERT_TRUE(pumpUntil([&] { return sheet.buildCount() == 2; }, 10));
  settle();
  EXPECT_EQ(sheet.buildCount(), 2);
  EXPECT_EQ(colourOf(*sheet.title()), (kf::Rgba{.red = 1, .green = 1, .blue = 1, .alpha = 1}));
  EXPECT_EQ(commands::ui::ThinScroller::of(sheet)->knobColor(),
            (kf::Rgba{.red = 0.5, .green = 0.5, .blue = 0.5, .alpha = 1}));
}

TEST_F(CheatSheetScrollViewTest, theHeadingsAndTasksSectionsDrawTheirExamplesInTheUsersPrefixes) {
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u"?", ItemType::task));
  store_.set("prefixMapping", kf::PlistValue(kf::toUtf8(mapping.rawValue())));
  CheatSheetScrollView& sheet = show(sheetSectionContent());

  ASSERT_NE(sheet.sectionFrame(Kind::headings), nullptr);
  ASSERT_NE(sheet.sectionFrame(Kind::tasks), nullptr);
  EXPECT_NE(tappableRow(Kind::headings), nullptr);
  EXPECT_NE(tappableRow(Kind::tasks), nullptr);
  for (const char* line : {"# Shopping", "? Buy milk", "? Buy groceries", "! Server is down"}) {
    EXPECT_NE(labelWithText(line), nullptr) << line;
  }
  // The prefix inside a sentence is bold and monospaced, the prose around it is not.
  Gtk::Label* paragraph = labelWithText(
      "Headings # group everything below them into a section, until the next heading.");
  ASSERT_NE(paragraph, nullptr);
  // Walks the label's attribute runs and notes the font weight of each. The iterator and the font
  // description of each run are allocated by Pango and must be freed here.
  PangoAttrIterator* iterator =
      pango_attr_list_get_iterator(gtk_label_get_attributes(paragraph->gobj()));
  std::vector<std::pair<int, int>> weights;  // (start, weight)
  do {
    gint start = 0;
    gint end = 0;
    pango_attr_iterator_range(iterator, &start, &end);
    PangoFontDescription* description = pango_font_description_new();
    pango_attr_iterator_get_font(iterator, description, nullptr, nullptr);
    // Empty runs are left out, so that weights[1] is the second stretch of real text.
    if (start < end) weights.emplace_back(start, pango_font_description_get_weight(description));
    pango_font_description_free(description);
  } while (pango_attr_iterator_next(iterator));
  pango_attr_iterator_destroy(iterator);
  ASSERT_GE(weights.size(), 3u);
  // Pango counts in bytes: "Headings " takes nine, so the run holding "#" starts at 9.
  EXPECT_EQ(weights[1], (std::pair<int, int>{9, PANGO_WEIGHT_BOLD}));
  EXPECT_NE(weights[0].second, PANGO_WEIGHT_BOLD);

  // The removal sample, and the done task struck through.
  EXPECT_NE(labelWithText("(Highlight removed)"), nullptr);
  Gtk::Label* done = labelWithText("Buy groceries");
  ASSERT_NE(done, nullptr);
  // A new iterator stands on the first run, so this looks at the strikethrough at the start of the
  // text.
  PangoAttrIterator* struck = pango_attr_list_get_iterator(gtk_label_get_attributes(done->gobj()));
  auto* strike =
      reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(struck, PANGO_ATTR_STRIKETHROUGH));
  EXPECT_TRUE(strike != nullptr && strike->value != 0);
  pango_attr_iterator_destroy(struck);
  EXPECT_EQ(labelWithText("Call dentist") != nullptr, true);
}

TEST_F(CheatSheetScrollViewTest, theSyntaxSectionsDrawTheirSamplesWithTheUsersPrefixes) {
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(mapping.setPrefixForType(u";", ItemType::timer));
  store_.set("prefixMapping", kf::PlistValue(kf::toUtf8(mapping.rawValue())));
  store_.set("localeTimeStyle", kf::PlistValue(std::string("24h")));
  markup::CalloutStore callouts = markup::CalloutStore::defaultStore();
  markup::CalloutDefinition question = markup::CalloutDefinition::placeholder();
  question.id = u"q";
  question.name = u"Question";
  callouts.add(question);
  store_.set("calloutDefinitions", kf::PlistValue(kf::toUtf8(callouts.rawValue())));
  CheatSheetScrollView& sheet = show(sheetSectionContent());

  // These sections must have both a frame in the sheet and a row that leads to it. The custom
  // callout's section is checked separately because its anchor carries the callout's id.
  for (Kind kind : {Kind::callouts, Kind::lists, Kind::timers, Kind::code, Kind::math,
                    Kind::inlineFormatting, Kind::inlineLinksAndEmbeds, Kind::multiLineBlocks}) {
    EXPECT_NE(sheet.sectionFrame(kind), nullptr) << static_cast<int>(kind);
    EXPECT_NE(tappableRow(kind), nullptr) << static_cast<int>(kind);
  }
  EXPECT_NE(sheet.sectionFrame(SectionAnchor::customCallout(u"q")), nullptr);
  for (const char* text :
       {"! Don't forget passport", "  * Nested item", ";repeat4 20s work, 10s rest", "1 of 4",
        "15:30", "Day 95", "``swift", "600  sum \u00b7 3 values", "BUDGET",
        "See Project Plan for details", "logo.png", "++ Shopping List", "? Example question item",
        "Example question item"}) {
    EXPECT_NE(labelWithText(text), nullptr) << text;
  }
  // Callout and math samples stand on the rendered pane's cards.
  std::vector<rendered::ui::CardFrame*> cards = descendants<rendered::ui::CardFrame>(sheet);
  // Collected once and counted by style, since callout and math cards are the same widget class.
  const auto count = [&](rendered::ui::CardFrame::Style style) {
    return std::count_if(cards.begin(), cards.end(),
                         [&](const auto* card) { return card->style() == style; });
  };
  // Two built-in callouts, the task block's none, the custom callout's one, and the highlight
  // of the type-limited find example.
  EXPECT_EQ(count(rendered::ui::CardFrame::Style::callout), 4);
  EXPECT_EQ(count(rendered::ui::CardFrame::Style::math), 5);
  // A code line's keyword in the light theme's keyword colour, #A626A4.
  bool keywordColoured = false;
  // The same text can stand in more than one label, for instance as a typed line and as a coloured
  // sample, so one label with the right colour is enough.
  for (Gtk::Label* label : descendants<Gtk::Label>(sheet)) {
    if (label->get_text().raw() != "let x = 42") continue;
    PangoAttrIterator* iterator =
        pango_attr_list_get_iterator(gtk_label_get_attributes(label->gobj()));
    const auto* color =
        reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(iterator, PANGO_ATTR_FOREGROUND));
    // Pango's colour channels have 16 bits, so the upper byte is compared: 0xA6A6 >> 8 is 0xA6.
    // The attribute is read from the first run, which begins with the keyword "let".
    keywordColoured = keywordColoured || (color != nullptr && color->color.red >> 8 == 0xA6 &&
                                          color->color.blue >> 8 == 0xA4);
    pango_attr_iterator_destroy(iterator);
  }
  EXPECT_TRUE(keywordColoured);
}

TEST_F(CheatSheetScrollViewTest, theReferenceSectionsDrawTablesChipsPillsAndTheKeyLink) {
  // Uses the default settings throughout, so the expected lines show the built-in prefixes.
  CheatSheetScrollView& sheet = show(sheetSectionContent());
  for (Kind kind : {Kind::table, Kind::media, Kind::move, Kind::writeTo, Kind::find,
                    Kind::footnote, Kind::escape, Kind::commentsAndBreaks, Kind::metadata}) {
    EXPECT_NE(sheet.sectionFrame(kind), nullptr) << static_cast<int>(kind);
    EXPECT_NE(tappableRow(kind), nullptr) << static_cast<int>(kind);
  }
  // Mixes typed lines such as "> + milk @ Today" with drawn results such as "DEADLINES", so a
  // section that drew only one side of its examples would fail.
  for (const char* text :
       {"&& totals", "-2 days", "DEADLINES", "presentation.mp4", "> + milk @ Today",
        ". + Buy eggs @ Shopping", "Buy vegetables", "\u00b9 The cat was orange.",
        "\\ + Buy milk", "Part Two", "$ tags=writing,research", "Real task", "tags",
        "priority", "Full key reference"}) {
    EXPECT_NE(labelWithText(text), nullptr) << text;
  }
  // The sample note's chips and the scoped pills.
  EXPECT_EQ(descendants<rendered::ui::MetadataChipView>(sheet).size(), 1u);
  // Pills are counted by class, as their text alone would not tell them from ordinary labels.
  EXPECT_EQ(descendants<rendered::ui::MetadataPillLabel>(sheet).size(), 2u);
  EXPECT_NE(labelWithText("active"), nullptr);
}

}  // namespace
}  // namespace kestrow::cheatsheet::ui
