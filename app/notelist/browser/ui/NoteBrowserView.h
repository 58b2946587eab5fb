#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>
#include <sigc++/connection.h>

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
// the highlight drawn as a CSS class and scrolled into view, and the browser's keys taken ahead
// of the focused widget while it is on screen. Draws `model` and forwards intents to it; borrows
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

  // A key press as the window's capture-phase controller delivers it; whether it was consumed.
  bool keyPressed(unsigned keyval, Gdk::ModifierType state);

 private:
  struct BoundRow;
  void rebuild();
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
    // Holds the row and shifts it while a pinned row is dragged.
    commands::ui::ReorderableRow* reorderable = nullptr;
    guint position = 0;
  };
  std::map<Gtk::ListItem*, BoundRow> bound_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  Glib::RefPtr<Gtk::EventControllerKey> keys_;
  Gtk::Widget* keysOwner_ = nullptr;
  // The note whose rename field was last given the focus, and the idle call that gives it.
  std::optional<kf::Text> renameFocused_;
  sigc::connection pendingFocus_;
  std::vector<sigc::connection> connections_;
  std::unique_ptr<PinnedRowsReorder> reorder_;
};

}  // namespace kestrow::notelist::browser::ui
