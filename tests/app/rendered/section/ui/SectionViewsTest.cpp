#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "app/automation/links/InAppLinkAction.h"
#include "app/clipboard/linux/GdkPasteboardWriter.h"
#include "app/editor/NoteSessionState.h"
#include "app/rendered/itemviews/ItemRows.h"
#include "app/rendered/itemviews/ItemText.h"
#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/itemviews/ui/TextItemViews.h"
#include "app/rendered/rows/RowServices.h"
#include "app/rendered/rows/ui/RichTextRowWidget.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/section/SectionHeadingModel.h"
#include "app/rendered/section/ui/CategoryGroupView.h"
#include "app/rendered/section/ui/GdkCopyPasteboard.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/section/ui/SectionViews.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/timers/TimerTickClock.h"
#include "core/document/ItemNode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/CountingBin.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered::ui {
namespace {

using markup::ItemType;
using test::ItemSpec;
using test::makeItem;

class RecordingPasteboard final : public CopyPasteboard {
 public:
  void write(const kf::Text& text, CopyFormat format) override {
    copies.push_back(text);
    formats.push_back(format);
  }
  std::vector<kf::Text> copies;
  std::vector<CopyFormat> formats;
};

void visit(Gtk::Widget& widget, const std::function<void(Gtk::Widget&)>& action) {
  action(widget);
  for (Gtk::Widget* child = widget.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    visit(*child, action);
  }
}

std::vector<Gtk::Widget*> named(Gtk::Widget& root, const std::string& name) {
  std::vector<Gtk::Widget*> found;
  visit(root, [&](Gtk::Widget& widget) {
    if (widget.get_name().raw() == name) found.push_back(&widget);
  });
  return found;
}

std::vector<std::string> labelTexts(Gtk::Widget& root) {
  std::vector<std::string> texts;
  visit(root, [&](Gtk::Widget& widget) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
    if (auto* title = dynamic_cast<HeadingTitle*>(&widget)) texts.push_back(title->text());
  });
  return texts;
}

// "N. text" of each numbered row, in order: its number label and its simple text.
std::vector<std::string> numberedRows(Gtk::Widget& root) {
  std::vector<std::string> rows;
  for (Gtk::Widget* row : named(root, "numberedItem")) {
    auto* number = dynamic_cast<Gtk::Label*>(row->get_first_child());
    const auto texts = named(*row, "simpleText");
    if (number == nullptr || texts.size() != 1) {
      rows.emplace_back("?");
      continue;
    }
    rows.push_back(number->get_text() + " " +
                   kf::toUtf8(simpleTextShown(*texts[0]).value_or(u"?")));
  }
  return rows;
}

CategoryGroupPtr groupOf(std::vector<ItemNodePtr> nodes, SortTier tier = SortTier::inline_) {
  auto group =
      std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = u"group", .sortTier = tier});
  group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  return group;
}

std::vector<ItemNodePtr> items(const std::vector<ItemSpec>& specs) {
  std::vector<ItemNodePtr> nodes;
  for (const auto& spec : specs) nodes.push_back(makeItem(spec));
  return nodes;
}

class SectionViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  SectionViewsTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("kestrow-section-views-" + std::to_string(::getpid()))),
        defaults_("test.sectionviews", folder_),
        settings_(defaults_) {
    environment_ = makeEnvironment(u"Notes/A.md");
  }
  ~SectionViewsTest() override { std::filesystem::remove_all(folder_); }

  std::shared_ptr<SectionEnvironment> makeEnvironment(std::optional<kf::Text> vaultPath) {
    auto environment = std::make_shared<SectionEnvironment>();
    environment->context.settings = &settings_;
    environment->context.currentNoteVaultPath = std::move(vaultPath);
    environment->defaults = &defaults_;
    environment->pasteboard = &pasteboard_;
    environment->notifications = &notifications_;
    return environment;
  }

  // Shows a widget in a window of its own, so it is laid out as in the pane.
  void show(Gtk::Widget& widget) {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, 400);
    window_->set_child(widget);
    window_->present();
    kf::FakeMainLoopClock::settle();
  }

  std::vector<kf::PlistDictionary> recordToggles() {
    toggleToken_ = std::make_unique<kf::ObserverToken>(notifications_.addObserver(
        "kestrowToggleTaskCompletion",
        [this](const kf::Notification& n) { toggles_.push_back(n.userInfo); }));
    return {};
  }

  std::filesystem::path folder_;
  kf::Defaults defaults_;
  RenderSettings settings_;
  RecordingPasteboard pasteboard_;
  kf::NotificationCenter notifications_;
  std::shared_ptr<SectionEnvironment> environment_;
  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<kf::ObserverToken> toggleToken_;
  std::vector<kf::PlistDictionary> toggles_;
};

RenderedSectionPtr sectionWith(std::optional<kf::Text> heading,
                               std::vector<CategoryGroupPtr> groups) {
  return std::make_shared<RenderedSection>(RenderedSection::Init{
      .id = u"s", .heading = std::move(heading), .categoryGroups = std::move(groups)});
}

TEST_F(SectionViewsTest, aCollapsedSectionShowsItsHeadingAndTheHiddenCount) {
  const ItemSpec task{.type = ItemType::task, .text = u"call"};
  auto section = sectionWith(
      u"Plans",
      {groupOf(
           items({task, {.type = ItemType::task, .line = 1}, {.type = ItemType::task, .line = 2}})),
       groupOf(items({{.line = 3, .text = u""}, {.line = 4, .text = u""}}))});
  int toggles = 0;
  SectionView view(section, environment_, CollapseState::collapsed, [&] { ++toggles; });
  show(view);
  ASSERT_NE(view.headingView(), nullptr);
  EXPECT_TRUE(view.groupViews().empty());
  ASSERT_NE(view.headingView()->hintLabel(), nullptr);
  EXPECT_EQ(view.headingView()->hintLabel()->get_text(), "3 items");
  EXPECT_DOUBLE_EQ(view.headingView()->chevronOpacityNow(), 1.0);

  g_signal_emit_by_name(view.headingView()->collapseButton().gobj(), "clicked");
  EXPECT_EQ(toggles, 1);

  // The count follows the items of the groups.
  auto& tasks = *section->categoryGroups()[0];
  auto fewer = tasks.nodes().copy();
  fewer.pop_back();
  tasks.setChunkNodes(makeChunks(fewer, markup::TableFormat::kestrow));
  ASSERT_NE(view.headingView()->hintLabel(), nullptr);
  EXPECT_EQ(view.headingView()->hintLabel()->get_text(), "2 items");

  // The shown chevron fades to a new opacity on the window's frames: its opacity once there
  // (GTK keeps opacity in steps of 1/255).
  const auto fadedTo = [&](double target) {
    for (const gint64 until = g_get_monotonic_time() + 2'000'000;
         std::abs(view.headingView()->chevronOpacityNow() - target) > 0.005 &&
         g_get_monotonic_time() < until;) {
      g_main_context_iteration(nullptr, FALSE);
    }
    return view.headingView()->chevronOpacityNow();
  };
  view.setCollapsed(CollapseState::expanded);
  EXPECT_EQ(view.groupViews().size(), 2u);
  EXPECT_EQ(view.headingView()->hintLabel(), nullptr);
  EXPECT_NEAR(fadedTo(0.15), 0.15, 0.005);
  view.headingView()->setHovered(PointerOver::yes);
  EXPECT_NEAR(fadedTo(0.3), 0.3, 0.005);

  // The section's groups change order and one goes: the kept group keeps its view.
  CategoryGroupView* kept = view.groupViews()[1];
  auto added = groupOf(items({{.type = ItemType::bullet, .line = 8, .text = u"b"}}));
  section->setCategoryGroups({section->categoryGroups()[1], added});
  ASSERT_EQ(view.groupViews().size(), 2u);
  EXPECT_EQ(view.groupViews()[0], kept);
  EXPECT_EQ(view.groupViews()[1]->group(), added);
  EXPECT_EQ(kept->get_next_sibling(), view.groupViews()[1]);

  // Only blank lines: nothing counted, no hint.
  auto blanks = sectionWith(u"Empty", {groupOf(items({{.text = u""}, {.line = 1, .text = u""}}))});
  SectionView blankView(blanks, environment_, CollapseState::collapsed, {});
  EXPECT_EQ(blankView.headingView()->hintLabel(), nullptr);

  // No heading and collapsed: nothing at all.
  auto bare = sectionWith(std::nullopt, {groupOf(items({task}))});
  SectionView bareView(bare, environment_, CollapseState::collapsed, {});
  EXPECT_EQ(bareView.headingView(), nullptr);
  EXPECT_EQ(bareView.get_first_child(), nullptr);
}

TEST_F(SectionViewsTest, aChevronPressedWithTheFocusHandsItToTheChevronShownForTheNewState) {
  const auto plans = sectionWith(u"Plans", {groupOf(items({{.type = ItemType::task}}))});
  const auto later = std::make_shared<RenderedSection>(RenderedSection::Init{
      .id = u"later", .heading = u"Later", .categoryGroups = {groupOf(items({{}}))}});
  enum class Shown { inPlace, newView };
  struct Case {
    const char* name;
    bool focusedWhenPressed;
    Shown shown;
    RenderedSectionPtr section;  // the section the new view shows
    CollapseState state;         // the state the new view shows
    bool takesFocus;
  };
  const Case cases[] = {
      {"the owner sets the new state", true, Shown::inPlace, plans, CollapseState::collapsed, true},
      {"a view made for the new state", true, Shown::newView, plans, CollapseState::collapsed,
       true},
      {"pressed without the focus", false, Shown::newView, plans, CollapseState::collapsed, false},
      {"another section's view", true, Shown::newView, later, CollapseState::collapsed, false},
      {"a view in the old state", true, Shown::newView, plans, CollapseState::expanded, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A button before the section takes the window's first focus.
    Gtk::Box column(Gtk::Orientation::VERTICAL);
    Gtk::Button before("Before");
    SectionView pressed(plans, environment_, CollapseState::expanded, {});
    column.append(before);
    column.append(pressed);
    show(column);
    Gtk::Button& button = pressed.headingView()->collapseButton();
    if (c.focusedWhenPressed) {
      ASSERT_TRUE(button.grab_focus());
    }
    g_signal_emit_by_name(button.gobj(), "clicked");
    Gtk::Button* shown = nullptr;
    if (c.shown == Shown::inPlace) {
      pressed.setCollapsed(c.state);
      shown = &pressed.headingView()->collapseButton();
    } else {
      auto* next =
          Gtk::make_managed<SectionView>(c.section, environment_, c.state, std::function<void()>{});
      column.remove(pressed);
      column.append(*next);
      shown = &next->headingView()->collapseButton();
    }
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(shown->is_focus(), c.takesFocus);
  }
}

// The pane builds the sections on screen again as a collapse ends: a focused chevron's view
// replaced by one of the same section in the same state hands the focus to its chevron.
TEST_F(SectionViewsTest, aFocusedChevronsViewBuiltAgainKeepsTheFocusOnTheChevron) {
  const auto plans = sectionWith(u"Plans", {groupOf(items({{.type = ItemType::task}}))});
  const auto later = std::make_shared<RenderedSection>(RenderedSection::Init{
      .id = u"later", .heading = u"Later", .categoryGroups = {groupOf(items({{}}))}});
  struct Case {
    const char* name;
    RenderedSectionPtr section;  // what the view built in its place shows
    CollapseState state;
    bool takesFocus;
  };
  const Case cases[] = {
      {"the same section and state", plans, CollapseState::collapsed, true},
      {"another state", plans, CollapseState::expanded, false},
      {"another section", later, CollapseState::collapsed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gtk::Box column(Gtk::Orientation::VERTICAL);
    Gtk::Button before("Before");
    auto* old = Gtk::make_managed<SectionView>(plans, environment_, CollapseState::collapsed,
                                               std::function<void()>{});
    column.append(before);
    column.append(*old);
    show(column);
    ASSERT_TRUE(old->headingView()->collapseButton().grab_focus());
    column.remove(*old);
    auto* next =
        Gtk::make_managed<SectionView>(c.section, environment_, c.state, std::function<void()>{});
    column.append(*next);
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(next->headingView()->collapseButton().is_focus(), c.takesFocus);
  }
}

// Where `widget` lies across its parent, laid out, `offset` to the right.
struct Span {
  int left = 0;
  int right = 0;
  int height = 0;
};
Span spanOf(const Gtk::Widget& widget, int offset = 0) {
  const Gtk::Allocation box = widget.get_allocation();
  return {.left = offset + box.get_x(),
          .right = offset + box.get_x() + box.get_width(),
          .height = box.get_height()};
}

// Lays `heading` out `width` wide, at the height it asks for at that width.
void layOut(Gtk::Widget& heading, int width) {
  int minimum = 0;
  int natural = 0;
  int minimumBaseline = -1;
  int naturalBaseline = -1;
  heading.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline,
                  naturalBaseline);
  heading.size_allocate(Gtk::Allocation(0, 0, width, natural), -1);
}

// At the pane's narrowest a collapsed section's long title wraps before the count of its hidden
// items, as an expanded one's wraps before the chevron, where it ran on under the count. The
// count stands against the chevron at the row's end, and a short title keeps to one line.
TEST_F(SectionViewsTest, aCollapsedHeadingsLongTitleWrapsBeforeTheHiddenCount) {
  constexpr int width = 300;
  const struct Case {
    const char16_t* heading;
    bool wraps;
  } cases[] = {{u"Plans", false},
               {u"Welcome to Kestrow again", true},
               {u"Welcome to Kestrow, the notes of a whole year in one place", true}};
  std::optional<int> oneLine;
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.heading));
    auto section = sectionWith(c.heading, {groupOf(items({{.type = ItemType::task, .text = u"a"},
                                                          {.type = ItemType::task, .line = 1}}))});
    SectionHeadingView heading(section, environment_, {.collapse = CollapseState::collapsed});
    show(heading);
    layOut(heading, width);
    ASSERT_NE(heading.hintLabel(), nullptr);
    ASSERT_EQ(heading.hintLabel()->get_text(), "2 items");
    // The count and the chevron share a box of their own at the row's end.
    Gtk::Widget* trailing = heading.collapseButton().get_parent();
    ASSERT_NE(trailing, nullptr);
    ASSERT_EQ(heading.hintLabel()->get_parent(), trailing);
    const int trailingLeft = spanOf(*trailing).left;
    const Span title = spanOf(*heading.titleLabel());
    const Span hint = spanOf(*heading.hintLabel(), trailingLeft);
    const Span chevron = spanOf(heading.collapseButton(), trailingLeft);
    EXPECT_LE(title.right + headingRowSpacing, hint.left);
    EXPECT_EQ(hint.right, chevron.left);
    EXPECT_EQ(chevron.right, width);
    if (!c.wraps) {
      oneLine = title.height;
    } else {
      ASSERT_TRUE(oneLine);
      EXPECT_GT(title.height, *oneLine);
    }
  }
}

TEST_F(SectionViewsTest, headingMetadataShowsAsPillsAfterTheTitle) {
  using formatting::InlineSegment;
  auto section = sectionWith(u"Launch", {});
  SectionHeadingView heading(section, environment_, {});
  EXPECT_TRUE(named(heading, "metadataChip").empty());

  formatting::InlineMetadataSpan span{.pairs = {{u"due", u"soon"}, {u"priority", u"2"}}};
  section->setHeadingSegments(
      std::vector<InlineSegment>{{InlineSegment::Literal{u"Launch "}}, {span}});
  ASSERT_EQ(named(heading, "metadataChip").size(), 1u);
  EXPECT_EQ(named(heading, "metadataPill").size(), 2u);
  const auto texts = labelTexts(*named(heading, "metadataChip")[0]);
  EXPECT_EQ(texts, (std::vector<std::string>{"due soon", "P2"}));

  // Inside a section, a new heading text redraws the heading; losing the heading drops it.
  SectionView view(section, environment_, CollapseState::expanded, {});
  section->setHeading(u"Launch day");
  ASSERT_NE(view.headingView(), nullptr);
  EXPECT_EQ(view.headingView()->titleText(), u"Launch day");
  section->setHeading(std::nullopt);
  EXPECT_EQ(view.headingView(), nullptr);
}

// The title of a heading: its label, or its rich row.
Gtk::Widget& titleOf(SectionHeadingView& heading) {
  if (heading.richTitle() != nullptr) return *heading.richTitle();
  return *heading.titleLabel();
}

// The pills stand right after the heading's text, however much room the row has; a long
// title still wraps before them, and the chevron keeps to the row's end. A title drawn
// narrow first (wrapped) takes its one line again once the row is wide.
TEST_F(SectionViewsTest, headingPillsStandRightAfterTheTitleWhichWrapsBeforeThem) {
  using formatting::InlineSegment;
  constexpr int width = 400;
  const struct Case {
    const char16_t* heading;
    bool wraps;
  } cases[] = {{u"Trip", false},
               {u"The trip along the coast with every ferry and train of the summer", true}};
  std::optional<int> oneLine;
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.heading));
    auto section = sectionWith(c.heading, {});
    section->setHeadingSegments(std::vector<InlineSegment>{
        {InlineSegment::Literal{c.heading}},
        {formatting::InlineMetadataSpan{.pairs = {{u"status", u"done"}}}}});
    SectionHeadingView heading(section, environment_, {});
    show(heading);
    layOut(heading, 60);
    layOut(heading, width);
    const auto chips = named(heading, "metadataChip");
    ASSERT_EQ(chips.size(), 1u);
    // A heading with metadata is drawn by the rich row. The title and the chip share a box at
    // the row's start.
    ASSERT_NE(heading.richTitle(), nullptr);
    Gtk::Widget& titleWidget = titleOf(heading);
    ASSERT_EQ(chips[0]->get_parent(), titleWidget.get_parent());
    const int leadingLeft = spanOf(*titleWidget.get_parent()).left;
    const Span chip = spanOf(*chips[0], leadingLeft);
    const Span chevron = spanOf(heading.collapseButton());
    const int text = static_cast<int>(std::ceil(heading.richTitle()->unwrappedWidth()));
    EXPECT_GT(text, 0);
    const Span title = spanOf(titleWidget, leadingLeft);
    EXPECT_EQ(chip.left, std::min(text, title.right) + static_cast<int>(headingRowSpacing));
    EXPECT_LE(chip.right + static_cast<int>(headingRowSpacing), chevron.left);
    EXPECT_EQ(chevron.right, width);
    if (c.wraps) {
      ASSERT_TRUE(oneLine);
      EXPECT_GT(title.height, *oneLine);
    } else {
      oneLine = title.height;
      EXPECT_LT(chip.right, width / 2);
    }
  }
}

// A rich title running right to left ends at its room's end: the pills stand after it there.
TEST_F(SectionViewsTest, theTitleOfARightToLeftHeadingEndsBeforeItsPills) {
  using formatting::InlineSegment;
  auto section = sectionWith(u"תוכניות {$ status=done}", {});
  section->setHeadingSegments(std::vector<InlineSegment>{
      {InlineSegment::Literal{u"תוכניות "}},
      {formatting::InlineMetadataSpan{.pairs = {{u"status", u"done"}}, .sourceRange = {8, 15}}}});
  SectionHeadingView heading(section, environment_, {});
  show(heading);
  layOut(heading, 400);
  ASSERT_NE(heading.richTitle(), nullptr);
  const auto chips = named(heading, "metadataChip");
  ASSERT_EQ(chips.size(), 1u);
  const Span title = spanOf(*heading.richTitle());
  EXPECT_GT(title.right, 200);
  EXPECT_EQ(spanOf(*chips[0]).left, title.right + static_cast<int>(headingRowSpacing));
}

// Words typed in a plain heading draw its title again; the window is asked for a layout only
// when the heading's height changes, and measured afterwards at any width the heading is as
// tall as one built for the words.
TEST_F(SectionViewsTest, wordsTypedInAPlainHeadingAskForALayoutOnlyWhenItsHeightChanges) {
  auto section = sectionWith(u"Plans", {});
  SectionHeadingView heading(section, environment_, {});
  rendered::test::CountingBin bin(heading);
  bin.layOut(400);
  struct Step {
    const char* what;
    kf::Text text;
    bool resizes;
  };
  const Step steps[] = {
      {"words typed", u"Plans as planned", false},
      {"wrapped onto a second line",
       u"Plans as planned, and planned again and again, as planned as plans are planned", true},
      {"one line again", u"Plans as planned again", true},
      {"a letter typed", u"Plans as planned again.", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int measures = bin.measures();
    section->setHeading(std::optional<kf::Text>(step.text));
    kf::FakeMainLoopClock::settle();
    bin.layOut(400);
    EXPECT_EQ(bin.measures() != measures, step.resizes) << "a new layout asked for";
    EXPECT_EQ(heading.titleText(), step.text);
    SectionHeadingView fresh(sectionWith(step.text, {}), environment_, {});
    for (const int width : {400, 150}) {
      SCOPED_TRACE(width);
      bin.layOut(width);
      int minimum = 0;
      int natural = 0;
      int baseline = -1;
      fresh.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
      EXPECT_EQ(heading.get_height() + heading.get_margin_top() + heading.get_margin_bottom(),
                natural);
      int shown = 0;
      heading.measure(Gtk::Orientation::VERTICAL, width, minimum, shown, baseline, baseline);
      EXPECT_EQ(shown, natural);
    }
    bin.layOut(400);
  }
}

TEST_F(SectionViewsTest, theHeadingRowIsBuiltAgainOnlyWhenWhatItShowsChanges) {
  using formatting::InlineSegment;
  auto tasks = groupOf(items({{.type = ItemType::task, .text = u"call"}}));
  auto section = sectionWith(u"Plans", {tasks});
  SectionHeadingView heading(section, environment_, {});
  show(heading);
  auto add = [](CategoryGroup& group, ItemSpec spec) {
    auto nodes = group.nodes().copy();
    spec.line = static_cast<int64_t>(nodes.size());
    nodes.push_back(makeItem(spec));
    group.setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  };
  const ItemSpec task{.type = ItemType::task, .text = u"more"};
  const ItemSpec blank{.text = u""};
  struct Step {
    const char* change;
    std::function<void()> apply;
    bool rebuilds;
    // Whether the title's words were set in the row as it stood.
    bool retitles;
    std::string title;
    std::optional<std::string> hint;
  };
  const std::vector<Step> steps = {
      {"a task added, expanded", [&] { add(*tasks, task); }, false, false, "Plans", std::nullopt},
      {"the groups replaced, expanded",
       [&] {
         section->setCategoryGroups({tasks, groupOf(items({task}))});
       },
       false, false, "Plans", std::nullopt},
      {"collapsed", [&] { heading.setCollapsed(CollapseState::collapsed); }, true, false, "Plans",
       "3 items"},
      {"a task added to the new group, collapsed",
       [&] { add(*section->categoryGroups()[1], task); }, true, false, "Plans", "4 items"},
      {"a blank line added, collapsed", [&] { add(*tasks, blank); }, false, false, "Plans",
       "4 items"},
      {"a new heading text, collapsed", [&] { section->setHeading(u"Plans B"); }, false, true,
       "Plans B", "4 items"},
      {"metadata in the heading",
       [&] {
         section->setHeadingSegments(std::vector<InlineSegment>{
             {InlineSegment::Literal{u"Plans B "}},
             {formatting::InlineMetadataSpan{.pairs = {{u"due", u"soon"}}}}});
       },
       true, false, "Plans B", "4 items"},
      {"the same segments again",
       [&] {
         section->setHeadingSegments(std::vector<InlineSegment>{
             {InlineSegment::Literal{u"Plans B "}},
             {formatting::InlineMetadataSpan{.pairs = {{u"due", u"soon"}}}}});
       },
       false, false, "Plans B", "4 items"},
      {"a larger font",
       [&] { settings_.renderedFontSize.set(settings_.renderedFontSize.get() + 2); }, true, false,
       "Plans B", "4 items"},
      {"expanded", [&] { heading.setCollapsed(CollapseState::expanded); }, true, false, "Plans B",
       std::nullopt},
      {"words typed in the heading, expanded", [&] { section->setHeading(u"Plans Bo"); }, false,
       true, "Plans Bo", std::nullopt},
      {"the same words again", [&] { section->setHeading(u"Plans Bo"); }, false, false, "Plans Bo",
       std::nullopt},
      {"new words, then a larger font",
       [&] {
         section->setHeading(u"Plans Box");
         settings_.renderedFontSize.set(settings_.renderedFontSize.get() + 1);
       },
       true, true, "Plans Box", std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    const uint64_t before = heading.rowBuilds();
    const uint64_t titledBefore = heading.titleUpdates();
    step.apply();
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(heading.rowBuilds() != before, step.rebuilds);
    EXPECT_EQ(heading.titleUpdates() != titledBefore, step.retitles);
    EXPECT_EQ(kf::toUtf8(heading.titleText()), step.title);
    EXPECT_EQ(
        heading.hintLabel() ? std::optional(heading.hintLabel()->get_text().raw()) : std::nullopt,
        step.hint);
  }
  EXPECT_EQ(named(heading, "metadataChip").size(), 1u);
}

// What a heading view draws and tells, widget by widget: kinds, names, placement, labels' text
// and attributes, icons, opacity and the pointer cursor.
std::vector<std::string> drawnTree(Gtk::Widget& root) {
  std::vector<std::string> drawn;
  visit(root, [&](Gtk::Widget& widget) {
    std::string line = std::string(G_OBJECT_TYPE_NAME(widget.gobj())) + " " +
                       widget.get_name().raw() + (widget.get_visible() ? " shown" : " hidden");
    line += " margins " + std::to_string(widget.get_margin_top()) + "," +
            std::to_string(widget.get_margin_end()) + "," +
            std::to_string(widget.get_margin_bottom()) + "," +
            std::to_string(widget.get_margin_start());
    line += " align " + std::to_string(static_cast<int>(widget.get_halign())) + "," +
            std::to_string(static_cast<int>(widget.get_valign()));
    line += widget.get_hexpand() ? " hexpand" : "";
    line += widget.get_can_target() ? "" : " untargeted";
    line += " opacity " + std::to_string(widget.get_opacity());
    int width = 0;
    int height = 0;
    widget.get_size_request(width, height);
    line += " request " + std::to_string(width) + "x" + std::to_string(height);
    if (GdkCursor* cursor = gtk_widget_get_cursor(widget.gobj())) {
      line += std::string(" cursor ") + gdk_cursor_get_name(cursor);
    }
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
      line += " text \"" + label->get_text().raw() + "\"";
      PangoAttrList* attributes = gtk_label_get_attributes(label->gobj());
      char* described = attributes != nullptr ? pango_attr_list_to_string(attributes) : nullptr;
      line += std::string(" attributes ") + (described != nullptr ? described : "none");
      g_free(described);
      line += label->get_wrap() ? " wraps" : "";
      line += " xalign " + std::to_string(label->get_xalign());
    }
    if (auto* image = dynamic_cast<Gtk::Image*>(&widget)) {
      line +=
          " icon " + image->get_icon_name().raw() + " " + std::to_string(image->get_pixel_size());
    }
    if (auto* rich = dynamic_cast<RichTextRowWidget*>(&widget)) {
      line += " rich \"" + kf::toUtf8(rich->model().shownText().text()) + "\"";
    }
    drawn.push_back(std::move(line));
  });
  return drawn;
}

void expectTells(Gtk::Widget& widget, GtkAccessibleProperty property, const kf::Text& value) {
  char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), property,
                                                   kf::toUtf8(value).c_str());
  EXPECT_EQ(wrong, nullptr) << wrong;
  g_free(wrong);
}

TEST_F(SectionViewsTest, aKeptOrRetitledHeadingDrawsAsOneMadeForItsSectionNow) {
  // One heading view follows its section through the steps; after each, a heading view made
  // for the section as it is then must draw, tell, measure and copy as the kept one does.
  kf::FakeMainLoopClock clock;
  using formatting::InlineSegment;
  auto tasks = groupOf(items({{.type = ItemType::task, .text = u"call"}}));
  auto section = sectionWith(u"Plans", {tasks});
  CollapseState collapse = CollapseState::expanded;
  SectionHeadingView kept(section, environment_, {});
  show(kept);
  const auto add = [&](ItemSpec placed) {
    auto nodes = tasks->nodes().copy();
    placed.line = static_cast<int64_t>(nodes.size());
    nodes.push_back(makeItem(placed));
    tasks->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  };
  const auto setCollapse = [&](CollapseState state) {
    collapse = state;
    kept.setCollapsed(state);
  };
  const std::vector<InlineSegment> withMetadata = {
      {InlineSegment::Literal{u"Plans B "}},
      {formatting::InlineMetadataSpan{.pairs = {{u"due", u"soon"}}}}};
  struct Step {
    const char* change;
    std::function<void()> apply;
  };
  const Step steps[] = {
      {"as made", [] {}},
      {"a task added", [&] { add({.type = ItemType::task, .text = u"more"}); }},
      {"words typed in the heading", [&] { section->setHeading(u"Plans B"); }},
      {"a title long enough to wrap",
       [&] {
         section->setHeading(
             u"Plans for the whole of the coming quarter, with every meeting, "
             u"review and trip that the team has in mind so far");
       }},
      {"a right-to-left title", [&] { section->setHeading(u"תוכניות לרבעון"); }},
      {"collapsed", [&] { setCollapse(CollapseState::collapsed); }},
      {"a task added, collapsed", [&] { add({.type = ItemType::task, .text = u"last"}); }},
      {"words typed, collapsed", [&] { section->setHeading(u"Plans B"); }},
      {"metadata in the heading", [&] { section->setHeadingSegments(withMetadata); }},
      {"a larger font",
       [&] { settings_.renderedFontSize.set(settings_.renderedFontSize.get() + 2); }},
      {"expanded", [&] { setCollapse(CollapseState::expanded); }},
      {"the metadata gone", [&] { section->setHeadingSegments(std::nullopt); }},
      {"the heading gone", [&] { section->setHeading(std::nullopt); }},
      {"a heading again", [&] { section->setHeading(u"Plans C"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    kf::FakeMainLoopClock::settle();
    SectionHeadingView fresh(section, environment_, {.collapse = collapse});
    Gtk::Window freshWindow;
    freshWindow.set_default_size(600, 400);
    freshWindow.set_child(fresh);
    freshWindow.present();
    kf::FakeMainLoopClock::settle();

    // A view without a heading draws nothing, whatever its hidden row kept.
    ASSERT_EQ(kept.get_visible(), fresh.get_visible());
    if (kept.get_visible()) {
      EXPECT_EQ(drawnTree(kept), drawnTree(fresh));
    }
    for (SectionHeadingView* view : {&kept, &fresh}) {
      SCOPED_TRACE(view == &kept ? "kept" : "fresh");
      EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(view->gobj())),
                gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(fresh.gobj())));
      EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(view->collapseButton().gobj())),
                gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(fresh.collapseButton().gobj())));
      // A view without a heading tells nothing: it is hidden.
      if (const auto& heading = section->heading()) {
        expectTells(view->collapseButton(), GTK_ACCESSIBLE_PROPERTY_LABEL,
                    collapseButtonLabel(collapse));
        expectTells(*view, GTK_ACCESSIBLE_PROPERTY_LABEL, sectionAccessibilityLabel(*heading));
        expectTells(*view, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                    sectionAccessibilityValue(collapse));
      }
    }
    for (const int width : {120, 400, 2000}) {
      SCOPED_TRACE(width);
      int minimum[2] = {};
      int natural[2] = {};
      int baseline = 0;
      kept.measure(Gtk::Orientation::VERTICAL, width, minimum[0], natural[0], baseline, baseline);
      fresh.measure(Gtk::Orientation::VERTICAL, width, minimum[1], natural[1], baseline, baseline);
      EXPECT_EQ(minimum[0], minimum[1]);
      EXPECT_EQ(natural[0], natural[1]);
    }
    // A kept view shown again after its heading came back is allocated at its window's next
    // frame, which the settled loop may not have reached yet.
    for (const gint64 until = g_get_monotonic_time() + 2'000'000;
         kept.get_visible() && kept.get_height() == 0 && g_get_monotonic_time() < until;) {
      g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_EQ(kept.get_height(), fresh.get_height());

    // A copy from either copies the same text and flashes the heading.
    pasteboard_.copies.clear();
    kept.copySection();
    fresh.copySection();
    EXPECT_EQ(kept.isFlashing(), fresh.isFlashing());
    EXPECT_EQ(kept.isFlashing(), section->heading().has_value());
    ASSERT_EQ(pasteboard_.copies.size(), section->heading() ? 2u : 0u);
    if (section->heading()) {
      EXPECT_EQ(pasteboard_.copies[0], pasteboard_.copies[1]);
    }
    clock.advance(1);
    freshWindow.unset_child();
  }
}

TEST_F(SectionViewsTest, aClickOnTheHeadingCopiesOnTheNextTurnAndFlashesTheSection) {
  kf::FakeMainLoopClock clock;
  settings_.copyFormatRaw.set("plain");
  auto section =
      sectionWith(u"Plans", {groupOf(items({{.type = ItemType::task, .text = u"call"}}))});
  SectionView view(section, environment_, CollapseState::expanded, {});
  view.headingView()->activateRow();
  EXPECT_TRUE(pasteboard_.copies.empty());
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(pasteboard_.copies.size(), 1u);
  EXPECT_EQ(pasteboard_.copies[0], u"Plans\n\ncall");
  EXPECT_EQ(pasteboard_.formats[0], CopyFormat::plainText);
  EXPECT_TRUE(view.isFlashing());
  EXPECT_FALSE(view.headingView()->isFlashing());
  clock.advance(0.39);
  EXPECT_TRUE(view.isFlashing());
  clock.advance(0.02);
  EXPECT_FALSE(view.isFlashing());

  // A heading cell alone hands the flash to its owner.
  std::vector<const RenderedSection*> flashed;
  SectionHeadingView heading(section, environment_, {.onCopyFlash = [&](const RenderedSection& s) {
                               flashed.push_back(&s);
                             }});
  heading.copySection();
  EXPECT_EQ(flashed, std::vector<const RenderedSection*>{section.get()});
  EXPECT_FALSE(heading.isFlashing());
  // Without any owner the heading flashes itself.
  SectionHeadingView standalone(section, environment_, {});
  standalone.copySection();
  EXPECT_TRUE(standalone.isFlashing());
  // A destroyed heading drops its pending copy.
  {
    SectionHeadingView gone(section, environment_, {});
    gone.activateRow();
  }
  const size_t before = pasteboard_.copies.size();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(pasteboard_.copies.size(), before);
}

TEST_F(SectionViewsTest, looseTasksToggleThroughTheWindowAndOtherRowsCopy) {
  recordToggles();
  auto task = makeItem({.type = ItemType::task, .line = 2, .text = u"call Bo"});
  auto completion = makeItem({.type = ItemType::completion, .line = 3, .text = u"call Bo"});
  auto inBlock = makeItem(
      {.type = ItemType::task, .line = 6, .text = u"inner", .group = u"b1", .blockName = u"Later"});
  environment_->nodeAtLine = completionNodeLookup({task, completion});
  auto group = groupOf({task, completion, inBlock});
  CategoryGroupView view(group, environment_);
  show(view);

  const auto copyables = [&] {
    std::vector<CopyableItem*> found;
    visit(view, [&](Gtk::Widget& widget) {
      if (auto* item = dynamic_cast<CopyableItem*>(&widget)) found.push_back(item);
    });
    return found;
  }();
  // The loose task, the named block's header and its task; the completion draws nothing.
  ASSERT_EQ(copyables.size(), 3u);
  EXPECT_TRUE(copyables[0]->hasPrimaryTap());
  EXPECT_FALSE(copyables[1]->hasPrimaryTap());
  EXPECT_FALSE(copyables[2]->hasPrimaryTap());

  // The task was completed after the row was built: the request says so.
  task->setIsCompleted(true);
  task->setCompletedByLine(3);
  copyables[0]->activate();
  ASSERT_EQ(toggles_.size(), 1u);
  EXPECT_EQ(toggles_[0].at("isCompleted"), kf::PlistValue(true));
  EXPECT_EQ(toggles_[0].at("taskNodeID"), kf::PlistValue(static_cast<int64_t>(task->id().raw)));
  EXPECT_EQ(toggles_[0].at("completionNodeID"),
            kf::PlistValue(static_cast<int64_t>(completion->id().raw)));
  EXPECT_TRUE(pasteboard_.copies.empty());

  copyables[1]->activate();
  ASSERT_EQ(pasteboard_.copies.size(), 1u);
  EXPECT_EQ(pasteboard_.copies[0], u"## Later\n- [ ] inner");

  // Without a known note path a loose task copies instead.
  CategoryGroupView unsaved(groupOf({makeItem({.type = ItemType::task, .text = u"x"})}),
                            makeEnvironment(std::nullopt));
  std::vector<CopyableItem*> rows;
  visit(unsaved, [&](Gtk::Widget& widget) {
    if (auto* item = dynamic_cast<CopyableItem*>(&widget)) rows.push_back(item);
  });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0]->hasPrimaryTap());
}

TEST_F(SectionViewsTest, aRowTakesClicksAcrossTheWidthItsContentIsDrawn) {
  struct Case {
    const char* name;
    ItemSpec item;
    bool farRightCounts;
  };
  const Case cases[] = {
      {"a task", {.type = ItemType::task, .text = u"call Bo"}, false},
      {"an indented bullet", {.type = ItemType::bullet, .text = u"milk", .indent = 2}, false},
      {"a numbered line", {.type = ItemType::numbered, .text = u"eggs"}, false},
      {"plain text", {.type = ItemType::plainText, .text = u"a note"}, false},
      {"a footnote definition", {.type = ItemType::footnoteDefinition, .text = u"a source"}, false},
      {"a named block's line",
       {.type = ItemType::bullet, .text = u"oats", .group = u"b1", .blockName = u"Shop"},
       false},
      {"a callout's card", {.type = ItemType::highlight, .text = u"look"}, true},
      {"a rule", {.type = ItemType::horizontalRule, .text = u""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CategoryGroupView view(groupOf({makeItem(c.item)}), environment_);
    show(view);
    std::vector<CopyableItem*> copyables;
    visit(view, [&](Gtk::Widget& widget) {
      if (auto* item = dynamic_cast<CopyableItem*>(&widget)) copyables.push_back(item);
    });
    // A named block's header comes before its line.
    ASSERT_FALSE(copyables.empty());
    CopyableItem& row = *copyables.back();
    const double width = row.get_width();
    const double middle = row.get_height() / 2.0;
    ASSERT_GT(width, 400);
    EXPECT_TRUE(row.takesClickAt(2, middle)) << "its leading edge";
    EXPECT_EQ(row.takesClickAt(width - 10, middle), c.farRightCounts) << "far right";
    window_->unset_child();
  }
}

TEST_F(SectionViewsTest, rowsAndTheirCopiesFollowTheFindDirectivesOfTheirOwnEnvironment) {
  // Each view's rows and copies read its own environment's directives, whoever built before.
  struct Case {
    kf::Text replacement;
    std::string row;
    kf::Text looseCopy;
    kf::Text blockCopy;
  };
  const std::vector<Case> cases = {
      {u"later", "call later", u"- [ ] call later", u"## Later\n- [ ] ask later"},
      {u"soon", "call soon", u"- [ ] call soon", u"## Later\n- [ ] ask soon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.replacement));
    pasteboard_.copies.clear();
    auto environment = makeEnvironment(std::nullopt);
    environment->context.findDirectives = {
        {.searchTerm = u"now", .replacement = c.replacement, .lineNumber = 9}};
    auto group = groupOf({makeItem({.type = ItemType::task, .line = 2, .text = u"call now"}),
                          makeItem({.type = ItemType::task,
                                    .line = 3,
                                    .text = u"ask now",
                                    .group = u"b1",
                                    .blockName = u"Later"})});
    CategoryGroupView view(group, environment);
    show(view);
    // A replaced row is drawn rich (it fades the replacement in).
    std::vector<std::string> shown;
    visit(view, [&](Gtk::Widget& widget) {
      if (auto* text = dynamic_cast<RichOrSimpleText*>(&widget); text && text->richRow()) {
        shown.push_back(kf::toUtf8(text->richRow()->model().shownText().text()));
      }
    });
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.row), shown.end());

    std::vector<CopyableItem*> copyables;
    visit(view, [&](Gtk::Widget& widget) {
      if (auto* item = dynamic_cast<CopyableItem*>(&widget)) copyables.push_back(item);
    });
    ASSERT_EQ(copyables.size(), 3u);
    copyables[0]->activate();
    copyables[1]->activate();
    ASSERT_EQ(pasteboard_.copies.size(), 2u);
    EXPECT_EQ(pasteboard_.copies[0], c.looseCopy);
    EXPECT_EQ(pasteboard_.copies[1], c.blockCopy);
  }
}

TEST_F(SectionViewsTest, calloutsFollowTheStoredDefinitionsAndNeverHideTheirLines) {
  auto highlight = makeItem({.type = ItemType::highlight, .line = 0, .text = u"look"});
  auto blockLine = makeItem({.type = ItemType::highlight,
                             .line = 2,
                             .text = u"boxed",
                             .group = u"c1",
                             .blockName = u"Box"});
  const auto chunkKinds = [](const CategoryGroupView& view) {
    std::vector<ChunkViewKind> kinds;
    for (const auto& entry : view.entries()) kinds.push_back(entry.kind);
    return kinds;
  };
  kf::FakeMainLoopClock clock;
  CategoryGroupView view(groupOf({highlight, blockLine}), environment_);
  show(view);
  EXPECT_EQ(named(view, "calloutItem").size(), 1u);
  ASSERT_EQ(named(view, "calloutCard").size(), 1u);
  EXPECT_EQ(chunkKinds(view),
            (std::vector<ChunkViewKind>{ChunkViewKind::itemRow, ChunkViewKind::calloutBlock}));
  // The card reads as a callout item does: its title as named, then its lines.
  expectTells(*named(view, "calloutCard")[0], GTK_ACCESSIBLE_PROPERTY_LABEL, u"Box: boxed");
  // Words typed in its line: the card drawn in place reads them.
  blockLine->setContent(formatting::InlineContent{.rawText = u"boxes"});
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(named(view, "calloutCard").size(), 1u);
  expectTells(*named(view, "calloutCard")[0], GTK_ACCESSIBLE_PROPERTY_LABEL, u"Box: boxes");

  // The user deletes the highlight definition: the rows turn plain on the next turn, and the
  // block still shows its line.
  defaults_.set(std::string(markup::calloutDefinitionsKey), "[]");
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(named(view, "calloutItem").size(), 0u);
  EXPECT_EQ(named(view, "plainTextItem").size(), 1u);
  EXPECT_EQ(named(view, "calloutCard").size(), 0u);
  ASSERT_EQ(named(view, "calloutLines").size(), 1u);
  const auto texts = labelTexts(*named(view, "calloutLines")[0]);
  EXPECT_EQ(texts, std::vector<std::string>{"boxes"});
  // Plain lines read themselves; the block around them has no name of its own.
  EXPECT_FALSE(gtk_test_accessible_has_property(
      GTK_ACCESSIBLE(named(view, "calloutLines")[0]->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL));
}

// A user's callout "idea" with its own symbol, and the built-in highlight made regular.
constexpr const char* userCallouts =
    R"([{"id":"highlight","name":"","icon":"exclamationmark.triangle.fill",)"
    R"("paletteColorId":"yellow","fontWeight":"regular","isItalic":false,"isBuiltIn":true},)"
    R"({"id":"idea","name":"Idea","icon":"star.fill","paletteColorId":"blue",)"
    R"("fontWeight":"medium","isItalic":true,"isBuiltIn":false}])";

TEST_F(SectionViewsTest, aCalloutCardShowsTheSymbolOfItsDefinitionBeforeItsTitle) {
  defaults_.set(std::string(markup::calloutDefinitionsKey), std::string(userCallouts));
  settings_.renderedFontSize.set(15);
  struct Case {
    const char* name;
    ItemSpec item;
    bool compact;
    std::optional<std::string> icon;  // none: no symbol drawn
  };
  const Case cases[] = {
      {"a highlight block",
       {.type = ItemType::highlight, .line = 1, .text = u"look", .group = u"c1"},
       false,
       "exclamationmark.triangle.fill"},
      {"a block of the user's callout",
       {.type = ItemType::callout, .line = 1, .text = u"fly", .group = u"c1", .calloutId = u"idea"},
       false,
       "star.fill"},
      {"a compact preview's block",
       {.type = ItemType::highlight, .line = 1, .text = u"look", .group = u"c1"},
       true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto environment = makeEnvironment(u"Notes/A.md");
    environment->context.isCompactMediaPreview = c.compact;
    CategoryGroupView view(groupOf({makeItem(c.item)}), environment);
    show(view);
    const auto icons = named(view, "calloutIcon");
    if (!c.icon) {
      EXPECT_TRUE(icons.empty());
      window_->unset_child();
      continue;
    }
    ASSERT_EQ(icons.size(), 1u);
    auto* icon = dynamic_cast<Gtk::Image*>(icons[0]);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->get_icon_name().raw(), symbolIconName(*c.icon));
    EXPECT_EQ(icon->get_pixel_size(), 10) << "15 points x 0.67";
    EXPECT_TRUE(icon->get_visible());
    // The title names the card: screen readers skip the symbol.
    char* wrong = gtk_test_accessible_check_state(GTK_ACCESSIBLE(icon->gobj()),
                                                  GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
    EXPECT_EQ(wrong, nullptr) << wrong;
    g_free(wrong);
    // The title follows the symbol in the card's header.
    auto* title = icon->get_next_sibling();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->get_name().raw(), "calloutTitle");
    EXPECT_EQ(icon->get_prev_sibling(), nullptr);
    window_->unset_child();
  }
}

TEST_F(SectionViewsTest, linesCopyWithTheBuiltInCalloutsWhateverTheUserStored) {
  // The user's highlight is regular and the user's callout medium italic; copies write lines as
  // the two built-in definitions know them: a highlight in bold, any other callout bare.
  defaults_.set(std::string(markup::calloutDefinitionsKey), std::string(userCallouts));
  settings_.copyFormatRaw.set("markdown");
  auto group = groupOf(
      {makeItem({.type = ItemType::highlight, .line = 1, .text = u"look"}),
       makeItem({.type = ItemType::callout, .line = 2, .text = u"fly", .calloutId = u"idea"})});
  CategoryGroupView view(group, environment_);
  show(view);
  std::vector<CopyableItem*> copyables;
  visit(view, [&](Gtk::Widget& widget) {
    if (auto* item = dynamic_cast<CopyableItem*>(&widget)) copyables.push_back(item);
  });
  ASSERT_EQ(copyables.size(), 2u);
  for (CopyableItem* copy : copyables) copy->activate();
  EXPECT_EQ(pasteboard_.copies, (std::vector<kf::Text>{u"> **look**", u"> fly"}));
}

// The words a footnote line shows, marker included when it has one.
std::string footnoteLineWords(Gtk::Widget& line) {
  std::string words;
  visit(line, [&](Gtk::Widget& widget) {
    auto* text = dynamic_cast<RichOrSimpleText*>(&widget);
    if (text == nullptr) return;
    if (RichTextRowWidget* rich = text->richRow()) {
      words = kf::toUtf8(rich->model().shownText().text());
    } else if (SimpleTextView* simple = text->simpleText()) {
      words = kf::toUtf8(simpleTextShown(*simple).value_or(u"?"));
    }
  });
  return words;
}

TEST_F(SectionViewsTest, footnoteLinesNotDrawnAsOneBlockAreFootnoteLinesOfTheirItems) {
  using formatting::InlineSegment;
  formatting::NoteLinkSpan link{.target = u"Other", .sourceRange = {4, 13}};
  link.resolution.value = formatting::NoteLinkResolution::Resolved{u"Other.kestrow"};
  const auto footnotes = [&](bool named) {
    auto first =
        makeItem({.type = ItemType::footnoteDefinition,
                  .line = 1,
                  .text = u"the book",
                  .group = u"f1",
                  .blockName = named ? std::optional<kf::Text>(u"Sources") : std::nullopt});
    first->setDisplayContent(u"\u00B9 the book");
    // A line without display text whose words hold a note link.
    auto second = makeItem({.type = ItemType::footnoteDefinition,
                            .line = 2,
                            .text = u"see [[Other]]",
                            .group = u"f1",
                            .blockName = named ? std::optional<kf::Text>(u"Sources") : std::nullopt,
                            .segments = {{InlineSegment::Literal{u"see "}}, {link}}});
    return std::vector<ItemNodePtr>{first, second};
  };
  struct Case {
    const char* name;
    bool named;
    bool compact;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a named block: the header shows the marker", true, false, {"the book", "see Other"}},
      {"an unnamed block keeps the marker", false, false, {"\u00B9 the book", "see Other"}},
      {"a compact preview", true, true, {"the book", "see Other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto environment = makeEnvironment(u"Notes/A.md");
    environment->context.isCompactMediaPreview = c.compact;
    CategoryGroupView view(groupOf(footnotes(c.named)), environment);
    show(view);
    const auto lines = named(view, "footnoteBlockLine");
    std::vector<std::string> shown;
    for (Gtk::Widget* line : lines) shown.push_back(footnoteLineWords(*line));
    EXPECT_EQ(shown, c.lines);
    // The link is drawn as the name it stands for, by a rich row.
    ASSERT_EQ(lines.size(), 2u);
    bool rich = false;
    visit(*lines[1], [&](Gtk::Widget& widget) {
      if (auto* text = dynamic_cast<RichOrSimpleText*>(&widget)) rich = text->richRow() != nullptr;
    });
    EXPECT_TRUE(rich);
    window_->unset_child();
  }
}

TEST_F(SectionViewsTest, rowsThatOnlyMovedKeepTheirViewsAndPublishTheirNewLines) {
  kf::FakeMainLoopClock clock;
  std::vector<ItemNodePtr> nodes = items({{.line = 0, .text = u"a"},
                                          {.line = 1, .text = u"b"},
                                          {.type = ItemType::numbered, .line = 2, .text = u"c"}});
  auto group = groupOf(nodes);
  CategoryGroupView view(group, environment_);
  show(view);
  ASSERT_EQ(view.entries().size(), 3u);
  std::vector<uint64_t> before;
  for (const auto& entry : view.entries()) before.push_back(entry.viewNumber);

  // A line typed after "a": "b" and "c" move down one line.
  for (size_t i = 1; i < nodes.size(); ++i) {
    nodes[i]->setRange(document::SourceRange::wholeLine(nodes[i]->lineNumber() + 1));
  }
  auto typed = makeItem({.line = 40, .text = u"new"});
  typed->setRange(document::SourceRange::wholeLine(1));
  nodes.insert(nodes.begin() + 1, typed);
  group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(view.entries().size(), 4u);
  EXPECT_EQ(view.entries()[0].viewNumber, before[0]);
  EXPECT_GT(view.entries()[1].viewNumber, before[2]) << "the new row is built";
  EXPECT_EQ(view.entries()[2].viewNumber, before[1]);
  // The numbered row shows its ordinal, which the new row above moved on.
  EXPECT_NE(view.entries()[3].viewNumber, before[2]);
  EXPECT_EQ(numberedRows(view), std::vector<std::string>{"4. c"});

  // Lines moved by an edit above the group, which leaves its chunks as they are: the tops
  // are published under the lines the rows are on now.
  for (const auto& node : nodes) {
    node->setRange(document::SourceRange::wholeLine(node->lineNumber() + 10));
  }
  show(view);
  std::vector<int64_t> lines;
  for (const auto& [line, y] : view.anchorFrames(view)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<int64_t>{10, 11, 12, 13}));
}

// Words typed in a task, or its completion changed, change its row in place: the same widget
// shows them (and fades to the completion), and the view tells it draws otherwise. Rows of other
// kinds are built again.
TEST_F(SectionViewsTest, aTaskWhoseWordsAloneChangedShowsThemInItsRow) {
  kf::FakeMainLoopClock clock;
  std::vector<ItemNodePtr> nodes =
      items({{.type = ItemType::task, .line = 0, .text = u"call"},
             {.type = ItemType::highlight, .line = 1, .text = u"note"}});
  auto group = groupOf(nodes);
  CategoryGroupView view(group, environment_);
  show(view);
  ASSERT_EQ(view.entries().size(), 2u);
  const auto taskText = [&] {
    const auto texts = named(*view.entries()[0].widget, "simpleText");
    return texts.size() == 1 ? kf::toUtf8(simpleTextShown(*texts[0]).value_or(u"?")) : "?";
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool taskRowKept;
    bool highlightRowKept;
    std::string taskWords;
  };
  const std::vector<Step> steps = {
      {"a letter typed in the task",
       [&] { nodes[0]->setContent(formatting::InlineContent{.rawText = u"callm"}); }, true, true,
       "callm"},
      {"more words in the task",
       [&] { nodes[0]->setContent(formatting::InlineContent{.rawText = u"call mum"}); }, true, true,
       "call mum"},
      {"words typed in the highlight",
       [&] { nodes[1]->setContent(formatting::InlineContent{.rawText = u"notes"}); }, true, false,
       "call mum"},
      {"the task completed", [&] { nodes[0]->setIsCompleted(true); }, true, true, "call mum"},
      {"words and completion together",
       [&] {
         nodes[0]->setContent(formatting::InlineContent{.rawText = u"called mum"});
         nodes[0]->setIsCompleted(false);
       },
       true, true, "called mum"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::vector<CategoryGroupView::Entry> before = view.entries();
    const uint64_t drawn = view.drawnRevision();
    step.change();
    kf::FakeMainLoopClock::settle();
    ASSERT_EQ(view.entries().size(), 2u);
    EXPECT_EQ(view.entries()[0].viewNumber == before[0].viewNumber, step.taskRowKept);
    EXPECT_EQ(view.entries()[1].viewNumber == before[1].viewNumber, step.highlightRowKept);
    EXPECT_NE(view.drawnRevision(), drawn);
    EXPECT_EQ(taskText(), step.taskWords);
    const auto rows = named(*view.entries()[0].widget, "taskItem");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->has_css_class("completed"), nodes[0]->isCompleted());
  }
}

// A word typed in a task redraws its row without a new layout when its height holds; a click
// still lands on the words drawn now, and the row is as tall as the words need once they wrap.
TEST_F(SectionViewsTest, aTaskTypedInTakesClicksOverItsNewWords) {
  kf::FakeMainLoopClock clock;
  std::vector<ItemNodePtr> nodes = items({{.type = ItemType::task, .line = 0, .text = u"call"}});
  CategoryGroupView view(groupOf(nodes), environment_);
  show(view);
  std::vector<CopyableItem*> copyables;
  visit(view, [&](Gtk::Widget& widget) {
    if (auto* item = dynamic_cast<CopyableItem*>(&widget)) copyables.push_back(item);
  });
  ASSERT_EQ(copyables.size(), 1u);
  CopyableItem& row = *copyables[0];
  const auto texts = named(row, "simpleText");
  ASSERT_EQ(texts.size(), 1u);
  double textStart = 0;
  double ignored = 0;
  ASSERT_TRUE(texts[0]->translate_coordinates(row, 0, 0, textStart, ignored));
  const int height = row.get_height();
  const double middle = height / 2.0;
  const double pastCall = textStart + 120;
  EXPECT_FALSE(row.takesClickAt(pastCall, middle));

  nodes[0]->setContent(formatting::InlineContent{.rawText = u"call Bo about the plans now"});
  kf::FakeMainLoopClock::settle();
  while (g_main_context_iteration(nullptr, false)) {
  }
  EXPECT_EQ(row.get_height(), height);
  EXPECT_TRUE(row.takesClickAt(pastCall, middle));
  EXPECT_FALSE(row.takesClickAt(row.get_width() - 10, middle));

  // Measured narrower (a window made smaller), the group is as tall as one built for the words.
  CategoryGroupView fresh(
      groupOf(items({{.type = ItemType::task, .line = 0, .text = u"call Bo about the plans now"}})),
      environment_);
  for (const int width : {120, 600}) {
    SCOPED_TRACE(width);
    int minimum = 0;
    int natural = 0;
    int freshMinimum = 0;
    int freshNatural = 0;
    int baseline = -1;
    view.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
    fresh.measure(Gtk::Orientation::VERTICAL, width, freshMinimum, freshNatural, baseline,
                  baseline);
    EXPECT_EQ(natural, freshNatural);
  }
}

// What a row draws and does: every widget by name with its visibility, style classes, text and
// check, and what a click on it copies or asks the window to toggle.
struct RowShown {
  std::vector<std::string> widgets;
  std::vector<kf::Text> copies;
  std::vector<kf::PlistDictionary> toggles;
  bool operator==(const RowShown&) const = default;
};

void PrintTo(const RowShown& shown, std::ostream* out) {
  for (const auto& widget : shown.widgets) *out << "[" << widget << "] ";
  for (const auto& copy : shown.copies) *out << "\ncopy: " << kf::toUtf8(copy);
  for (const auto& toggle : shown.toggles) {
    const auto text = toggle.find("taskText");
    const std::string* words = text == toggle.end() ? nullptr : text->second.getIf<std::string>();
    *out << "\ntoggle of " << (words ? *words : "?");
  }
}

// The sync makes a new node for an edited line under the same id: a Return at the end of a task,
// a paste at a task, a plain line, a bullet or a numbered line. The row built for the old node
// shows the new one in place, just as a row built for it, and a click on it copies or toggles the
// new node; with the same words the view tells it draws what it drew. Words typed in a plain line,
// a bullet or a numbered line show in its row too. A node made afresh with another type, completion
// or indent, rows of other kinds, and rows drawn with a setting they read that changed since (words
// typed in place included) are built again.
TEST_F(SectionViewsTest, aRowWhoseNodeWasMadeAfreshShowsItAsARowBuiltForIt) {
  kf::FakeMainLoopClock clock;
  recordToggles();
  // Rows with an alarm read the user's zone and clock style; each step below that changes one
  // sets it for the rest of the test.
  const kf::ScopedCurrentTimeZone utc(kf::TimeZone::utc());
  std::optional<kf::ScopedCurrentTimeZone> movedZone;
  LocaleSettings& locale = LocaleSettings::shared();
  const std::string timeStyleBefore = locale.timeStyleRaw.get();
  locale.timeStyleRaw.set("24h");
  struct RestoreTimeStyle {
    LocaleSettings& locale;
    std::string style;
    ~RestoreTimeStyle() { locale.timeStyleRaw.set(style); }
  } restoreTimeStyle{locale, timeStyleBefore};
  // "call *Bo*" and `rest`, as typed in place.
  const auto boldBo = [](const char16_t* rest) {
    return formatting::InlineContent{.rawText = u"call *Bo*" + kf::Text(rest),
                                     .segments = {formatting::InlineSegment::Literal{u"call "},
                                                  formatting::InlineSegment::Bold{u"Bo"},
                                                  formatting::InlineSegment::Literal{rest}}};
  };
  // A task whose words end with an alarm on a past day: its row shows the alarm's day and time.
  const auto alarmTask = [](const char16_t* words) {
    formatting::InlineEmbedSpan alarm{.type = formatting::InlineEmbedType::timer,
                                      .languageHint = u"alarm"};
    alarm.content.rawText = u"2026-06-25 18:00";
    const kf::Text source = u"{@alarm 2026-06-25 18:00}";
    alarm.sourceRange = {static_cast<int64_t>(kf::Text(words).size()),
                         static_cast<int64_t>(source.size())};
    return ItemSpec{
        .type = ItemType::task,
        .text = kf::Text(words) + source,
        .segments = {formatting::InlineSegment::Literal{words}, formatting::InlineSegment{alarm}}};
  };
  // Ids follow the line an item was first made on; lines made later take ids from 40 on.
  constexpr int64_t task = 0;
  constexpr int64_t plain = 1;
  constexpr int64_t bullet = 2;
  constexpr int64_t numbered = 3;
  std::vector<ItemNodePtr> nodes =
      items({{.type = ItemType::task, .line = task, .text = u"call Bo"},
             {.line = plain, .text = u"plain words"},
             {.type = ItemType::bullet, .line = bullet, .text = u"note"},
             {.type = ItemType::numbered, .line = numbered, .text = u"first"}});
  auto group = groupOf(nodes);
  CategoryGroupView view(group, environment_);
  show(view);
  int64_t nextMade = 40;
  const auto indexOf = [&](int64_t id) {
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const ItemNodePtr& node) {
      return node->id().raw == static_cast<uint64_t>(id + 1);
    });
    return static_cast<size_t>(found - nodes.begin());
  };
  // The item made first on line `id`, made afresh with `fields` where it stands now.
  const auto remake = [&](int64_t id, ItemSpec fields) {
    const size_t index = indexOf(id);
    fields.line = id;
    nodes[index] = makeItem(fields);
    return index;
  };
  const auto insertBlankAfter = [&](size_t index, kf::Text text) {
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                 makeItem({.line = nextMade++, .text = std::move(text)}));
  };
  const auto entryOf = [&](const CategoryGroupView& shown, int64_t id) {
    for (const auto& entry : shown.entries()) {
      if (entry.anchorItem && entry.anchorItem->id().raw == static_cast<uint64_t>(id + 1)) {
        return entry;
      }
    }
    return CategoryGroupView::Entry{};
  };
  const auto rowsShown = [&](const CategoryGroupView& shown) {
    std::vector<RowShown> rows;
    for (const auto& entry : shown.entries()) {
      RowShown row;
      visit(*entry.widget, [&](Gtk::Widget& widget) {
        std::string described = widget.get_name().raw() + (widget.get_visible() ? "" : " hidden");
        for (const auto& name : widget.get_css_classes()) {
          // The bounce a change of completion plays is no part of what the row shows at rest.
          if (!name.raw().starts_with("kestrow-bounce-")) described += " ." + name.raw();
        }
        if (auto* marker = dynamic_cast<ItemMarker*>(&widget)) {
          described += marker->isChecked() ? " checked" : " unchecked";
        }
        if (const auto text = simpleTextShown(widget)) described += ": " + kf::toUtf8(*text);
        if (auto* rich = dynamic_cast<RichTextRowWidget*>(&widget)) {
          described += ": " + kf::toUtf8(rich->model().shownText().text());
        }
        row.widgets.push_back(std::move(described));
      });
      pasteboard_.copies.clear();
      toggles_.clear();
      if (auto* copy = dynamic_cast<CopyableItem*>(entry.widget)) copy->activate();
      row.copies = pasteboard_.copies;
      row.toggles = toggles_;
      rows.push_back(std::move(row));
    }
    return rows;
  };

  struct Step {
    const char* name;
    std::function<void()> change;
    int64_t row;  // the id of the row looked at
    bool rowKept;
    bool drawsOtherwise = true;
  };
  const std::vector<Step> steps = {
      {"a Return at the end of the task",
       [&] { insertBlankAfter(remake(task, {.type = ItemType::task, .text = u"call Bo"}), u""); },
       task, true},
      {"a paste at the end of the task",
       [&] {
         const size_t at = remake(task, {.type = ItemType::task, .text = u"call Bopasted words"});
         insertBlankAfter(at, u"more pasted words");
         insertBlankAfter(at + 1, u"the last of them");
       },
       task, true},
      {"a paste at the end of a plain line",
       [&] {
         const size_t at = remake(plain, {.text = u"plain wordspasted words"});
         insertBlankAfter(at, u"the last of them");
       },
       plain, true},
      {"the plain line's words cut", [&] { remake(plain, {.text = u""}); }, plain, true},
      {"words pasted into the empty line", [&] { remake(plain, {.text = u"back"}); }, plain, true},
      {"a letter typed in the plain line",
       [&] {
         nodes[indexOf(plain)]->setContent(formatting::InlineContent{
             .rawText = u"backs", .segments = {formatting::InlineSegment::Literal{u"backs"}}});
       },
       plain, true},
      {"the plain line made afresh as it was", [&] { remake(plain, {.text = u"backs"}); }, plain,
       true, false},
      {"a letter typed in the bullet",
       [&] {
         nodes[indexOf(bullet)]->setContent(formatting::InlineContent{
             .rawText = u"notes", .segments = {formatting::InlineSegment::Literal{u"notes"}}});
       },
       bullet, true},
      {"a paste at the end of the bullet",
       [&] {
         const size_t at = remake(bullet, {.type = ItemType::bullet, .text = u"notespasted words"});
         insertBlankAfter(at, u"the last of them");
       },
       bullet, true},
      {"the bullet made afresh as it was",
       [&] { remake(bullet, {.type = ItemType::bullet, .text = u"notespasted words"}); }, bullet,
       true, false},
      {"words drawn rich pasted into the bullet",
       [&] { remake(bullet, {.type = ItemType::bullet, .text = u"see *this* now"}); }, bullet,
       true},
      {"the bullet's words cut", [&] { remake(bullet, {.type = ItemType::bullet, .text = u""}); },
       bullet, true},
      {"the bullet made afresh indented",
       [&] { remake(bullet, {.type = ItemType::bullet, .text = u"see", .indent = 1}); }, bullet,
       false},
      {"a letter typed in the numbered line",
       [&] {
         nodes[indexOf(numbered)]->setContent(formatting::InlineContent{
             .rawText = u"firsts", .segments = {formatting::InlineSegment::Literal{u"firsts"}}});
       },
       numbered, true},
      {"a paste at the end of the numbered line",
       [&] {
         const size_t at = remake(numbered, {.type = ItemType::numbered, .text = u"firsts *too*"});
         insertBlankAfter(at, u"the last of them");
       },
       numbered, true},
      {"the numbered line made afresh indented",
       [&] { remake(numbered, {.type = ItemType::numbered, .text = u"firsts", .indent = 1}); },
       numbered, false},
      {"words drawn rich pasted into the task",
       [&] { remake(task, {.type = ItemType::task, .text = u"call *Bo* now"}); }, task, true},
      {"the task made afresh as it was",
       [&] { remake(task, {.type = ItemType::task, .text = u"call *Bo* now"}); }, task, true,
       false},
      // A setting the rows read changed, and the sync made the line's node afresh: the row is
      // built again in the new environment, as a row built for the node would be.
      {"inline formatting turned off, the task made afresh",
       [&] {
         settings_.inlineFormattingDisabled.set(true);
         remake(task, {.type = ItemType::task, .text = u"call *Bo* now"});
       },
       task, false},
      {"inline formatting turned on, the task made afresh",
       [&] {
         settings_.inlineFormattingDisabled.set(false);
         remake(task, {.type = ItemType::task, .text = u"call *Bo* now"});
       },
       task, false},
      {"quotes pasted into the plain line", [&] { remake(plain, {.text = u"Bo's \"backs\""}); },
       plain, true},
      {"smart typography turned off, the plain line made afresh",
       [&] {
         settings_.smartTypography.set(false);
         remake(plain, {.text = u"Bo's \"backs\""});
       },
       plain, false},
      {"smart typography turned on, a letter typed in the plain line",
       [&] {
         settings_.smartTypography.set(true);
         nodes[indexOf(plain)]->setContent(formatting::InlineContent{
             .rawText = u"Bo's \"backs\"!",
             .segments = {formatting::InlineSegment::Literal{u"Bo's \"backs\"!"}}});
       },
       plain, false},
      {"a larger font, the task made afresh",
       [&] {
         settings_.renderedFontSize.set(19);
         remake(task, {.type = ItemType::task, .text = u"call *Bo* now"});
       },
       task, false},
      {"another font family, the plain line made afresh",
       [&] {
         settings_.renderedFontFamily.set("Serif");
         remake(plain, {.text = u"Bo's \"backs\"!"});
       },
       plain, false},
      // Built again: the font family changed since the task's row was built.
      {"an alarm pasted into the task", [&] { remake(task, alarmTask(u"call at ")); }, task, false},
      // The row reads the alarm's day in its own zone: the new one's is another instant.
      {"the zone moved, words pasted into the task",
       [&] {
         movedZone.emplace(*kf::TimeZone::named("America/New_York"));
         remake(task, alarmTask(u"call Bo at "));
       },
       task, false},
      {"the clock turned to 12 hours, the task made afresh",
       [&] {
         locale.timeStyleRaw.set("12h");
         remake(task, alarmTask(u"call Bo at "));
       },
       task, false},
      {"inline formatting turned off, words typed in the task",
       [&] {
         settings_.inlineFormattingDisabled.set(true);
         nodes[indexOf(task)]->setContent(boldBo(u" now!"));
       },
       task, false},
      {"inline formatting turned on, words typed in the task",
       [&] {
         settings_.inlineFormattingDisabled.set(false);
         nodes[indexOf(task)]->setContent(boldBo(u" now!!"));
       },
       task, false},
      // Kept: the row fades from the open task to the completed one.
      {"the task made afresh completed",
       [&] { remake(task, {.type = ItemType::task, .text = u"call Bo", .completed = true}); }, task,
       true},
      {"the task made afresh indented",
       [&] {
         remake(task, {.type = ItemType::task, .text = u"call Bo", .indent = 1, .completed = true});
       },
       task, false},
      {"the task made afresh as a plain line", [&] { remake(task, {.text = u"call Bo"}); }, task,
       false},
      // Built again: the font family changed since the bullet's row was built.
      {"the bullet made afresh in another font",
       [&] { remake(bullet, {.type = ItemType::bullet, .text = u"see", .indent = 1}); }, bullet,
       false},
      {"a letter typed in the bullet in that font",
       [&] {
         nodes[indexOf(bullet)]->setContent(formatting::InlineContent{
             .rawText = u"seen", .segments = {formatting::InlineSegment::Literal{u"seen"}}});
       },
       bullet, true},
      {"the bullet made afresh as a plain line", [&] { remake(bullet, {.text = u"seen"}); }, bullet,
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const uint64_t rowBefore = entryOf(view, step.row).viewNumber;
    ASSERT_NE(rowBefore, 0u);
    const uint64_t drawn = view.drawnRevision();
    step.change();
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i]->setRange(document::SourceRange::wholeLine(static_cast<int64_t>(i)));
    }
    group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(entryOf(view, step.row).viewNumber == rowBefore, step.rowKept);
    EXPECT_EQ(view.drawnRevision() != drawn, step.drawsOtherwise);

    CategoryGroupView fresh(group, environment_);
    EXPECT_EQ(rowsShown(view), rowsShown(fresh));
    // The task, bullet and numbered rows tell the words they show now (and the task its
    // completion, the numbered line its ordinal).
    visit(view, [&](Gtk::Widget& widget) {
      const auto* row = dynamic_cast<ItemRowView*>(&widget);
      if (row == nullptr) return;
      const std::map<ItemRowKind, int64_t> rowIDs = {{ItemRowKind::task, task},
                                                     {ItemRowKind::bullet, bullet},
                                                     {ItemRowKind::numbered, numbered}};
      const auto id = rowIDs.find(row->kind());
      if (id == rowIDs.end()) return;
      const auto& node = *nodes[indexOf(id->second)];
      // The ordinal the row shows, which a row built again shows too (compared above).
      auto* numberedRow = dynamic_cast<NumberedItemView*>(&widget);
      const int64_t ordinal = numberedRow ? std::stoll(numberedRow->number().get_text()) : 0;
      // The words drawn, which a row built again draws too (compared above).
      kf::Text words;
      visit(widget, [&](Gtk::Widget& child) {
        if (const auto simple = simpleTextShown(child)) words = *simple;
        if (auto* rich = dynamic_cast<RichTextRowWidget*>(&child)) {
          words = rich->model().shownText().spokenWords();
        }
      });
      const auto told = itemRowAccessibility(row->kind(), words, node.isCompleted(), ordinal);
      ASSERT_TRUE(told.has_value());
      char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()),
                                                       GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                       kf::toUtf8(told->label).c_str());
      EXPECT_EQ(wrong, nullptr) << wrong;
      g_free(wrong);
    });
  }

  // A task row shown in place follows the completion of its new node, not of the old one.
  const ItemNodePtr old = nodes[remake(task, {.type = ItemType::task, .text = u"call Bo"})];
  group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  kf::FakeMainLoopClock::settle();
  const ItemNodePtr made = nodes[remake(task, {.type = ItemType::task, .text = u"call Bo"})];
  group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  kf::FakeMainLoopClock::settle();
  TaskItemView* row = nullptr;
  visit(*entryOf(view, task).widget, [&](Gtk::Widget& widget) {
    if (auto* found = dynamic_cast<TaskItemView*>(&widget)) row = found;
  });
  ASSERT_NE(row, nullptr);
  old->setIsCompleted(true);
  EXPECT_FALSE(row->checkbox().isChecked());
  made->setIsCompleted(true);
  EXPECT_TRUE(row->checkbox().isChecked());
}

TEST_F(SectionViewsTest, aSliceDrawsItsChunksAndPublishesTheirTops) {
  std::vector<ItemSpec> specs;
  for (int64_t line = 0; line < 5; ++line) {
    specs.push_back({.type = ItemType::numbered, .line = line, .text = u"n"});
  }
  kf::FakeMainLoopClock clock;
  auto group = groupOf(items(specs));
  CategoryGroupView view(group, environment_, ChunkRange{1, 3});
  show(view);
  ASSERT_EQ(view.entries().size(), 2u);
  // Numbers come from the whole group, not the slice.
  EXPECT_EQ(numberedRows(view), (std::vector<std::string>{"2. n", "3. n"}));
  const auto frames = view.anchorFrames(view);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_DOUBLE_EQ(frames.at(1), 0);
  EXPECT_GT(frames.at(2), frames.at(1));

  // An edit of a shown item's words redraws them in its row on the next turn; the other row
  // keeps its view and its running flash.
  auto* untouched = dynamic_cast<CopyableItem*>(view.entries()[1].widget);
  ASSERT_NE(untouched, nullptr);
  untouched->activate();
  EXPECT_TRUE(untouched->isFlashing());
  const uint64_t edited = view.entries()[0].viewNumber;
  const uint64_t kept = view.entries()[1].viewNumber;
  const uint64_t drawn = view.drawnRevision();
  group->numbering().indexed[1].chunk.items.front()->setContent(
      formatting::InlineContent{.rawText = u"edited"});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(numberedRows(view), (std::vector<std::string>{"2. edited", "3. n"}));
  ASSERT_EQ(view.entries().size(), 2u);
  EXPECT_EQ(view.entries()[0].viewNumber, edited);
  EXPECT_NE(view.drawnRevision(), drawn);
  EXPECT_EQ(view.entries()[1].viewNumber, kept);
  EXPECT_EQ(view.entries()[1].widget, untouched);
  EXPECT_TRUE(untouched->isFlashing());

  // A setting it reads rebuilds every row.
  settings_.copyFormatRaw.set("html");
  kf::FakeMainLoopClock::settle();
  EXPECT_NE(view.entries()[1].viewNumber, kept);

  // A new chunk before the slice's first one: the slice follows its first chunk, and the
  // numbers follow the whole group.
  std::vector<ItemNodePtr> nodes = group->nodes().copy();
  nodes.insert(nodes.begin() + 1,
               makeItem({.type = ItemType::numbered, .line = 9, .text = u"new"}));
  group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(numberedRows(view), (std::vector<std::string>{"3. edited", "4. n"}));
  EXPECT_EQ(view.chunkRange(), (ChunkRange{2, 4}));

  view.setChunkRange(ChunkRange{7, 9});
  EXPECT_TRUE(view.entries().empty());
}

// The click gesture among `widget`'s own controllers, or none.
GtkGestureClick* clickGestureOf(Gtk::Widget& widget) {
  GtkGestureClick* found = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_GESTURE_CLICK(controller)) found = GTK_GESTURE_CLICK(controller);
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  return found;
}

// The heading's row: the one widget of the heading that takes its clicks.
Gtk::Widget& headingRowOf(Gtk::Widget& heading) {
  const auto rows = named(heading, "headingRow");
  EXPECT_EQ(rows.size(), 1u);
  return *rows.front();
}

// GTK 4 cannot inject pointer events: emit the release of the heading row's click gesture at
// the centre of `target`.
void releaseOver(Gtk::Widget& heading, Gtk::Widget& target) {
  Gtk::Widget& row = headingRowOf(heading);
  double x = 0;
  double y = 0;
  ASSERT_TRUE(
      target.translate_coordinates(row, target.get_width() / 2.0, target.get_height() / 2.0, x, y));
  GtkGestureClick* click = clickGestureOf(row);
  ASSERT_NE(click, nullptr);
  g_signal_emit_by_name(click, "released", 1, x, y);
}

// Only the row reacts: a click on the rule under it, or on the padding above, reaches no
// gesture. A row built anew takes the gesture over.
TEST_F(SectionViewsTest, onlyTheHeadingRowTakesClicks) {
  auto section = sectionWith(u"Plans", {groupOf(items({{.type = ItemType::task, .text = u"x"}}))});
  SectionHeadingView heading(section, environment_, {});
  show(heading);
  const auto holdersOfTheGesture = [&] {
    std::vector<std::string> holders;
    visit(heading, [&](Gtk::Widget& widget) {
      // The chevron is a button, with a gesture of its own.
      if (dynamic_cast<Gtk::Button*>(&widget) == nullptr && clickGestureOf(widget) != nullptr) {
        holders.push_back(widget.get_name());
      }
    });
    return holders;
  };
  EXPECT_EQ(holdersOfTheGesture(), std::vector<std::string>{"headingRow"});
  Gtk::Widget& row = headingRowOf(heading);
  Gtk::Widget* rule = row.get_next_sibling();
  ASSERT_NE(rule, nullptr);
  double ruleX = 0;
  double ruleY = 0;
  ASSERT_TRUE(rule->translate_coordinates(row, 0, 0, ruleX, ruleY));
  EXPECT_GE(ruleY, row.get_height()) << "the rule lies outside the row";

  const uint64_t builds = heading.rowBuilds();
  settings_.renderedFontSize.set(20);
  kf::FakeMainLoopClock::settle();
  ASSERT_GT(heading.rowBuilds(), builds);
  EXPECT_EQ(holdersOfTheGesture(), std::vector<std::string>{"headingRow"});
  releaseOver(heading, headingRowOf(heading));
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(pasteboard_.copies.size(), 1u);
}

TEST_F(SectionViewsTest, theChevronsClicksNeverCopyTheSection) {
  auto section = sectionWith(u"Plans", {groupOf(items({{.type = ItemType::task, .text = u"x"}}))});
  int toggles = 0;
  SectionHeadingView heading(section, environment_, {.onToggleCollapse = [&] { ++toggles; }});
  show(heading);
  releaseOver(heading, heading.collapseButton());
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(pasteboard_.copies.empty());

  ASSERT_NE(heading.titleLabel(), nullptr);
  releaseOver(heading, *heading.titleLabel());
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(pasteboard_.copies.size(), 1u);
}

TEST_F(SectionViewsTest, copiesReachTheDisplaysClipboardAsText) {
  clipboard::GdkPasteboardWriter writer;
  clipboard::installCopyPasteboard(&writer, nullptr);
  GdkCopyPasteboard pasteboard;
  pasteboard.write(u"## Steps\n1. first \u00B9", CopyFormat::markdown);
  clipboard::installCopyPasteboard(nullptr, nullptr);
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  ASSERT_TRUE(gdk_clipboard_is_local(clipboard));
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  ASSERT_TRUE(
      gdk_content_provider_get_value(gdk_clipboard_get_content(clipboard), &value, nullptr));
  EXPECT_STREQ(g_value_get_string(&value), "## Steps\n1. first \u00B9");
  g_value_unset(&value);
}

// A heading holding a note link, an embed or inline metadata is drawn by the rich row, which
// shows what its markers stand for; emphasis alone keeps the verbatim label. Either way the
// heading is named by its source text, the title by the words it draws.
TEST_F(SectionViewsTest, aHeadingWithALinkAnEmbedOrMetadataDrawsWhatItsMarkersStandFor) {
  using formatting::InlineSegment;
  formatting::NoteLinkSpan link{.target = u"Other", .sourceRange = {0, 9}};
  link.resolution.value = formatting::NoteLinkResolution::Resolved{u"Other.kestrow"};
  formatting::InlineEmbedSpan code{.type = formatting::InlineEmbedType::code,
                                   .sourceRange = {4, 6}};
  code.content.rawText = u"ls";
  const struct Case {
    const char16_t* heading;
    std::vector<InlineSegment> segments;
    bool isRich;
    const char16_t* drawn;
    size_t pills;
  } cases[] = {
      {u"[[Other]] trip", {{link}, {InlineSegment::Literal{u" trip"}}}, true, u"Other trip", 0},
      {u"Trip {$ status=done}",
       {{InlineSegment::Literal{u"Trip "}},
        {formatting::InlineMetadataSpan{.pairs = {{u"status", u"done"}}, .sourceRange = {5, 15}}}},
       true,
       u"Trip",
       1},
      {u"Run {`ls`}", {{InlineSegment::Literal{u"Run "}}, {code}}, true, u"Run ls", 0},
      {u"A **bold** trip",
       {{InlineSegment::Literal{u"A "}},
        {InlineSegment::Bold{u"bold"}},
        {InlineSegment::Literal{u" trip"}}},
       false,
       u"A **bold** trip",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.heading));
    auto section = sectionWith(c.heading, {});
    section->setHeadingSegments(c.segments);
    SectionHeadingView heading(section, environment_, {});
    show(heading);
    ASSERT_EQ(heading.richTitle() != nullptr, c.isRich);
    EXPECT_EQ(heading.titleLabel() == nullptr, c.isRich);
    EXPECT_EQ(heading.titleText(), c.drawn);
    EXPECT_EQ(named(heading, "metadataPill").size(), c.pills);
    expectTells(heading, GTK_ACCESSIBLE_PROPERTY_LABEL,
                kf::Text(u"Section: ") + kf::Text(c.heading));
    if (c.isRich) {
      EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(heading.richTitle()->gobj())),
                GTK_ACCESSIBLE_ROLE_LABEL);
      expectTells(*heading.richTitle(), GTK_ACCESSIBLE_PROPERTY_LABEL, c.drawn);
    }
  }
}

// A click on a rich heading's link opens the note, as a link in an item row does, and the row
// claims it, so the heading does not copy; a click on its other words is left to the heading,
// which copies. New words keep the rich title and are drawn in it.
TEST_F(SectionViewsTest, aRichHeadingsLinkOpensItsNoteAndItsOtherWordsCopy) {
  using formatting::InlineSegment;
  std::vector<automation::InAppLinkAction> opened;
  setInAppNavigationHandler(
      [&](const automation::InAppLinkAction& action) { opened.push_back(action); });
  formatting::NoteLinkSpan link{.target = u"Other", .sourceRange = {0, 9}};
  link.resolution.value = formatting::NoteLinkResolution::Resolved{u"Other"};
  auto section = sectionWith(u"[[Other]] trip", {});
  section->setHeadingSegments(
      std::vector<InlineSegment>{{link}, {InlineSegment::Literal{u" trip"}}});
  SectionHeadingView heading(section, environment_, {});
  show(heading);
  layOut(heading, 500);
  RichTextRowWidget* title = heading.richTitle();
  ASSERT_NE(title, nullptr);
  const auto centreOf = [&](int64_t offset) {
    const std::optional<Rect> box = title->characterBox(offset);
    EXPECT_TRUE(box);
    return box ? std::pair(box->x + box->width / 2, box->y + box->height / 2) : std::pair(0.0, 0.0);
  };
  const auto [linkX, linkY] = centreOf(1);
  EXPECT_TRUE(title->handleClick(linkX, linkY, Gdk::ModifierType{}));
  ASSERT_EQ(opened.size(), 1u);
  const auto* note = std::get_if<automation::InAppLinkAction::OpenNote>(&opened[0].value);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->vaultPath, "Other");
  EXPECT_TRUE(pasteboard_.copies.empty());

  // Its action, offered to screen readers, does what the click does.
  EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(title->gobj()), "link.open", nullptr));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], opened[0]);
  opened.pop_back();

  const auto [wordX, wordY] = centreOf(8);
  EXPECT_FALSE(title->handleClick(wordX, wordY, Gdk::ModifierType{}));
  releaseOver(heading, *title);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(pasteboard_.copies.size(), 1u);
  EXPECT_EQ(opened.size(), 1u);

  const uint64_t builds = heading.rowBuilds();
  section->setHeading(u"[[Other]] trips");
  section->setHeadingSegments(
      std::vector<InlineSegment>{{link}, {InlineSegment::Literal{u" trips"}}});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(heading.rowBuilds(), builds);
  EXPECT_EQ(heading.richTitle(), title);
  EXPECT_EQ(heading.titleText(), u"Other trips");
  expectTells(*title, GTK_ACCESSIBLE_PROPERTY_LABEL, u"Other trips");
  setInAppNavigationHandler({});
}

// A timer in a heading ticks without any change to the section: the rich title builds its words
// again by itself, and its name follows what it draws now, not what it drew when made.
TEST_F(SectionViewsTest, aRichHeadingsNameFollowsItsTickingTimer) {
  formatting::InlineEmbedSpan timer{.type = formatting::InlineEmbedType::timer,
                                    .sourceRange = {4, 10}};
  timer.content.rawText = u"5m";
  timers::TimerTickClock tick(kf::Date::now());
  environment_->services = std::make_shared<RenderServices>(RenderServices{.tick = &tick});
  environment_->context.noteSessionState = editor::NoteSessionState::create(std::nullopt);
  auto section = sectionWith(u"Tea {: 5m}", {});
  section->setHeadingSegments(std::vector<formatting::InlineSegment>{
      {formatting::InlineSegment::Literal{u"Tea "}}, {timer}});
  SectionHeadingView heading(section, environment_, {});
  show(heading);
  RichTextRowWidget* title = heading.richTitle();
  ASSERT_NE(title, nullptr);
  const kf::Text before = heading.titleText();
  expectTells(*title, GTK_ACCESSIBLE_PROPERTY_LABEL, before);

  tick.setNow(kf::Date{.secondsSinceReference = tick.now.get().secondsSinceReference + 90});
  EXPECT_EQ(heading.richTitle(), title);
  EXPECT_NE(heading.titleText(), before);
  expectTells(*title, GTK_ACCESSIBLE_PROPERTY_LABEL, heading.titleText());
  expectTells(heading, GTK_ACCESSIBLE_PROPERTY_LABEL, u"Section: Tea {: 5m}");
}

// A heading's timer starts under the heading's own line, as an item's inline timer starts under
// the item's; lines put in above move the heading, and the title, kept, reads its timer under
// the line it stands on now.
TEST_F(SectionViewsTest, aHeadingsTimerIsKeptUnderTheLineTheHeadingStandsOn) {
  using Key = editor::NoteSessionState::TimerKey;
  formatting::InlineEmbedSpan timer{.type = formatting::InlineEmbedType::timer,
                                    .sourceRange = {4, 10}};
  timer.content.rawText = u"5m";
  timers::TimerTickClock tick(kf::Date::now());
  environment_->services = std::make_shared<RenderServices>(RenderServices{.tick = &tick});
  const auto session = editor::NoteSessionState::create(std::nullopt);
  environment_->context.noteSessionState = session;
  auto section = sectionWith(u"Tea {: 5m}", {});
  section->setSectionLineNumber(2);
  section->setHeadingSegments(std::vector<formatting::InlineSegment>{
      {formatting::InlineSegment::Literal{u"Tea "}}, {timer}});
  SectionHeadingView heading(section, environment_, {});
  show(heading);
  RichTextRowWidget* title = heading.richTitle();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->model().item().itemLineNumber, 2);
  EXPECT_TRUE(session->timerStartDates.get().contains(Key{"Notes/A.md", 2, "5m"}));
  EXPECT_FALSE(session->timerStartDates.get().contains(Key{"Notes/A.md", 0, "5m"}));

  const uint64_t builds = heading.rowBuilds();
  section->setSectionLineNumber(4);
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(heading.rowBuilds(), builds);
  EXPECT_EQ(heading.richTitle(), title);
  EXPECT_EQ(title->model().item().itemLineNumber, 4);
}

}  // namespace
}  // namespace kestrow::rendered::ui
