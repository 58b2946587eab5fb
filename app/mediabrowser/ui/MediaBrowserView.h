#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>
#include <sigc++/connection.h>

#include "app/commands/ui/WindowKeyMonitor.h"
#include "app/mediabrowser/MediaBrowserPresentation.h"
#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "app/themes/Theme.h"

namespace Gdk {
class Texture;
}
namespace kestrow::commands::ui {
class BottomHoverToolbar;
}
namespace kestrow::shell {
class DismissStack;
}

namespace kestrow::mediabrowser::ui {

// What the browser calls in its window.
struct MediaBrowserCallbacks {
  // Leaves the media browser.
  std::function<void()> onCancel;
  // Inserts the item with this id into the note being edited.
  std::function<void(const std::string&)> onInsert;
  std::function<void()> onToggleRenderedPane;
  std::function<void()> onShowSettings;
  std::function<void()> onBrowseNotes;
  std::function<bool()> showRenderedPane;
  // Shows a file in the file manager.
  std::function<void(const std::filesystem::path&)> reveal;
  bool initialToolbarVisible = false;
  // Escape closes the search through it; none: Escape is not taken.
  shell::DismissStack* dismissStack = nullptr;
  // Makes the browser's dismiss entry unique to its window.
  std::string dismissOwner;
  // The background's opacity ("windowOpacity").
  double windowOpacity = 1.0;
};

// The media browser shown in the text pane: the header with the counts, the total size and
// "Browse Notes"; the sort bar; the sections as caption rows and rows of square tiles in a
// list view (built again when the number of columns changes); the empty state over them; the
// search field at the bottom while a search is open and the hover toolbar otherwise. Each
// tile shows its thumbnail (asked of the shared thumbnail cache when its row is bound), the
// orphan dot, its name and, when selected, its Insert, Reveal and Delete actions; a double
// click inserts it and a right click opens its menu. Observes and writes `model`, which must
// outlive it. Main thread only.
class MediaBrowserView final : public Gtk::Box {
 public:
  // The most thumbnails kept; beyond it those of rows out of view go.
  static constexpr size_t thumbnailLimit = 400;
  // The thumbnails' longer side, pixels.
  static constexpr int thumbnailPixelSize = 480;
  // How long scrolling to the selection takes, seconds.
  static constexpr double scrollDuration = 0.15;
  // The room below the last row, and kept below a tile scrolled to, points: the bottom
  // toolbar's zone and a gap.
  static constexpr double bottomRoom = 56;

  MediaBrowserView(MediaBrowserViewModel& model, themes::Theme theme,
                   MediaBrowserCallbacks callbacks);
  ~MediaBrowserView() override;
  MediaBrowserView(const MediaBrowserView&) = delete;
  MediaBrowserView& operator=(const MediaBrowserView&) = delete;

  void setTheme(themes::Theme theme);
  // Redraws the rendered-pane button from the host's state.
  void refreshToolbar();

  [[nodiscard]] int64_t gridColumnCount() const { return columns_; }
  [[nodiscard]] Gtk::Label& countLabel() { return count_; }
  [[nodiscard]] Gtk::ListView& grid() { return list_; }
  [[nodiscard]] Gtk::Widget& emptyState() { return empty_; }
  [[nodiscard]] Gtk::Entry& searchField() { return searchEntry_; }
  [[nodiscard]] Gtk::PopoverMenu& tileMenu() { return tileMenu_; }
  [[nodiscard]] MediaDeleteConfirmations& confirmations() { return confirmations_; }
  // The toolbar's buttons in order.
  [[nodiscard]] std::vector<Gtk::Button*> toolbarButtons() const;
  [[nodiscard]] bool hasThumbnail(const std::string& id) const { return thumbnails_.contains(id); }

  // Moves the keyboard focus to the grid, and whether the focus is anywhere in the browser.
  void focusGrid() { list_.grab_focus(); }
  [[nodiscard]] bool hasFocus() const { return focusIsInside(); }

  // A key press as the window's capture-phase controller delivers it; whether it was consumed.
  bool keyPressed(unsigned keyval, Gdk::ModifierType state);
  // Lays the grid out for a width (also for tests).
  void widthChanged(double width);

 private:
  struct Tile {
    MediaFileItem item;
    Gtk::Box* cell = nullptr;
    Gtk::Box* area = nullptr;
    Gtk::Widget* content = nullptr;
    Gtk::Box* actions = nullptr;
    Gtk::Button* deleteButton = nullptr;
  };
  struct BoundRow {
    Gtk::Box* slot = nullptr;
    guint position = GTK_INVALID_LIST_POSITION;
    std::vector<std::shared_ptr<Tile>> tiles;
  };

  void buildHeader();
  void buildSortBar();
  void buildSearchField();
  void buildToolbar();
  void makeTileMenu();
  void applyThemeCss();
  void rebuild();
  void refreshHeader();
  void refreshSortBar();
  void refreshSelection();
  void refreshDeleteLabels();
  void bindRow(const Glib::RefPtr<Gtk::ListItem>& item);
  void unbindRow(const Glib::RefPtr<Gtk::ListItem>& item);
  void fillRow(BoundRow& row);
  Gtk::Widget* makeCaption(const MediaGridRow& row);
  std::shared_ptr<Tile> makeTile(const MediaFileItem& item);
  void drawThumbnail(Tile& tile);
  void loadThumbnail(const MediaFileItem& item);
  void trimThumbnails();
  // Opens the menu of `item` pointing at `at`, a rectangle of its tile `cell`; opened from the
  // keyboard, it gives the focus back to `keyboardFocus` as it closes.
  void showTileMenu(Gtk::Widget& cell, const MediaFileItem& item, const Gdk::Rectangle& at,
                    GtkWidget* keyboardFocus = nullptr);
  // The Menu key's menu: that of the tile holding the focus, or else of the selected tile, under
  // it. False when no such tile is on screen.
  bool showFocusedTileMenu();
  void scrollToSelection();
  void animateScroll(double target);
  void searchingChanged();
  void syncSearchField();
  void openSearch();
  void closeSearchAndFocusGrid();
  void installKeys();
  void removeKeys();
  [[nodiscard]] bool focusIsInside() const;

  MediaBrowserViewModel* model_;
  themes::Theme theme_;
  MediaBrowserCallbacks callbacks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Label count_;
  Gtk::Label separator_{"\u00b7"};
  Gtk::Label totalSize_;
  Gtk::Button browseNotes_;
  Gtk::Box sortBar_{Gtk::Orientation::HORIZONTAL, 12};
  std::vector<Gtk::Button*> sortButtons_;
  Gtk::Button orphanedButton_;
  Gtk::Overlay stack_;
  Gtk::ScrolledWindow scroller_;
  Glib::RefPtr<Gtk::StringList> positions_;
  Gtk::ListView list_;
  Gtk::Box empty_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Label emptyTitle_;
  Gtk::Label emptyHint_;
  Gtk::Revealer searchRevealer_;
  Gtk::Entry searchEntry_;
  bool syncingQuery_ = false;
  Gtk::Revealer toolbarRevealer_;
  std::vector<std::pair<MediaToolbarAction, Gtk::Button*>> toolbarButtons_;
  std::unique_ptr<commands::ui::BottomHoverToolbar> hoverToolbar_;
  Gtk::PopoverMenu tileMenu_;
  Glib::RefPtr<Gio::SimpleActionGroup> tileActions_;
  std::optional<MediaFileItem> menuItem_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  commands::ui::WindowKeyMonitor keys_;

  int64_t columns_ = 2;
  std::vector<MediaGridRow> rows_;
  std::map<Gtk::ListItem*, BoundRow> bound_;
  std::map<std::string, Glib::RefPtr<Gdk::Texture>> thumbnails_;
  std::set<std::string> pendingThumbnails_;
  MediaDeleteConfirmations confirmations_;
  bool dismissRegistered_ = false;
  // The running eased scroll, 0 when none.
  guint scrollTick_ = 0;
  // A jump to a row out of view is followed by one eased adjustment.
  bool scrollRetried_ = false;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::mediabrowser::ui
