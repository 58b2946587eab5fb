#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <giomm/liststore.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/stringlist.h>
#include <sigc++/connection.h>

#include "app/commands/ui/WindowKeyMonitor.h"
#include "app/notelist/browser/BrowserListSplices.h"
#include "app/notelist/browser/BrowserNoteRow.h"
#include "app/themes/Theme.h"
#include "platform/base/Uuid.h"

namespace kestrow::notelist::browser {
class NoteBrowserModel;
}  // namespace kestrow::notelist::browser

namespace kestrow::commands::ui {
class BottomHoverToolbar;
class ReorderableRow;
}  // namespace kestrow::commands::ui

namespace kestrow::notelist::browser::ui {

class NoteRowView;
class PinnedRowsReorder;

class AggregationView;

// What the browser's bottom toolbar calls in its host; an action left empty keeps its button
// insensitive.
struct BrowserToolbarActions {
  std::function<void()> onShowSettings;
  // Leaves the browser without opening a note.
  std::function<void()> onCancel;
  std::function<void()> onOpenFile;
  std::function<void()> onToggleRenderedPane;
  std::function<bool()> showRenderedPane;
  // The header's "Media Browser" button.
  std::function<void()> onBrowseMedia;
  bool initialToolbarVisible = false;
};

// The note browser shown in the text pane: the header with the note count, the notes in date
// sections (or the search's matches without sections) in a list view, the empty state over it,
// the highlight drawn as a CSS class and scrolled into view with its row's buttons under it, a
// context menu on a right click or the Menu key, and the browser's keys taken ahead of the focused
// widget while it is on screen. Above the list the smart folders' chips (each with its menu), over
// its bottom edge the search bar while a search runs, and the bottom hover toolbar while the
// pointer rests in the bottom zone and no search runs; the save-smart-folder alert and the
// cross-note sheet open over the window. Draws `model` and forwards intents to it; borrows the
// model, which must outlive it. Main thread only.
class NoteBrowserView final : public Gtk::Box {
 public:
  explicit NoteBrowserView(NoteBrowserModel& model, themes::Theme theme,
                           BrowserToolbarActions toolbar = {});
  ~NoteBrowserView() override;
  NoteBrowserView(const NoteBrowserView&) = delete;
  NoteBrowserView& operator=(const NoteBrowserView&) = delete;

  void setTheme(themes::Theme theme);
  // The background's opacity ("windowOpacity", 0 to 1), as the editor's pane has it.
  void setWindowOpacity(double opacity);

  [[nodiscard]] Gtk::Label& countLabel() { return count_; }
  [[nodiscard]] Gtk::ListView& listView() { return list_; }
  [[nodiscard]] Gtk::Widget& emptyState() { return empty_; }
  [[nodiscard]] Gtk::Label& emptyTitle() { return emptyTitle_; }
  [[nodiscard]] Gtk::Button& mediaButton() { return mediaButton_; }
  [[nodiscard]] Gtk::PopoverMenu& rowMenu() { return rowMenu_; }
  [[nodiscard]] Gtk::Widget& smartFolderBar() { return chipScroller_; }
  [[nodiscard]] std::vector<Gtk::Button*> smartFolderChips() const;
  [[nodiscard]] Gtk::PopoverMenu& chipMenu() { return chipMenu_; }
  [[nodiscard]] Gtk::Revealer& searchBar() { return searchRevealer_; }
  [[nodiscard]] Gtk::SearchEntry& searchField() { return searchEntry_; }
  [[nodiscard]] Gtk::Button& saveSearchButton() { return saveButton_; }
  [[nodiscard]] Gtk::Revealer& toolbar() { return toolbarRevealer_; }
  [[nodiscard]] const std::vector<Gtk::Button*>& toolbarButtons() const { return toolbarButtons_; }
  [[nodiscard]] Gtk::Dialog* saveSmartFolderAlert() const { return saveAlert_.get(); }
  [[nodiscard]] AggregationView* aggregationSheet() const { return sheet_.get(); }
  [[nodiscard]] commands::ui::BottomHoverToolbar& hoverToolbar() { return *hoverToolbar_; }
  // Redraws the toolbar's texts and active looks from the host's state.
  void refreshToolbar();
  // Whether the toolbar starts out shown when the browser next comes on screen.
  void setInitialToolbarVisible(bool visible);
  // Shows the menu of the chip of `folderId` (also for tests).
  void showChipMenu(Gtk::Widget& chip, const kf::Uuid& folderId);

  // A key press as the window's capture-phase controller delivers it; whether it was consumed.
  bool keyPressed(unsigned keyval, Gdk::ModifierType state);

  // How many times a row widget was drawn with other content than it showed (for tests: a row
  // left as it was is not drawn again).
  [[nodiscard]] int64_t rowShows() const { return rowShows_; }
  // The serial number of the row widget showing the note (each widget made gets the next); none
  // when no bound row shows it. For tests: a note's row that stays keeps its widget.
  [[nodiscard]] std::optional<int64_t> rowGeneration(const kf::Text& vaultPath) const;
  // A change of at most this many lines (taken out and put in) moves the rows with their notes;
  // a larger one (a new search's matches) draws the items anew into the rows in place.
  static constexpr int64_t rowsFollowLimit = 48;

 private:
  struct BoundRow;
  void rebuild();
  // Brings the list's lines and rows up to date with the model's items.
  void syncRows();
  // The rows follow their lines through `splices`; kept rows are drawn again only where their
  // content changed.
  void spliceRows(const std::vector<BrowserListSplice>& splices);
  // The list takes the items' count, and each row shows the item now at its position.
  void redrawRowsInPlace();
  // The window's focus is the list or one of its rows.
  [[nodiscard]] bool focusIsInList();
  void makeRowMenu();
  // Opens the menu of the note `vaultPath` pointing at `at`, a rectangle of its row `slot`;
  // opened from the keyboard, it gives the focus back to `keyboardFocus` as it closes.
  void showRowMenu(Gtk::Widget& slot, const kf::Text& vaultPath, const Gdk::Rectangle& at,
                   Gtk::Widget* keyboardFocus = nullptr);
  // The Menu key's menu: that of the row holding the focus, or else of the highlighted row,
  // under it. False when the focus is outside the list, in a text field, or on no note's row.
  bool showFocusedRowMenu();
  void runMenuCommand(BrowserRowCommand command, int64_t slot);
  void drawActionBar(BoundRow& row, const BrowserNoteRow& note);
  void focusRenameField();
  struct RowHit {
    kf::Text vaultPath;
    bool onButton = false;
  };
  // The note row under a point of the list, and whether the point is on one of its controls.
  [[nodiscard]] std::optional<RowHit> rowAt(double x, double y);
  void refreshHeader();
  void bindRow(const Glib::RefPtr<Gtk::ListItem>& item);
  // Draws the item now at the bound row's position into it.
  void showBoundItem(Gtk::ListItem& item, BoundRow& row);
  // Whether the row lies in the scrolled window's visible part.
  [[nodiscard]] bool isOnScreen(BoundRow& row);
  // Draws a few of the rows a rebuild left undrawn; whether some are left.
  bool drawSomeUndrawn();
  void unbindRow(const Glib::RefPtr<Gtk::ListItem>& item);
  void drawRow(BoundRow& row, guint position);
  void redrawBoundRows();
  void scrollToHighlight();
  void applyThemeCss();
  void installKeys();
  void removeKeys();
  void buildSearchBar();
  void makeChipMenu();
  void buildToolbar();
  void rebuildChips();
  void syncSearchBar();
  void toolbarDrawnChanged();
  void syncSaveAlert();
  void syncSheet();

  NoteBrowserModel* model_;
  themes::Theme theme_;
  double windowOpacity_ = 1.0;
  Gtk::Box header_;
  Gtk::Label count_;
  Gtk::Box headerSpace_;
  Gtk::Button mediaButton_;
  Gtk::Overlay stack_;
  Gtk::ScrolledWindow scroller_;
  Glib::RefPtr<Gtk::StringList> positions_;
  Gtk::ListView list_;
  Gtk::Box empty_{Gtk::Orientation::VERTICAL, 4};
  Gtk::Label emptyTitle_;
  Gtk::Label emptyDetail_;
  struct BoundRow {
    Gtk::Box* slot = nullptr;
    Gtk::Label* header = nullptr;
    NoteRowView* row = nullptr;
    Gtk::Box* actionBar = nullptr;
    std::vector<Gtk::Button*> actions;
    // Holds the row and shifts it while a pinned row is dragged.
    commands::ui::ReorderableRow* reorderable = nullptr;
    guint position = 0;
    // Bound while the lines were being spliced: drawn once they are all in place.
    bool isDrawPending = false;
    int64_t generation = 0;
    // What the row widget shows (none for a header, a rename or a row not drawn yet): a row
    // drawn again with the same content is left as it is.
    std::optional<NoteRowContent> shown;
  };
  std::map<Gtk::ListItem*, BoundRow> bound_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  commands::ui::WindowKeyMonitor keys_;
  // The idle call that selects the rename field's text once it has the focus.
  sigc::connection pendingSelect_;
  // The bound rows off screen that the last rebuild left to draw, and the idle call drawing them.
  std::vector<Gtk::ListItem*> undrawn_;
  sigc::connection pendingDraws_;
  // The lines the list holds, top to bottom; they follow the model's items while the browser is
  // on screen (`isShown_`). Off screen only the model is kept current: the list catches up
  // when it is shown again (`listCurrent_` false meanwhile).
  std::vector<BrowserItemId> listed_;
  bool isShown_ = false;
  bool listCurrent_ = false;
  // The list's lines are being spliced: a row bound meanwhile waits for the end to be drawn.
  bool splicing_ = false;
  int64_t rowShows_ = 0;
  int64_t rowsMade_ = 0;
  BrowserToolbarActions toolbarActions_;
  Gtk::ScrolledWindow chipScroller_;
  Gtk::Box chipBox_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::PopoverMenu chipMenu_;
  Glib::RefPtr<Gio::SimpleActionGroup> chipActions_;
  std::optional<kf::Uuid> menuFolderId_;
  Gtk::Revealer searchRevealer_;
  Gtk::Box searchRow_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::SearchEntry searchEntry_;
  Gtk::Button saveButton_;
  bool syncingQuery_ = false;
  Gtk::Revealer toolbarRevealer_;
  std::vector<Gtk::Button*> toolbarButtons_;
  std::unique_ptr<commands::ui::BottomHoverToolbar> hoverToolbar_;
  sigc::connection toolbarDrawn_;
  std::unique_ptr<Gtk::Dialog> saveAlert_;
  Gtk::Entry* saveNameEntry_ = nullptr;
  std::unique_ptr<AggregationView> sheet_;
  // The context menu of the row last right-clicked, and that row's note.
  Gtk::PopoverMenu rowMenu_;
  std::optional<kf::Text> menuVaultPath_;
  // The row the last click started on (none on a control), opened by a second click.
  std::optional<kf::Text> pressedVaultPath_;
  Glib::RefPtr<Gio::SimpleActionGroup> rowActions_;
  std::vector<sigc::connection> connections_;
  std::unique_ptr<PinnedRowsReorder> reorder_;
};

}  // namespace kestrow::notelist::browser::ui
