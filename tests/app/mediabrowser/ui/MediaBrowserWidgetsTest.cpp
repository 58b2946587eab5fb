/*
 * Drives the media browser's widgets without a window and checks that they and the view model stay
 * in step. Changes to the model must show in labels, visibility and confirmations, and input to
 * the widgets must reach the model or the host's callbacks. Items are handed to the model
 * directly, so no vault or media file is needed.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>

#include "app/mediabrowser/MediaBrowserPresentation.h"
#include "app/mediabrowser/ui/AspectBox.h"
#include "app/mediabrowser/ui/MediaBrowserView.h"
#include "app/mediabrowser/ui/MediaPreviewView.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/shell/DismissStack.h"
#include "platform/base/MainLoop.h"
#include "tests/support/WidgetDisposal.h"

namespace kestrow::mediabrowser::ui {
namespace {

// GTK has to be initialised before a widget is created. The gtkmm call sets up its C++ wrappers,
// which a Gtk::Application would otherwise do. Once for the suite is enough.
class MediaBrowserWidgets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
};

// The path points at no real file. One referencing note is enough to make the item count as used;
// without it the item is an orphan.
MediaFileItem mediaItem(const std::string& id, bool referenced) {
  MediaFileItem item{.id = id, .url = "/nowhere/kestrow-media/" + id, .filename = id};
  if (referenced)
    item.referencingNotes.push_back({.vaultPath = u"Trip.kestrow", .noteTitle = u"Trip"});
  return item;
}

// Takes a new token and uses it at once, so the result is current and is accepted.
void load(MediaBrowserViewModel& model, std::vector<MediaFileItem> items) {
  (void)model.finishLoad(model.beginLoad(), std::move(items));
}

// Emits the signal itself, so the button needs neither a window nor a pointer event.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// The count has three forms: all files, orphans only, and matches out of the total while
// searching. The empty state appears both for an empty library and for a search without matches.
TEST_F(MediaBrowserWidgets, theHeaderAndEmptyStateFollowTheModel) {
  MediaBrowserViewModel model;
  MediaBrowserView view(model, themes::Theme{}, {});
  EXPECT_EQ(view.countLabel().get_text(), "0 files");
  EXPECT_TRUE(view.emptyState().get_visible());

  load(model, {mediaItem("a.png", true), mediaItem("b.png", false)});
  EXPECT_EQ(view.countLabel().get_text(), "2 files");
  EXPECT_FALSE(view.emptyState().get_visible());
  model.setShowOrphanedOnly(true);
  EXPECT_EQ(view.countLabel().get_text(), "1 orphaned files");
  model.setShowOrphanedOnly(false);
  model.setIsSearching(true);
  model.setSearchQuery("zzz");
  EXPECT_EQ(view.countLabel().get_text(), "0 of 2 files");
  EXPECT_TRUE(view.emptyState().get_visible());
}

// Opening the search puts an entry on the dismiss stack. Dismissing it must undo everything the
// search changed: the query in the model, the text in the field, the filter and the stack entry.
TEST_F(MediaBrowserWidgets, escapeThroughTheDismissStackClosesTheSearch) {
  MediaBrowserViewModel model;
  load(model, {mediaItem("a.png", true), mediaItem("b.png", false)});
  shell::DismissStack stack;
  MediaBrowserView view(model, themes::Theme{}, {.dismissStack = &stack, .dismissOwner = "1"});
  // A closed search bar is out of the visible tree, for assistive tools too.
  EXPECT_FALSE(view.searchField().is_visible());
  model.setIsSearching(true);
  EXPECT_TRUE(view.searchField().is_visible());
  ASSERT_EQ(stack.entries().size(), 1u);
  EXPECT_EQ(stack.entries().front().label, "MediaBrowse:search");
  // The text goes from the field to the model, which narrows the two items to one.
  view.searchField().set_text("a.png");
  EXPECT_EQ(model.searchQuery(), "a.png");
  EXPECT_EQ(model.items().size(), 1u);

  EXPECT_TRUE(stack.dismissTopmost());
  EXPECT_FALSE(model.isSearching());
  EXPECT_EQ(model.searchQuery(), "");
  EXPECT_EQ(view.searchField().get_text(), "");
  EXPECT_FALSE(view.searchField().is_visible());
  EXPECT_EQ(model.items().size(), 2u);
  EXPECT_TRUE(stack.isEmpty());
}

// A request to delete all orphans only arms the confirmation. Changing the sort order must disarm
// it without deleting, so the single item is still there.
TEST_F(MediaBrowserWidgets, aSortChangeEndsTheDeleteAllArming) {
  kf::FakeMainLoopClock clock;
  MediaBrowserViewModel model;
  load(model, {mediaItem("b.png", false)});
  MediaBrowserView view(model, themes::Theme{}, {});
  view.confirmations().requestDeleteAllOrphaned(model);
  ASSERT_TRUE(view.confirmations().isConfirmingDeleteAllOrphaned());
  model.setSortMode(SortMode::date);
  EXPECT_FALSE(view.confirmations().isConfirmingDeleteAllOrphaned());
  EXPECT_EQ(model.allItems().size(), 1u);
}

// The buttons are, by index, settings, close, search and rendered pane. The view keeps no state
// for the pane: it asks the host through showRenderedPane, and its tooltip must follow the answer
// after the click.
TEST_F(MediaBrowserWidgets, theToolbarCallsItsHostAndNamesTheRenderedPane) {
  MediaBrowserViewModel model;
  bool shown = true;
  int settings = 0;
  int closes = 0;
  MediaBrowserView view(model, themes::Theme{},
                        {.onCancel = [&] { ++closes; },
                         .onToggleRenderedPane = [&] { shown = !shown; },
                         .onShowSettings = [&] { ++settings; },
                         .showRenderedPane = [&] { return shown; }});
  const std::vector<Gtk::Button*> buttons = view.toolbarButtons();
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_EQ(buttons[3]->get_tooltip_text(), "Hide Rendered Pane");
  click(*buttons[3]);
  EXPECT_EQ(buttons[3]->get_tooltip_text(), "Show Rendered Pane");
  click(*buttons[0]);
  click(*buttons[1]);
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(closes, 1);
  // The search button is a toggle, so the second click closes what the first one opened.
  click(*buttons[2]);
  EXPECT_TRUE(model.isSearching());
  click(*buttons[2]);
  EXPECT_FALSE(model.isSearching());
}

TEST_F(MediaBrowserWidgets, pasteToNoteHandsOnTheSelectedId) {
  std::vector<std::string> pasted;
  MediaPreviewPasteToolbar toolbar([&](const std::string& id) { pasted.push_back(id); });
  toolbar.setItemId("a.png");
  click(toolbar.button());
  // The id stays set after a paste, so a second click pastes the same file again.
  click(toolbar.button());
  EXPECT_EQ(pasted, (std::vector<std::string>{"a.png", "a.png"}));
  EXPECT_EQ(toolbar.button().get_tooltip_text(), "Paste to current note");
}

// The failure belongs to the file shown. Showing the same file again must keep the placeholder,
// and only a different id clears it.
TEST_F(MediaBrowserWidgets, aFailedVideoShowsThePlaceholderUntilAnotherFileIsShown) {
  MediaPreviewView preview(nullptr, themes::Theme{});
  MediaFileItem first{.id = "a.mp4", .url = "/nowhere/a.mp4", .filename = "a.mp4", .isVideo = true};
  MediaFileItem second{
      .id = "b.mp4", .url = "/nowhere/b.mp4", .filename = "b.mp4", .isVideo = true};
  preview.showItem(first);
  preview.videoLoadFailed();
  EXPECT_TRUE(preview.videoFailed());
  preview.showItem(first);
  EXPECT_TRUE(preview.videoFailed());
  preview.showItem(second);
  EXPECT_FALSE(preview.videoFailed());
}

// Checks the icon names against the table of known symbols, so a name missing there fails here and
// not as a blank icon on screen. The toolbar's names are taken from its own button list, so new
// buttons are covered; the names written out here must be kept up by hand.
TEST_F(MediaBrowserWidgets, everySymbolTheBrowserDrawsIsInTheTable) {
  const std::vector<std::string_view> known = rendered::ui::knownSymbolNames();
  std::vector<std::string> symbols{
      "list.bullet", "questionmark.folder", "play.fill", "film", "photo",
      "doc.text",    "text.insert"};
  for (const MediaToolbarButton& button : mediaToolbarButtons(true)) {
    symbols.push_back(button.symbol);
  }
  for (const std::string& symbol : symbols) {
    EXPECT_NE(std::find(known.begin(), known.end(), symbol), known.end()) << symbol;
  }
}

TEST_F(MediaBrowserWidgets, aManagedAspectBoxHasNoChildLeftOnceDisposed) {
  auto* box = Gtk::make_managed<AspectBox>(1.0);
  // No parent takes the managed box, so its floating reference is sunk here to give the test one
  // of its own.
  g_object_ref_sink(box->gobj());
  box->setChild(*Gtk::make_managed<Gtk::Label>("photo"));
  // GTK warns when a widget is finalised with children still attached, so the box has to unparent
  // its child while it is being disposed.
  EXPECT_FALSE(kestrow::testing::hadChildrenWhenDisposed(GTK_WIDGET(box->gobj())));
}

}  // namespace
}  // namespace kestrow::mediabrowser::ui
