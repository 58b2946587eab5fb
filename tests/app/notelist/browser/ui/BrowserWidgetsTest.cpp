/*
 * Drives the note browser's real GTK widgets and reads back what they show: single rows, the
 * toolbar, the search bar, the folder chips, the aggregation sheet and the scrolling list. In the
 * browser tests a change goes into NoteListViewModel, NoteBrowserModel carries it on, and the
 * expectations read the result from NoteBrowserView's accessors. Toolbar delays run on a fake
 * clock, while the focus and list tests turn the real main loop. Objects that are passed by
 * pointer are declared before their users, so that they outlive them.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "app/commands/ui/BottomHoverToolbar.h"
#include "app/notelist/AggregationViewModel.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/notelist/browser/ui/AggregationView.h"
#include "app/notelist/browser/ui/NoteBrowserView.h"
#include "app/notelist/browser/ui/NoteRowView.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Clock.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Observable.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::notelist::browser::ui {
namespace {

class BrowserWidgets : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. The widgets here are made without a Gtk::Application,
  // so GTK and gtkmm's wrapper types have to be initialised by hand; gtk_init ends the program
  // when no display can be opened.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
};

// Looks at direct children and keeps the order they have in the box; a label nested deeper is not
// found.
std::vector<std::string> labelsIn(Gtk::Widget& box) {
  std::vector<std::string> texts;
  for (Gtk::Widget* child = box.get_first_child(); child; child = child->get_next_sibling()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) texts.push_back(label->get_text());
  }
  return texts;
}

TEST_F(BrowserWidgets, aRowShowsItsMarkersChipsAndCounts) {
  NoteRowView row;
  row.show({.title = u"Plan",
            .searchSnippet = u"Planning the plan",
            .searchMatchCount = 2,
            .searchQuery = u"plan",
            .tags = {u"a", u"b", u"c", u"d", u"e"},
            .status = u"Done",
            .priority = markup::MetadataPriority::p1,
            .hasDevicePin = true},
           themes::Theme{}, std::nullopt);
  EXPECT_EQ(row.title().get_text(), "Plan");
  EXPECT_TRUE(row.title().get_visible());
  EXPECT_FALSE(row.renameField().get_visible());
  EXPECT_EQ(labelsIn(row.tags()), (std::vector<std::string>{"a", "b", "c", "+2"}));
  EXPECT_EQ(row.snippet().get_text(), "Planning the plan");
  EXPECT_EQ(row.matchCount().get_text(), " \u00B7 2 matches");
  EXPECT_TRUE(row.statusDot().get_visible());
  EXPECT_EQ(row.statusDot().get_tooltip_text(), "Status: Done");
  EXPECT_EQ(row.priorityFlag().get_tooltip_text(), "Priority: P1");
  EXPECT_TRUE(row.pinGlyph().get_visible());

  // The same row is shown again with fewer fields. Those left out take their defaults, so whatever
  // the first call made visible has to be hidden again, as when a list reuses a row. The pin is
  // still set here, and suppressPinGlyph wins over it.
  row.show({.title = u"Plan",
            .tags = {u"a", u"b", u"c"},
            .hasDevicePin = true,
            .suppressPinGlyph = true},
           themes::Theme{}, std::nullopt);
  EXPECT_EQ(labelsIn(row.tags()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(row.statusDot().get_visible());
  EXPECT_FALSE(row.priorityFlag().get_visible());
  EXPECT_FALSE(row.pinGlyph().get_visible());
  EXPECT_FALSE(row.matchCount().get_visible());
}

TEST_F(BrowserWidgets, theRenameFieldCommitsOnReturnAndEnterAndCancelsOnEscape) {
  NoteRowView row;
  int commits = 0;
  int cancels = 0;
  kf::Text edited;
  row.show({.title = u"Plan"}, themes::Theme{},
           InlineRenameBinding{.text = u"Plan",
                               .textChanged = [&](const kf::Text& text) { edited = text; },
                               .onCommit = [&] { ++commits; },
                               .onCancel = [&] { ++cancels; }});
  EXPECT_FALSE(row.title().get_visible());
  EXPECT_TRUE(row.renameField().get_visible());
  EXPECT_EQ(row.renameField().get_text(), "Plan");
  // Filling the field is not an edit.
  EXPECT_TRUE(edited.empty());
  row.renameField().set_text("Plans");
  EXPECT_EQ(edited, u"Plans");
  // The result tells whether the key was taken. A plain letter gives false and runs neither
  // callback, so the counts below are two commits, from Return and keypad Enter, and one cancel.
  EXPECT_TRUE(row.renameKeyPressed(GDK_KEY_Return));
  EXPECT_TRUE(row.renameKeyPressed(GDK_KEY_KP_Enter));
  EXPECT_FALSE(row.renameKeyPressed(GDK_KEY_a));
  EXPECT_TRUE(row.renameKeyPressed(GDK_KEY_Escape));
  EXPECT_EQ(commits, 2);
  EXPECT_EQ(cancels, 1);
}

// Runs what waits on the main loop.
void turnLoop() {
  // FALSE keeps the call from blocking, and it returns FALSE once nothing was ready, which ends
  // the loop. A timeout that is not yet due is not waited for.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST_F(BrowserWidgets, theRenameFieldTellsALeaveOnTheNextTurnOnlyWhileTheFocusStaysAway) {
  Gtk::Window window;
  Gtk::Box box(Gtk::Orientation::VERTICAL);
  NoteRowView row;
  Gtk::Entry other;
  box.append(row);
  box.append(other);
  window.set_child(box);
  std::vector<bool> told;
  row.show({.title = u"Plan"}, themes::Theme{},
           InlineRenameBinding{.text = u"Plan",
                               .focusChanged = [&](bool focused) { told.push_back(focused); }});
  window.present();
  turnLoop();
  row.renameField().grab_focus();
  turnLoop();
  ASSERT_EQ(told, std::vector<bool>{true});

  // Ending the rename hides the field: never inside the toolkit's own move of the focus.
  other.grab_focus();
  // Nothing is told during grab_focus() itself; the leave arrives with the turn below, as a single
  // false.
  EXPECT_EQ(told, std::vector<bool>{true});
  turnLoop();
  EXPECT_EQ(told, (std::vector<bool>{true, false}));

  // Away and back before the loop turns: the field keeps the rename.
  told.clear();
  other.grab_focus();
  row.renameField().grab_focus();
  turnLoop();
  EXPECT_EQ(told, std::vector<bool>{true});
  window.destroy();
  turnLoop();
}

TEST_F(BrowserWidgets, anEmptyListShowsItsCountAndEmptyState) {
  // The model is given pointers to list and highlighted, and the view is built on the model, so
  // they are declared in this order and destroyed in the reverse one. The browser tests below keep
  // to it.
  NoteListViewModel list;
  kf::Property<std::optional<kf::Text>> highlighted;
  NoteBrowserModel model({.viewModel = &list, .highlightedVaultPath = &highlighted});
  NoteBrowserView view(model, themes::Theme{});
  EXPECT_EQ(view.countLabel().get_text(), "0 notes");
  EXPECT_TRUE(view.emptyState().get_visible());
  EXPECT_EQ(view.emptyTitle().get_text(), "No notes yet");
  EXPECT_FALSE(view.mediaButton().get_sensitive());
}

// A click as the button's own signal, without the toolkit's delayed activation.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

TEST_F(BrowserWidgets, theToolbarFollowsTheRenderedPaneAndStaysAwayWhileSearching) {
  // Declared first, so that it is still there when the view is destroyed. Time moves through
  // advance(), which tests the delays without waiting for them.
  kf::FakeMainLoopClock clock;
  NoteListViewModel list;
  kf::Property<std::optional<kf::Text>> highlighted;
  NoteBrowserModel model({.viewModel = &list, .highlightedVaultPath = &highlighted});
  bool rendered = true;
  int closed = 0;
  // The flag rendered belongs to the test: the view flips it through one callback and reads it
  // through the other, so the button's tooltip and active class have to be refreshed after the
  // click.
  NoteBrowserView view(model, themes::Theme{},
                       {.onShowSettings = [] {},
                        .onCancel = [&] { ++closed; },
                        .onToggleRenderedPane = [&] { rendered = !rendered; },
                        .showRenderedPane = [&] { return rendered; }});
  const auto& buttons = view.toolbarButtons();
  ASSERT_EQ(buttons.size(), 6U);
  EXPECT_EQ(buttons[5]->get_tooltip_text(), "Hide Rendered Pane");
  EXPECT_TRUE(buttons[5]->has_css_class("kestrow-toolbar-active"));
  EXPECT_TRUE(buttons[1]->has_css_class("kestrow-toolbar-active"));
  EXPECT_FALSE(buttons[4]->get_sensitive()) << "no file opening offered";
  click(*buttons[5]);
  EXPECT_EQ(buttons[5]->get_tooltip_text(), "Show Rendered Pane");
  EXPECT_FALSE(buttons[5]->has_css_class("kestrow-toolbar-active"));
  click(*buttons[1]);
  EXPECT_EQ(closed, 1);

  // The pointer comes to rest in the bottom zone: the toolbar fades in after a moment.
  commands::BottomHoverToolbarModifier& hover = view.hoverToolbar().modifier();
  Gtk::Revealer& toolbar = view.toolbar();
  EXPECT_FALSE(toolbar.get_visible()) << "a hidden toolbar is out of the accessibility tree";
  hover.zoneReported(true);
  clock.advance(0.2);
  EXPECT_FALSE(toolbar.get_reveal_child()) << "not before the show delay";
  // 0.2 + 0.11 makes 0.31 seconds in the zone: the show delay is longer than 0.2 and over by 0.31.
  clock.advance(0.11);
  EXPECT_TRUE(toolbar.get_reveal_child());
  EXPECT_TRUE(toolbar.get_visible());
  // Being revealed and being a target have to change together: a faded-out toolbar that was still
  // a target could take pointer events meant for what lies under it.
  EXPECT_TRUE(toolbar.get_can_target());
  EXPECT_EQ(toolbar.get_transition_type(), Gtk::RevealerTransitionType::CROSSFADE);
  EXPECT_EQ(toolbar.get_transition_duration(), 150U);
  list.isSearching.set(true);
  EXPECT_FALSE(toolbar.get_reveal_child()) << "the search bar has the bottom edge";
  EXPECT_FALSE(toolbar.get_can_target());
  EXPECT_TRUE(view.searchBar().get_reveal_child());
  // Another report from the zone during a search starts nothing, though 0.5 seconds is more than
  // the 0.31 that sufficed before.
  hover.zoneReported(true);
  clock.advance(0.5);
  EXPECT_FALSE(toolbar.get_reveal_child());
  // The toolbar's Find ends the search: the toolbar the pointer still rests on is back at once.
  click(*buttons[2]);
  EXPECT_FALSE(list.isSearching.get());
  EXPECT_FALSE(view.searchBar().get_reveal_child());
  EXPECT_TRUE(toolbar.get_reveal_child());
  // Leaving the zone: it stays a moment, then fades out.
  hover.zoneReported(false);
  clock.advance(0.1);
  EXPECT_TRUE(toolbar.get_reveal_child());
  // 0.1 + 0.11 makes 0.21 seconds outside: the hide delay ends after 0.1 and by 0.21.
  clock.advance(0.11);
  EXPECT_FALSE(toolbar.get_reveal_child());
  EXPECT_FALSE(toolbar.get_can_target());
  EXPECT_FALSE(toolbar.get_visible());
}

// A closed search bar is out of the widget tree's visible part, so assistive tools do not list
// its field and button as if they were on screen; a search brings it back.
TEST_F(BrowserWidgets, theSearchBarIsInTheTreeOnlyWhileASearchRuns) {
  NoteListViewModel list;
  kf::Property<std::optional<kf::Text>> highlighted;
  NoteBrowserModel model({.viewModel = &list, .highlightedVaultPath = &highlighted});
  NoteBrowserView view(model, themes::Theme{});
  Gtk::Revealer& bar = view.searchBar();
  EXPECT_FALSE(bar.get_visible());
  list.isSearching.set(true);
  EXPECT_TRUE(bar.get_visible());
  EXPECT_TRUE(bar.get_reveal_child());
  EXPECT_TRUE(bar.get_can_target());
  model.toggleSearch();
  EXPECT_FALSE(bar.get_reveal_child());
  EXPECT_FALSE(bar.get_visible());
  model.findAction();
  EXPECT_TRUE(bar.get_visible());
}

TEST_F(BrowserWidgets, aToolbarShownAtFirstGoesWithThePointerOutsideTheZone) {
  kf::FakeMainLoopClock clock;
  NoteListViewModel list;
  kf::Property<std::optional<kf::Text>> highlighted;
  NoteBrowserModel model({.viewModel = &list, .highlightedVaultPath = &highlighted});
  NoteBrowserView view(model, themes::Theme{}, {.initialToolbarVisible = true});
  Gtk::Window window;
  window.set_child(view);
  window.present();
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(view.toolbar().get_reveal_child());
  EXPECT_TRUE(view.toolbar().get_can_target());
  // The pointer is not in the zone: the toolbar goes by the end of its first display (sooner
  // when the detector's first report comes after the appearance).
  clock.advance(1.51);
  EXPECT_FALSE(view.toolbar().get_reveal_child());
  EXPECT_FALSE(view.toolbar().get_can_target());
  // The view is a local object and not the window's to delete, so it is taken out before the two
  // are destroyed.
  window.unset_child();
}

TEST_F(BrowserWidgets, theSearchFieldEditsTheQueryAndOffersToSaveIt) {
  NoteListViewModel list;
  kf::Property<std::optional<kf::Text>> highlighted;
  NoteBrowserModel model({.viewModel = &list, .highlightedVaultPath = &highlighted});
  NoteBrowserView view(model, themes::Theme{});
  list.isSearching.set(true);
  // The query is stored as typed, spaces included. Whether it can be saved depends on there being
  // something besides whitespace, so three blanks hide the button and " p" shows it.
  view.searchField().set_text("   ");
  EXPECT_EQ(list.searchQuery.get(), u"   ");
  EXPECT_FALSE(view.saveSearchButton().get_visible());
  view.searchField().set_text(" p");
  EXPECT_TRUE(view.saveSearchButton().get_visible());
  list.setSearchQuery(u"plan");
  EXPECT_EQ(view.searchField().get_text(), "plan");
  EXPECT_FALSE(view.smartFolderBar().get_visible()) << "no folders, no bar";
}

TEST_F(BrowserWidgets, chipsFollowTheFolders) {
  NoteListViewModel list;
  kf::Property<std::optional<kf::Text>> highlighted;
  NoteBrowserModel model({.viewModel = &list, .highlightedVaultPath = &highlighted});
  NoteBrowserView view(model, themes::Theme{});
  const kf::Uuid id = kf::Uuid::random();
  list.smartFolders.set({vault::SmartFolder{.id = id, .name = u"Work", .queryString = u"plan"}});
  EXPECT_TRUE(view.smartFolderBar().get_visible());
  ASSERT_EQ(view.smartFolderChips().size(), 1U);
  EXPECT_FALSE(view.smartFolderChips()[0]->has_css_class("kestrow-chip-active"));
  // The chips are fetched again after the change and not kept from before, since the view may have
  // built new ones.
  list.activeSmartFolderId.set(id);
  ASSERT_EQ(view.smartFolderChips().size(), 1U);
  EXPECT_TRUE(view.smartFolderChips()[0]->has_css_class("kestrow-chip-active"));
  list.smartFolders.set({});
  EXPECT_TRUE(view.smartFolderChips().empty());
  EXPECT_FALSE(view.smartFolderBar().get_visible());
}

TEST_F(BrowserWidgets, theSheetShowsNoMatchesAndHidesTheSwitchOutsideTasks) {
  auto vm = std::make_shared<AggregationViewModel>();
  int dismissed = 0;
  AggregationView sheet(AggregationSheetItem::make(vm), themes::Theme{}, [](const kf::Text&) {},
                        [&] { ++dismissed; });
  EXPECT_EQ(sheet.get_title(), "Cross-note view");
  EXPECT_EQ(sheet.summary().get_text(), "No tasks match");
  // The sheet is not presented here, so get_mapped() cannot be counted on; get_child_visible() can
  // still tell that the empty state is the one chosen.
  EXPECT_TRUE(sheet.emptyState().get_mapped() || sheet.emptyState().get_child_visible());
  EXPECT_TRUE(sheet.hideCompleted().get_visible());
  vm->setHideCompleted(true);
  // Entry 1 is the highlight type. The switch for completed items goes away with it, but its value
  // stays in the view model and comes back with entry 0.
  sheet.typePicker().set_selected(1);
  EXPECT_EQ(vm->itemTypeFilter(), markup::ItemType::highlight);
  EXPECT_FALSE(sheet.hideCompleted().get_visible());
  EXPECT_TRUE(vm->hideCompleted()) << "kept while hidden";
  sheet.typePicker().set_selected(0);
  EXPECT_TRUE(sheet.hideCompleted().get_visible());
  EXPECT_TRUE(sheet.hideCompleted().get_active());
  click(sheet.doneButton());
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace kestrow::notelist::browser::ui

namespace kestrow::notelist::browser::ui {
namespace {

// Runs the main loop until `done` holds or a minute has passed.
template <class Pred>
bool pumpUntil(Pred done) {
  // The iteration below blocks until some source is ready. This timer does nothing itself but
  // wakes it about every 5 ms, so the deadline is looked at even when nothing else happens.
  const guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  bool reached = false;
  // done() is asked before the clock and before the first turn: a condition that already holds
  // returns true at once, and after the deadline its last answer is the one returned.
  while (!(reached = done()) && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return reached;
}

// What the list's rows show, top down: a header's title, or a note row's title.
std::vector<std::string> shownLines(Gtk::ListView& list) {
  std::vector<std::string> lines;
  const auto find = [&](auto& self, Gtk::Widget& widget) -> void {
    if (auto* row = dynamic_cast<NoteRowView*>(&widget); row != nullptr && row->get_visible()) {
      lines.push_back(row->title().get_text());
      // A row counts as one line, as does a header below, so the walk does not go on into its
      // children.
      return;
    }
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
        label != nullptr && label->get_visible() &&
        label->has_css_class("kestrow-section-header")) {
      lines.push_back(label->get_text());
      return;
    }
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
      self(self, *child);
    }
  };
  for (Gtk::Widget* child = list.get_first_child(); child; child = child->get_next_sibling()) {
    if (child->get_visible()) find(find, *child);
  }
  return lines;
}

// The model's side of the comparison with shownLines(): a note gives its title and a header its
// key, so equal lists mean that the view has caught up with the model.
std::vector<std::string> itemLines(const NoteBrowserModel& model) {
  std::vector<std::string> lines;
  for (const BrowserItem& item : model.items()) {
    lines.push_back(kf::toUtf8(item.kind == BrowserItem::Kind::note ? item.note.title : item.key));
  }
  return lines;
}

// A note saved moves its row to the top: that row is drawn, every other row keeps its widget
// and content. While the browser is hidden its rows are left alone; shown again, they catch up.
TEST_F(BrowserWidgets, rowsFollowTheirNotesAndOnlyChangedRowsAreDrawn) {
  shell::testing::ShellFolders folders;
  auto environment = folders.environment();
  NoteListViewModel list;
  // The list is given a plain pointer to the environment's store, so environment is declared
  // before it and outlives it.
  list.attachDependencies(shell::Dependencies{.vaultManager = environment->vaultManager(),
                                              .vaultStore = &environment->vaultStore()});
  // Two minutes back leaves room for thirty notes one second apart: Note 29 lands at -120 + 29 =
  // -91 seconds, so a note saved at the present time is newer than all of them.
  const kf::Date start = kf::systemClock().now().addingSeconds(-120);
  const auto save = [&](int index, kf::Date at) {
    const kf::Text name = kf::toUtf16("Note " + std::to_string(index));
    environment->vaultStore().upsert(
        vault::NoteRef{.vaultPath = name, .title = name, .createdAt = start, .updatedAt = at});
  };
  constexpr int noteCount = 30;
  for (int index = 0; index < noteCount; ++index) save(index, start.addingSeconds(index));
  kf::Property<std::optional<kf::Text>> highlighted;
  NoteBrowserModel model({.viewModel = &list, .highlightedVaultPath = &highlighted});
  NoteBrowserView view(model, themes::Theme{});
  Gtk::Window window;
  // A list view makes widgets for the rows in and near its visible part. At 2400 pixels the 31
  // lines have about 77 each, which lets all thirty notes have a widget at once.
  window.set_default_size(420, 2400);
  window.set_child(view);
  window.present();
  ASSERT_TRUE(pumpUntil([&] {
    // The extra item is the one section header. It is item 0, which makes the newest note item 1.
    return model.items().size() == noteCount + 1 && shownLines(view.listView()) == itemLines(model);
  }));
  // Maps a note's index to its row's generation; a note for which the view gives none is left out.
  // An unchanged number stands for a row that kept its widget.
  const auto generations = [&] {
    std::map<int, int64_t> out;
    for (int index = 0; index < noteCount; ++index) {
      if (auto generation = view.rowGeneration(kf::toUtf16("Note " + std::to_string(index)))) {
        out[index] = *generation;
      }
    }
    return out;
  };
  const std::map<int, int64_t> before = generations();
  ASSERT_EQ(before.size(), size_t{noteCount}) << "every row bound in a tall window";

  const int64_t shows = view.rowShows();
  save(5, kf::systemClock().now());
  ASSERT_TRUE(pumpUntil([&] { return model.items().at(1).note.title == u"Note 5"; }));
  EXPECT_EQ(shownLines(view.listView()), itemLines(model));
  EXPECT_LE(view.rowShows() - shows, 1) << "only the saved note's row is drawn";
  std::map<int, int64_t> after = generations();
  // Note 5 is left out on both sides, as its own row may have been made anew.
  after.erase(5);
  std::map<int, int64_t> kept = before;
  kept.erase(5);
  EXPECT_EQ(after, kept) << "the other rows keep their widgets";

  // Hidden, the rows are left alone; shown, they show the notes as they are now.
  view.set_visible(false);
  // Waits for the unmapping before reading the counter, so that a draw still under way is not put
  // down to the hidden time.
  ASSERT_TRUE(pumpUntil([&] { return !view.get_mapped(); }));
  const int64_t hiddenShows = view.rowShows();
  // One and two seconds ahead fix the order: Note 9 first, Note 7 second, then Note 5 from the
  // save before.
  save(7, kf::systemClock().now().addingSeconds(1));
  save(9, kf::systemClock().now().addingSeconds(2));
  ASSERT_TRUE(pumpUntil([&] { return model.items().at(1).note.title == u"Note 9"; }));
  EXPECT_EQ(view.rowShows(), hiddenShows);
  view.set_visible(true);
  ASSERT_TRUE(pumpUntil([&] { return shownLines(view.listView()) == itemLines(model); }));
  EXPECT_EQ(itemLines(model).at(2), "Note 7");
  after = generations();
  // Notes 0 and 29 were not saved again, so hiding and showing must not have replaced their rows.
  EXPECT_EQ(after.at(0), before.at(0));
  EXPECT_EQ(after.at(29), before.at(29));
  window.unset_child();
}

}  // namespace
}  // namespace kestrow::notelist::browser::ui
