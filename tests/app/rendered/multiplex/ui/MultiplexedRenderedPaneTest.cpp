/*
 * Runs the pane that holds one view per live note in a real GTK window. The host's list of live
 * instances decides which notes have a view, and its active path decides which of them is shown;
 * the cheat sheet or the full-pane timer can take the place of the notes. Tests usually fill the
 * host, call open(), change the host, store or inputs, let the main loop settle, and then inspect
 * the widgets. Comparing pointers and counters from before and after a change tells a view that
 * was kept from one that was built again.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include "app/cheatsheet/ui/CheatSheetScrollView.h"
#include "app/editor/NoteSessionState.h"
#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/multiplex/ui/MultiplexedRenderedPane.h"
#include "app/rendered/multiplex/ui/RenderedNoteSubtree.h"
#include "app/rendered/pane/ui/PaneMotion.h"
#include "app/rendered/pane/ui/RenderedPaneView.h"
#include "app/rendered/settings/PaneMetrics.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/timers/PaneTimerServices.h"
#include "app/timers/ui/TimerFullPaneView.h"
#include "core/markup/DurationParser.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/RenderedTestItems.h"
#include "tests/app/rendered/pane/PaneTestSections.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"
#include "tests/app/rendered/pane/ui/ShownTexts.h"

namespace kestrow::rendered::ui {
namespace {

using test::pumpUntil;
using test::settle;

std::shared_ptr<NoteRenderInstance> noteWithSections(const char16_t* path, int items) {
  auto instance = std::make_shared<NoteRenderInstance>();
  instance->vaultPath.set(kf::Text(path));
  instance->sections.set(
      {test::makeSection(u"a", u"A", 0, {test::makeGroup(u"ga", test::looseRun(items, 1))})});
  instance->bumpRebuildGeneration();
  return instance;
}

// Sections headed at lines 0, 10, 20, …, each with six items on the lines after its heading.
std::shared_ptr<NoteRenderInstance> noteWithHeadedSections(const char16_t* path, int count) {
  auto instance = std::make_shared<NoteRenderInstance>();
  instance->vaultPath.set(kf::Text(path));
  std::vector<RenderedSectionPtr> sections;
  for (int index = 0; index < count; ++index) {
    const kf::Text id = kf::Text(u"s") + kf::toUtf16(std::to_string(index));
    sections.push_back(test::makeSection(
        id, id, index * 10, {test::makeGroup(id + u"g", test::looseRun(6, index * 10 + 1))}));
  }
  instance->sections.set(std::move(sections));
  instance->bumpRebuildGeneration();
  return instance;
}

// Gives `instance` one timer item per text, on lines 1, 2, … (an item's id follows its line).
void withTimers(NoteRenderInstance& instance, const std::vector<kf::Text>& texts) {
  std::vector<document::ItemPtr> nodes;
  int64_t line = 1;
  for (const kf::Text& text : texts) {
    auto node = test::makeItem({.type = markup::ItemType::timer, .line = line++, .text = text});
    // The node is made by hand, so its phases are parsed here from the same text that it shows.
    node->setParsedPhases(markup::DurationParser::parse(text));
    nodes.push_back(std::move(node));
  }
  ASSERT_TRUE(instance.rebuild({.nodes = nodes}));
  instance.bumpRebuildGeneration();
}

// The help texts under `widget` (a full-pane card's tells what its timer is).
bool showsTooltip(Gtk::Widget& widget, const std::string& text) {
  if (widget.get_tooltip_text().raw() == text) return true;
  for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
    if (showsTooltip(*child, text)) return true;
  }
  return false;
}

class MultiplexedRenderedPaneTest : public ::testing::Test {
 protected:
  // No Gtk::Application runs here to set up GTK and the gtkmm wrappers, so both are initialised by
  // hand before the first widget is made. gtk_init ends the process when there is no display.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  void open(MultiplexedPaneInputs inputs = {}) {
    // The pane is handed the fixture's own host, store, settings and timers, so a test can change
    // them after opening and watch the pane follow.
    pane_ = std::make_unique<MultiplexedRenderedPane>(
        std::move(inputs), MultiplexedRenderedPane::Services{.host = &host_,
                                                             .settings = settings_,
                                                             .defaults = store_,
                                                             .sessionState = session_,
                                                             .timers = timers_,
                                                             .clock = kf::systemClock(),
                                                             .theme = {}});
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, 500);
    window_->set_child(*pane_);
    window_->present();
    // Widgets have no size until they are mapped and laid out, and the tests read widths and
    // scroll positions straight after this.
    ASSERT_TRUE(pumpUntil([&] { return pane_->get_mapped() && pane_->get_height() > 0; }));
    settle();
  }
  // Destroying the window first takes the widget tree apart while the pane's C++ object still
  // exists; then the pane goes, and the window's wrapper last. Tests that close the window
  // themselves leave the pointer null, which is why it is checked.
  void TearDown() override {
    if (window_) window_->destroy();
    pane_.reset();
    window_.reset();
  }
  void addAlive(const std::shared_ptr<NoteRenderInstance>& instance) {
    // Works on a copy and sets the whole list, so that the change passes through the property and
    // reaches those who watch it.
    auto list = host_.aliveInstances.get();
    list.push_back(instance);
    host_.aliveInstances.set(list);
  }
  // A note that is not on display keeps its view mounted, so being in the tree proves nothing.
  // Shown means fully opaque and open to pointer input.
  static bool isShown(Gtk::Widget& widget) {
    return widget.get_opacity() == 1 && widget.get_can_target();
  }

  // The process id in the path keeps test runs at the same time apart. The members after the store
  // build on it or are passed to the pane, so the pane and window are declared last and go first.
  kf::Defaults store_{"test", std::filesystem::temp_directory_path() /
                                  ("kestrow-multiplex-ui-" + std::to_string(::getpid()))};
  RenderSettings settings_{store_};
  std::shared_ptr<editor::NoteSessionState> session_ = editor::NoteSessionState::create({});
  timers::ScriptedPaneTimerServices timers_;
  NoteRenderHost host_{4};
  std::unique_ptr<MultiplexedRenderedPane> pane_;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(MultiplexedRenderedPaneTest, switchingBetweenLiveNotesKeepsTheirViewsAndScroll) {
  auto first = noteWithSections(u"a.md", 300);
  auto second = noteWithSections(u"b.md", 300);
  addAlive(first);
  addAlive(second);
  host_.activeVaultPath.set(u"a.md");
  open({.noteTitle = u"A"});
  ASSERT_EQ(pane_->mountedKeys(), (std::vector<std::string>{"a.md", "b.md"}));
  // Held across the switch: equal pointers afterwards prove that the views were kept and not made
  // again.
  RenderedNoteSubtree* a = pane_->subtree("a.md");
  RenderedNoteSubtree* b = pane_->subtree("b.md");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(isShown(*a));
  EXPECT_FALSE(isShown(*b));
  EXPECT_FALSE(b->get_can_focus());
  // The list must have been given a size at least once, or there would be no range to scroll in.
  ASSERT_TRUE(
      pumpUntil([&] { return a->paneView() && a->paneView()->listView().allocationCount() > 0; }));
  // The hidden note has its pane view built already, before it is first shown.
  ASSERT_TRUE(b->paneView() != nullptr);

  a->paneView()->listView().scrollTo(900);
  settle();
  const double scrolled = a->paneView()->listView().verticalAdjustment()->get_value();
  ASSERT_GT(scrolled, 0);
  const int64_t aLayouts = a->paneView()->layout().rebuildCount();
  RenderedPaneView* aView = a->paneView();
  RenderedPaneView* bView = b->paneView();

  host_.activeVaultPath.set(u"b.md");
  settle();
  EXPECT_EQ(pane_->subtree("a.md"), a);
  EXPECT_EQ(pane_->subtree("b.md"), b);
  EXPECT_EQ(a->paneView(), aView);
  EXPECT_EQ(b->paneView(), bView);
  EXPECT_FALSE(isShown(*a));
  EXPECT_TRUE(isShown(*b));
  EXPECT_EQ(pane_->displayedSubtree(), b);
  // Exact equality is meant: a hidden list must not be moved at all, and the unchanged rebuild
  // count shows that its layout was not worked out again either.
  EXPECT_EQ(a->paneView()->listView().verticalAdjustment()->get_value(), scrolled);
  EXPECT_EQ(a->paneView()->layout().rebuildCount(), aLayouts);
}

TEST_F(MultiplexedRenderedPaneTest, aSeededAnchorRestoreEndsAtTheAnchorsLinePlusItsOffset) {
  auto note = noteWithHeadedSections(u"a.md", 60);
  addAlive(note);
  host_.activeVaultPath.set(u"a.md");
  // Seeded before the note is shown (the view restores as it appears), then while it is shown
  // (the seed's tick starts the restore), then while the user drags the content (the restore
  // waits for the drag to end).
  struct Case {
    const char* name;
    int64_t line;
    double offset;
    bool whileDragging = false;
  };
  // The lines are headings of sections 25, 42 and 13 of the 60, far enough from both ends to be
  // reached in either direction. A negative offset stops above the heading: -30 ends 30 short of
  // its line.
  const Case cases[] = {
      {.name = "on appearing", .line = 250, .offset = 12},
      {.name = "while shown", .line = 420, .offset = -30},
      {.name = "after a drag", .line = 130, .offset = 5, .whileDragging = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Null in the first case, since the window is not open yet. That is what puts the first seed
    // before the view appears.
    RenderedPaneView* view = pane_ ? pane_->displayedPaneView() : nullptr;
    // Stands for the start of a drag and must come before the seed, so that the restore finds the
    // scrolling under way.
    if (c.whileDragging) view->motion().liveScrollEvents().willStartLiveScroll.emit();
    note->seedScrollRestore(
        NoteRenderInstance::ScrollAnchor{.lineNumber = c.line, .offset = c.offset});
    if (!pane_) {
      open();
      ASSERT_TRUE(pumpUntil([&] { return pane_->displayedPaneView() != nullptr; }));
      view = pane_->displayedPaneView();
    }
    if (c.whileDragging) {
      ASSERT_TRUE(note->scrollViewGate);
      // The restore waits in the gate as one piece of work, and it stays pending on the instance
      // until the drag has ended.
      ASSERT_TRUE(pumpUntil([&] { return note->scrollViewGate->pendingWorkCount() == 1; }));
      EXPECT_TRUE(note->pendingScrollRestore.has_value());
      view->motion().liveScrollEvents().didEndLiveScroll.emit();
    }
    // The instance drops its pending restore once it is carried out, so this is the sign that the
    // scroll position can be read.
    ASSERT_TRUE(pumpUntil([&] { return !note->pendingScrollRestore.has_value(); }));
    settle();
    ASSERT_TRUE(note->anchorFrames.contains(c.line));
    const double value = view->listView().verticalAdjustment()->get_value();
    EXPECT_GT(value, 0);
    // The anchor's frame is read after the restore, from the layout that is now in place; half a
    // pixel is allowed for rounding.
    EXPECT_NEAR(value, note->anchorFrames.at(c.line) + c.offset, 0.5);
  }
}

TEST_F(MultiplexedRenderedPaneTest, anEvictedNoteLosesItsViewAndANewOneGetsOne) {
  auto first = noteWithSections(u"a.md", 5);
  addAlive(first);
  host_.activeVaultPath.set(u"a.md");
  open();
  auto second = noteWithSections(u"b.md", 5);
  // Replaces the list, which drops a.md and brings in b.md in one step.
  host_.aliveInstances.set({second});
  host_.activeVaultPath.set(u"b.md");
  settle();
  EXPECT_EQ(pane_->mountedKeys(), (std::vector<std::string>{"b.md"}));
  // The active path still names b.md, but a note that is no longer alive gets no view.
  host_.aliveInstances.set({});
  settle();
  EXPECT_TRUE(pane_->mountedKeys().empty());
}

TEST_F(MultiplexedRenderedPaneTest, aNoteWithoutSectionsShowsItsPlaceholder) {
  auto note = std::make_shared<NoteRenderInstance>();
  note->vaultPath.set(u"a.md");
  addAlive(note);
  host_.activeVaultPath.set(u"a.md");
  open({.noteTitle = u"Plan"});
  RenderedNoteSubtree* view = pane_->subtree("a.md");
  ASSERT_NE(view, nullptr);
  // No rebuild has happened yet, so the active note counts as loading. Moving the generation on
  // below, still without sections, turns that into the empty state.
  EXPECT_TRUE(test::showsText(*view, "Loading\u2026"));
  EXPECT_TRUE(test::showsText(*view, "Plan"));
  note->bumpRebuildGeneration();
  settle();
  EXPECT_FALSE(test::showsText(*view, "Loading\u2026"));
  EXPECT_TRUE(test::showsText(*view, "Nothing to show"));
  EXPECT_TRUE(test::showsText(*view, "Type in the editor to see your content rendered here."));
}

// The column's padding is taken of the sections' list as soon as the list has its size, and a
// new reading width moves it at once: no resize of the window comes in between.
TEST_F(MultiplexedRenderedPaneTest, theColumnFollowsTheListWidthAndANewReadingWidthAtOnce) {
  auto note = noteWithSections(u"a.md", 3);
  addAlive(note);
  host_.activeVaultPath.set(u"a.md");
  open();
  ASSERT_TRUE(pumpUntil([&] { return pane_->displayedPaneView() != nullptr; }));
  RenderedPaneView& view = *pane_->displayedPaneView();
  ASSERT_TRUE(pumpUntil([&] { return view.listView().get_width() > 0; }));
  const double list = view.listView().get_width();
  // Wide enough for the reading widths of 480 and 400 to leave room on both sides.
  ASSERT_GT(list, 500);
  const double plain = horizontalContentPadding(list, RenderSettings::defaultFontSize, 0);
  const auto padding = [&] {
    return view.coordinator().paneMetrics().horizontalContentPadding.get();
  };
  struct Case {
    double readingWidth;  // 0: the full width
    double padding;
  };
  // A list 600 wide, for example, would get (600 - 480) / 2 = 60. The last case returns to the
  // full width, to show that a narrower column leaves nothing behind.
  const Case cases[] = {
      {.readingWidth = 0, .padding = plain},
      {.readingWidth = 480, .padding = (list - 480) / 2},
      {.readingWidth = 400, .padding = (list - 400) / 2},
      // Wider than the pane holds: the plain padding.
      {.readingWidth = 1200, .padding = plain},
      {.readingWidth = 0, .padding = plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readingWidth);
    store_.set("renderedContentMaxWidth", kf::PlistValue(c.readingWidth));
    EXPECT_TRUE(pumpUntil([&] { return padding() == c.padding; }, 10)) << padding();
    // The list keeps its width, so the new padding cannot have come from a resize.
    EXPECT_EQ(view.listView().get_width(), list);
  }
}

// Without sections the title stands in the same column, taken of the view's own width.
TEST_F(MultiplexedRenderedPaneTest, thePlaceholderTitleIsPaddedForTheViewsWidth) {
  auto note = std::make_shared<NoteRenderInstance>();
  note->vaultPath.set(u"a.md");
  // Past generation 0 and without sections, so the view is settled on its empty state.
  note->bumpRebuildGeneration();
  addAlive(note);
  host_.activeVaultPath.set(u"a.md");
  open({.noteTitle = u"Plan"});
  RenderedNoteSubtree* view = pane_->subtree("a.md");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return view->get_width() > 0; }));
  store_.set("renderedContentMaxWidth", kf::PlistValue(400.0));
  const double expected = (view->get_width() - 400) / 2.0;
  EXPECT_TRUE(pumpUntil([&] { return view->model().horizontalContentPadding() == expected; }, 10))
      << view->model().horizontalContentPadding();
  store_.set("renderedContentMaxWidth", kf::PlistValue(0.0));
}

TEST_F(MultiplexedRenderedPaneTest, thePinchHandlerWritesTheFontSize) {
  auto note = noteWithSections(u"a.md", 3);
  addAlive(note);
  host_.activeVaultPath.set(u"a.md");
  open();
  RenderedNoteSubtree* view = pane_->displayedSubtree();
  ASSERT_NE(view, nullptr);
  view->pinchScaleChanged(1.5);
  view->pinchEnded();
  // The size starts at the default of 15, and 22.5 is rounded up to 23. The write is delayed, and
  // the key is absent until it lands.
  ASSERT_TRUE(pumpUntil([&] { return store_.storedDouble("renderedFontSize").has_value(); }, 10));
  EXPECT_EQ(store_.storedDouble("renderedFontSize"), 23);
}

TEST_F(MultiplexedRenderedPaneTest, theCheatSheetReplacesTheNotesUntilItIsClosed) {
  auto note = noteWithSections(u"a.md", 3);
  addAlive(note);
  host_.activeVaultPath.set(u"a.md");
  open();
  // The notes' views are taken down and not merely hidden, so closing the sheet mounts them again.
  pane_->setInputs({.isShowingCheatSheet = true});
  settle();
  EXPECT_TRUE(pane_->mountedKeys().empty());
  ASSERT_NE(pane_->fillingView(), nullptr);
  EXPECT_TRUE(test::showsText(*pane_->fillingView(), "Cheat Sheet"));
  EXPECT_NE(pane_->cheatSheet(), nullptr);
  pane_->setInputs({});
  settle();
  EXPECT_EQ(pane_->fillingView(), nullptr);
  EXPECT_EQ(pane_->cheatSheet(), nullptr);
  EXPECT_EQ(pane_->mountedKeys(), (std::vector<std::string>{"a.md"}));
}

TEST_F(MultiplexedRenderedPaneTest, aNewThemeRecoloursTheShownCheatSheetInPlace) {
  open();
  pane_->setInputs({.isShowingCheatSheet = true});
  settle();
  cheatsheet::ui::CheatSheetScrollView* sheet = pane_->cheatSheet();
  ASSERT_NE(sheet, nullptr);
  // Taken before the theme changes, as only the difference matters.
  const int64_t builds = sheet->buildCount();
  themes::Theme theme = themes::Theme::fallback();
  // One changed colour makes the theme differ from the fallback, enough to call for a new build.
  theme.renderedText = kf::Rgba{.red = 1, .green = 1, .blue = 1, .alpha = 1};
  pane_->setTheme(theme);
  settle();
  // The same sheet, built once more in the new theme.
  EXPECT_EQ(pane_->cheatSheet(), sheet);
  EXPECT_EQ(sheet->buildCount(), builds + 1);
  EXPECT_EQ(sheet->view().theme, theme);
}

TEST_F(MultiplexedRenderedPaneTest, closingTheWindowFirstLeavesThePaneToGoQuietly) {
  auto note = noteWithSections(u"a.md", 40);
  addAlive(note);
  host_.activeVaultPath.set(u"a.md");
  open();
  ASSERT_TRUE(pumpUntil([&] { return pane_->displayedPaneView() != nullptr; }));
  // The keyboard motion watches the scrolled window and its scrollbar.
  (void)pane_->displayedPaneView()->scrollMotion();
  // From here a GLib critical message ends the process, so a handler touching a disposed widget
  // cannot pass unnoticed. The former mask is kept and put back at the end, because the setting
  // holds for the whole process.
  const GLogLevelFlags fatal = g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);
  // As a user closes it: the window and the scrolled windows in it are disposed while the
  // pane's C++ objects still live; they go afterwards.
  window_->close();
  settle();
  // The window's wrapper goes before the pane here, unlike in TearDown, which then finds both
  // pointers empty.
  window_.reset();
  pane_.reset();
  settle();
  g_log_set_always_fatal(fatal);
}

TEST_F(MultiplexedRenderedPaneTest, theToolbarShowsInTheBottomZoneOrWhenPinned) {
  Gtk::Label toolbar("tools");
  open();
  // Fake time begins only once the window is up; the delays below then pass by advance() and not
  // by waiting.
  kf::FakeMainLoopClock clock;
  pane_->setToolbar(&toolbar);
  commands::BottomHoverToolbarModifier& hover = pane_->hoverToolbar().modifier();
  EXPECT_FALSE(pane_->isToolbarShown());
  hover.zoneReported(true);
  // The toolbar comes and goes with a delay: 0.31 s after the pointer enters the zone it is shown,
  // and 0.21 s after it leaves it is hidden.
  clock.advance(0.31);
  EXPECT_TRUE(pane_->isToolbarShown());
  hover.zoneReported(false);
  clock.advance(0.21);
  EXPECT_FALSE(pane_->isToolbarShown());
  // Pinning needs no time to pass and no pointer in the zone. With no toolbar set, as at the end,
  // being pinned shows nothing.
  pane_->setInputs({.toolbarPinned = true});
  EXPECT_TRUE(pane_->isToolbarShown());
  pane_->setToolbar(nullptr);
  EXPECT_FALSE(pane_->isToolbarShown());
}

TEST_F(MultiplexedRenderedPaneTest, anInitiallyVisibleToolbarStaysForItsFirstDisplay) {
  Gtk::Label toolbar("tools");
  open({.initiallyVisibleToolbar = true});
  kf::FakeMainLoopClock clock;
  pane_->setToolbar(&toolbar);
  commands::BottomHoverToolbarModifier& hover = pane_->hoverToolbar().modifier();
  // The zone is never reported here, so the first display alone keeps the toolbar up, at once and
  // for less than 1.6 s.
  hover.showInitially();
  EXPECT_TRUE(pane_->isToolbarShown());
  clock.advance(1.6);
  EXPECT_FALSE(pane_->isToolbarShown());
}

// While the full-pane timer shows, it shows the displayed note's timers: an edit of them and
// another note on display reach the same view, whose cards follow their items; a duration card
// whose timer key is new starts its timer.
TEST_F(MultiplexedRenderedPaneTest, theFullPaneTimerFollowsTheDisplayedNotesTimers) {
  store_.set("fullPaneTimerUI", kf::PlistValue(true));
  auto note = std::make_shared<NoteRenderInstance>();
  note->vaultPath.set(u"a.md");
  withTimers(*note, {u"5m"});
  timers_.scripts["a.md"] = {.interval = 1, .running = true};
  addAlive(note);
  host_.activeVaultPath.set(u"a.md");
  open();
  // A timer's key is its note's path, its line and its text together, so changing 5m to 8m on the
  // same line makes a new key and a new start.
  const auto started = [&](const char* path, int64_t line, const char* content) {
    return session_->timerStartDates.get().contains(
        {.vaultPath = path, .lineNumber = line, .content = content});
  };
  timers::ui::TimerFullPaneView* timer = pane_->fullPaneTimer();
  ASSERT_NE(timer, nullptr);
  // An unchanged count later on means that the pane kept its timer view and did not put another in
  // its place.
  const int64_t placed = pane_->fillingsPlaced();
  EXPECT_EQ(timer->cardIds(), (std::vector<document::NodeID>{{2}}));
  EXPECT_TRUE(showsTooltip(*timer, "Timer: 5m"));
  EXPECT_TRUE(started("a.md", 1, "5m"));

  // A duration changed and a timer added below it.
  withTimers(*note, {u"8m", u"1m"});
  settle();
  ASSERT_EQ(pane_->fillingsPlaced(), placed);
  timer = pane_->fullPaneTimer();
  EXPECT_EQ(timer->cardIds(), (std::vector<document::NodeID>{{2}, {3}}));
  // Two in all: one from opening and one for the new line. The card of id 2 was kept and now
  // follows the changed text.
  EXPECT_EQ(timer->cardsMade(), 2);
  EXPECT_TRUE(showsTooltip(*timer, "Timer: 8m"));
  EXPECT_TRUE(showsTooltip(*timer, "Timer: 1m"));
  EXPECT_FALSE(showsTooltip(*timer, "Timer: 5m"));
  // Its card counts the eight minutes down, no longer the five.
  EXPECT_TRUE(test::showsText(*timer, "8:00") || test::showsText(*timer, "7:"));
  EXPECT_FALSE(test::showsText(*timer, "4:"));
  EXPECT_TRUE(started("a.md", 1, "8m"));
  EXPECT_TRUE(started("a.md", 2, "1m"));

  // Nothing of the timers changed: the same cards.
  note->timerSectionRevision.set(note->timerSectionRevision.get() + 1);
  pane_->reconcile();
  settle();
  EXPECT_EQ(pane_->fillingsPlaced(), placed);
  EXPECT_EQ(pane_->fullPaneTimer()->cardsMade(), 2);

  // Another note with a running timer on display.
  auto other = std::make_shared<NoteRenderInstance>();
  other->vaultPath.set(u"b.md");
  withTimers(*other, {u"2m"});
  timers_.scripts["b.md"] = {.interval = 1, .running = true};
  addAlive(other);
  host_.activeVaultPath.set(u"b.md");
  settle();
  ASSERT_EQ(pane_->fillingsPlaced(), placed);
  timer = pane_->fullPaneTimer();
  EXPECT_EQ(timer->cardIds(), (std::vector<document::NodeID>{{2}}));
  EXPECT_TRUE(showsTooltip(*timer, "Timer: 2m"));
  EXPECT_FALSE(showsTooltip(*timer, "Timer: 8m"));
  EXPECT_TRUE(started("b.md", 1, "2m"));
}

// A card's start waits for a later turn of the main loop; a pane that goes first takes it along.
TEST_F(MultiplexedRenderedPaneTest, aFullPaneTimerGoneBeforeItsCardsStartStartsNothing) {
  store_.set("fullPaneTimerUI", kf::PlistValue(true));
  auto note = std::make_shared<NoteRenderInstance>();
  note->vaultPath.set(u"a.md");
  withTimers(*note, {u"5m"});
  timers_.scripts["a.md"] = {.interval = 1, .running = true};
  addAlive(note);
  host_.activeVaultPath.set(u"a.md");
  open();
  ASSERT_NE(pane_->fullPaneTimer(), nullptr);
  withTimers(*note, {u"5m", u"1m"});
  // Reconciling by hand makes the second card without settling the loop, so its start is still
  // waiting when the window is destroyed.
  pane_->reconcile();
  ASSERT_EQ(pane_->fullPaneTimer()->cardsMade(), 2);
  window_->destroy();
  window_.reset();
  pane_.reset();
  settle();
  EXPECT_FALSE(session_->timerStartDates.get().contains(
      {.vaultPath = "a.md", .lineNumber = 2, .content = "1m"}));
}

}  // namespace
}  // namespace kestrow::rendered::ui
