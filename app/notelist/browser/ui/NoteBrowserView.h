#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <giomm/liststore.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>
#include <sigc++/connection.h>

#include "app/notelist/browser/BrowserNoteRow.h"
#include "app/themes/Theme.h"

namespace kestrow::notelist::browser {
class NoteBrowserModel;
}  // namespace kestrow::notelist::browser

namespace kestrow::commands::ui {
class ReorderableRow;
}  // namespace kestrow::commands::ui

namespace kestrow::notelist::browser::ui {

class NoteRowView;
class PinnedRowsReorder;

// The note browser shown in the text pane: the header with the note count, the notes in date
// sections (or the search's matches without sections) in a list view, the empty state over it,
// the highlight drawn as a CSS class and scrolled into view with its row's buttons under it, a
// context menu on a right click, and the browser's keys taken ahead of the focused widget while
// it is on screen. Draws `model` and forwards intents to it; borrows
// the model, which must outlive it. Main thread only.
class NoteBrowserView final : public Gtk::Box {
 public:
  explicit NoteBrowserView(NoteBrowserModel& model, themes::Theme theme);
  ~NoteBrowserView() override;
  NoteBrowserView(const NoteBrowserView&) = delete;
  NoteBrowserView& operator=(const NoteBrowserView&) = delete;

  void setTheme(themes::Theme theme);

  [[nodiscard]] Gtk::Label& countLabel() { return count_; }
  [[nodiscard]] Gtk::ListView& listView() { return list_; }
  [[nodiscard]] Gtk::Widget& emptyState() { return empty_; }
  [[nodiscard]] Gtk::Label& emptyTitle() { return emptyTitle_; }
  [[nodiscard]] Gtk::Button& mediaButton() { return mediaButton_; }
  [[nodiscard]] Gtk::PopoverMenu& rowMenu() { return rowMenu_; }

  // A key press as the window's capture-phase controller delivers it; whether it was consumed.
  bool keyPressed(unsigned keyval, Gdk::ModifierType state);

 private:
  struct BoundRow;
  void rebuild();
  void makeRowMenu();
  void showRowMenu(Gtk::Widget& slot, const kf::Text& vaultPath, double x, double y);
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
  void unbindRow(const Glib::RefPtr<Gtk::ListItem>& item);
  void drawRow(BoundRow& row, guint position);
  void redrawBoundRows();
  void scrollToHighlight();
  void applyThemeCss();
  void installKeys();
  void removeKeys();

  NoteBrowserModel* model_;
  themes::Theme theme_;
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
  };
  std::map<Gtk::ListItem*, BoundRow> bound_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  Glib::RefPtr<Gtk::EventControllerKey> keys_;
  Gtk::Widget* keysOwner_ = nullptr;
  // The idle call that selects the rename field's text once it has the focus.
  sigc::connection pendingSelect_;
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
