/*
 * Shows the media library as a scrolling grid with a header, a sort bar, a search field and a
 * hover toolbar. User actions write to the view model, whose signals come back here; changes of
 * search, sort or filter refresh the model's items, and that leads to `rebuild`. The list widget
 * holds nothing but row numbers, while `rows_` holds the content and `bound_` the widgets of the
 * rows the list has set up. Selection, delete labels and arriving thumbnails update those bound
 * widgets in place, without a rebuild. Keys are taken from a window-level monitor while the view
 * is on screen.
 */
#include "app/mediabrowser/ui/MediaBrowserView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <gdkmm/texture.h>
#include <giomm/menu.h>
#include <glib.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/centerbox.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/noselection.h>
#include <gtkmm/picture.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>

#include "app/commands/ui/BottomHoverToolbar.h"
#include "app/commands/ui/ContextMenuKey.h"
#include "app/commands/ui/ThinScroller.h"
#include "app/commands/ui/ToolbarButtonStyles.h"
#include "app/commands/ui/WindowKeyMonitor.h"
#include "app/media/ThumbnailCache.h"
#include "app/media/linux/TexturePicture.h"
#include "app/mediabrowser/ui/AspectBox.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/shell/DismissStack.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "platform/base/Easing.h"

namespace kestrow::mediabrowser::ui {
namespace {

std::string cssColour(const themes::PlatformColor& color, double opacity) {
  const kf::Rgba drawn = themes::drawnColor(color, themes::SystemColors::shared());
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3f)",
                static_cast<int>(drawn.red * 255 + 0.5), static_cast<int>(drawn.green * 255 + 0.5),
                static_cast<int>(drawn.blue * 255 + 0.5), drawn.alpha * opacity);
  return buffer;
}

std::string byteCount(int64_t bytes) {
  // A negative size is shown as zero, since cast to unsigned it would turn into an enormous
  // number. The returned string belongs to the caller and is freed below once copied.
  gchar* text = g_format_size(static_cast<guint64>(bytes < 0 ? 0 : bytes));
  std::string result(text);
  g_free(text);
  return result;
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
  // The -1 ends the variable argument list and must stay last.
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

// The selected tile is the grid's cursor: a screen reader follows it as the selected cell.
void exposeSelected(Gtk::Widget& cell, bool selected) {
  gtk_accessible_update_state(GTK_ACCESSIBLE(cell.gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                              selected ? TRUE : FALSE, -1);
}

// The button is managed: the container it is appended to owns it, and callers keep no more than a
// plain pointer.
Gtk::Button* textButton(const std::string& label, const char* cssClass) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->set_has_frame(false);
  button->add_css_class(cssClass);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(button->gobj()), "pointer");
  return button;
}

// Keypad keys count as their main-block twins, and both cases of F are taken, so Shift or Caps
// Lock does not hide the search key. Other keys become `other`, which the caller can still pass
// on.
MediaBrowserKey keyOf(unsigned keyval) {
  switch (keyval) {
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return MediaBrowserKey::right;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return MediaBrowserKey::left;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return MediaBrowserKey::down;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return MediaBrowserKey::up;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return MediaBrowserKey::returnKey;
    case GDK_KEY_f:
    case GDK_KEY_F:
      return MediaBrowserKey::f;
    case GDK_KEY_Escape:
      return MediaBrowserKey::escape;
    default:
      return MediaBrowserKey::other;
  }
}

}  // namespace

// Builds the widgets first, then connects the signals, then pulls the current state by hand, since
// signals report later changes only. `positions_` has to exist before `rebuild` splices into it.
// The header, the sort bar and the stack appear in the order they are appended.
MediaBrowserView::MediaBrowserView(MediaBrowserViewModel& model, themes::Theme theme,
                                   MediaBrowserCallbacks callbacks)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      model_(&model),
      theme_(std::move(theme)),
      callbacks_(std::move(callbacks)) {
  add_css_class("kestrow-media-browser");
  set_hexpand(true);
  set_vexpand(true);
  setAccessibleLabel(*this, "Media Browser");
  buildHeader();
  buildSortBar();

  positions_ = Gtk::StringList::create({});
  auto factory = Gtk::SignalListItemFactory::create();
  // A list item lives from setup to teardown and is bound to many rows in between. Its entry in
  // `bound_` follows that life, and the invalid position marks a slot that shows no row at the
  // moment.
  factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    slot->set_margin_start(24);
    slot->set_margin_end(24);
    item->set_child(*slot);
    item->set_activatable(false);
    bound_[item.get()] = BoundRow{.slot = slot, .position = GTK_INVALID_LIST_POSITION, .tiles = {}};
  });
  factory->signal_bind().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { bindRow(item); });
  factory->signal_unbind().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { unbindRow(item); });
  factory->signal_teardown().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { bound_.erase(item.get()); });
  list_.set_factory(factory);
  // The selection lives in the view model; a selecting list model would keep a second one beside
  // it.
  list_.set_model(Gtk::NoSelection::create(positions_));
  list_.add_css_class("kestrow-media-grid");
  list_.set_focusable(true);
  setAccessibleLabel(list_, "Media Files");
  scroller_.set_child(list_);
  scroller_.set_hexpand(true);
  scroller_.set_vexpand(true);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // The list's width is the viewport's: the columns follow it.
  scroller_.get_hadjustment()->signal_changed().connect(
      [this] { widthChanged(scroller_.get_hadjustment()->get_page_size()); });
  stack_.set_child(scroller_);

  emptyTitle_.add_css_class("title-3");
  emptyTitle_.add_css_class("kestrow-media-empty-title");
  emptyHint_.add_css_class("kestrow-media-empty-hint");
  empty_.append(emptyTitle_);
  empty_.append(emptyHint_);
  empty_.set_halign(Gtk::Align::CENTER);
  empty_.set_valign(Gtk::Align::CENTER);
  // The text lies over the grid, so clicks have to pass through it.
  empty_.set_can_target(false);
  stack_.add_overlay(empty_);
  stack_.set_vexpand(true);
  append(stack_);
  buildSearchField();
  buildToolbar();
  makeTileMenu();

  auto focus = Gtk::EventControllerFocus::create();
  focus->signal_enter().connect([this] { installKeys(); });
  list_.add_controller(focus);

  // The rows come from the model's sections, but this signal is the trigger: whoever changes a
  // filter or the query must call `refreshItems` to reach the grid.
  connections_.push_back(model_->itemsChanged().connect([this] { rebuild(); }));
  connections_.push_back(model_->allItemsChanged().connect([this] { refreshHeader(); }));
  // The tiles are marked before the scroll, and the grid is not rebuilt, so moving the selection
  // keeps widgets and thumbnails as they are.
  connections_.push_back(model_->selectedItemIdChanged().connect([this] {
    refreshSelection();
    scrollToSelection();
  }));
  // The field is matched first, which covers queries set from elsewhere; the refresh then writes
  // the items and so redraws the grid.
  connections_.push_back(model_->searchQueryChanged().connect([this] {
    syncSearchField();
    model_->refreshItems();
  }));
  connections_.push_back(model_->sortModeChanged().connect([this] {
    refreshSortBar();
    model_->refreshItems();
    // Comes after the refresh, so a label change it signals reaches the captions of the new
    // grouping.
    confirmations_.endDeleteAllOrphaned();
  }));
  connections_.push_back(model_->showOrphanedOnlyChanged().connect([this] {
    refreshSortBar();
    model_->refreshItems();
  }));
  connections_.push_back(model_->isSearchingChanged().connect([this] { searchingChanged(); }));
  connections_.push_back(confirmations_.changed.connect([this] { refreshDeleteLabels(); }));
  // Focus and scrolling need a view that is on screen, which is why they wait for this signal and
  // are not done at construction.
  signal_map().connect([this] {
    installKeys();
    list_.grab_focus();
    scrollToSelection();
  });
  signal_unmap().connect([this] { removeKeys(); });
  applyThemeCss();
  rebuild();
  refreshSortBar();
  syncSearchField();
  refreshToolbar();
}

// Everything that could still call into the view is cut here. The lambdas on the model's signals
// capture a plain `this` and the model is not owned by the view, so they are disconnected by hand.
// The hover toolbar was given raw pointers to the stack and the revealer and therefore goes before
// those members do.
MediaBrowserView::~MediaBrowserView() {
  *alive_ = false;
  for (sigc::connection& connection : connections_) connection.disconnect();
  // The stack entry holds a callback into this view. The identifier must be built exactly as in
  // `searchingChanged`, or the entry would stay behind.
  if (callbacks_.dismissStack != nullptr && dismissRegistered_) {
    callbacks_.dismissStack->remove("MediaBrowse:search@" + callbacks_.dismissOwner);
  }
  // Undoes the `set_parent` of `makeTileMenu`; a popover attached that way is not removed by a
  // container.
  tileMenu_.unparent();
  removeKeys();
  hoverToolbar_.reset();
  // The provider was added to the whole display, so its rules would outlive the view if they were
  // not taken away.
  if (const auto display = Gdk::Display::get_default(); css_ && display) {
    Gtk::StyleContext::remove_provider_for_display(display, css_);
  }
}

void MediaBrowserView::buildHeader() {
  header_.add_css_class("kestrow-media-header");
  header_.set_margin_start(24);
  header_.set_margin_end(24);
  header_.set_margin_top(24);
  header_.set_margin_bottom(4);
  count_.add_css_class("caption");
  count_.add_css_class("kestrow-media-count");
  separator_.add_css_class("caption");
  separator_.add_css_class("kestrow-media-separator");
  totalSize_.add_css_class("caption");
  totalSize_.add_css_class("kestrow-media-count");
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_hexpand(true);
  browseNotes_.set_icon_name(rendered::ui::symbolIconName("list.bullet"));
  browseNotes_.set_has_frame(false);
  browseNotes_.set_size_request(24, 24);
  browseNotes_.add_css_class("kestrow-media-accent");
  browseNotes_.set_tooltip_text("Browse Notes");
  setAccessibleLabel(browseNotes_, "Browse Notes");
  gtk_widget_set_cursor_from_name(GTK_WIDGET(browseNotes_.gobj()), "pointer");
  browseNotes_.signal_clicked().connect([this] {
    if (callbacks_.onBrowseNotes) callbacks_.onBrowseNotes();
  });
  // Decided once, at construction: the callbacks are expected to be complete when they are handed
  // in.
  browseNotes_.set_sensitive(bool(callbacks_.onBrowseNotes));
  header_.append(count_);
  header_.append(separator_);
  header_.append(totalSize_);
  header_.append(*space);
  header_.append(browseNotes_);
  append(header_);
}

void MediaBrowserView::buildSortBar() {
  sortBar_.set_margin_start(24);
  sortBar_.set_margin_end(24);
  sortBar_.set_margin_bottom(4);
  for (const SortMode mode : allSortModes) {
    auto* button = textButton(std::string(sortModeRawValue(mode)), "kestrow-media-sort");
    button->signal_clicked().connect([this, mode] {
      // A click on the active mode turns grouping off: with Date active, Date again gives none,
      // while Type gives Type. The button itself is not restyled here; that follows from the
      // model's signal.
      model_->setSortMode(model_->sortMode() == mode ? std::nullopt
                                                     : std::optional<SortMode>(mode));
    });
    sortBar_.append(*button);
    // Kept in the order of `allSortModes`, because `refreshSortBar` pairs the two by index.
    sortButtons_.push_back(button);
  }
  orphanedButton_.set_label("Orphaned");
  orphanedButton_.set_has_frame(false);
  orphanedButton_.add_css_class("kestrow-media-sort");
  gtk_widget_set_cursor_from_name(GTK_WIDGET(orphanedButton_.gobj()), "pointer");
  orphanedButton_.signal_clicked().connect(
      [this] { model_->setShowOrphanedOnly(!model_->showOrphanedOnly()); });
  sortBar_.append(orphanedButton_);
  append(sortBar_);
}

// The field floats over the grid's bottom edge in a revealer. Whether it shows is decided by
// `syncSearchField` from the model; here it is only built and its typing connected.
void MediaBrowserView::buildSearchField() {
  searchEntry_.set_placeholder_text("Search\u2026  filter:  note:");
  searchEntry_.set_hexpand(true);
  searchEntry_.set_has_frame(false);
  searchEntry_.add_css_class("kestrow-media-search");
  gtk_widget_set_cursor_from_name(GTK_WIDGET(searchEntry_.gobj()), "text");
  setAccessibleLabel(searchEntry_, "Search Media");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  row->append(searchEntry_);
  commands::ui::toolbarPill(GTK_WIDGET(row->gobj()));
  searchRevealer_.set_child(*row);
  searchRevealer_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
  searchRevealer_.set_transition_duration(150);
  searchRevealer_.set_valign(Gtk::Align::END);
  searchRevealer_.set_margin_start(12);
  searchRevealer_.set_margin_end(12);
  searchRevealer_.set_margin_bottom(8);
  // A closed search bar leaves the widget tree's visible part once faded out, as the toolbar
  // does: assistive tools never list a search field that is not on screen.
  searchRevealer_.property_child_revealed().signal_changed().connect([this] {
    // Both states are needed: the fade may have ended, but a search reopened in the meantime has
    // asked for the child again and must not be hidden.
    if (!searchRevealer_.get_child_revealed() && !searchRevealer_.get_reveal_child()) {
      searchRevealer_.set_visible(false);
    }
  });
  stack_.add_overlay(searchRevealer_);
  searchEntry_.signal_changed().connect([this] {
    // `syncSearchField` is writing the model's own text into the entry; sending it back would be
    // an echo, and a half-changed text could overwrite the query.
    if (syncingQuery_) return;
    // The model's signal leads back to `syncSearchField`, which finds the texts equal and leaves
    // the entry and its cursor alone.
    model_->setSearchQuery(searchEntry_.get_text().raw());
  });
  // Submitting keeps the search and its query; the keys go back to the grid.
  searchEntry_.signal_activate().connect([this] { list_.grab_focus(); });
}

// Creates the buttons from the layout for a hidden pane and sorts them into three groups: start,
// centre and end. Tooltips, labels and sensitivity are filled in later by `refreshToolbar`, which
// expects the layout to have the same order for either pane state.
void MediaBrowserView::buildToolbar() {
  auto* bar = Gtk::make_managed<Gtk::CenterBox>();
  bar->add_css_class("kestrow-media-toolbar");
  bar->set_margin_start(12);
  bar->set_margin_end(12);
  bar->set_margin_bottom(8);
  commands::ui::toolbarPill(GTK_WIDGET(bar->gobj()));
  Gtk::Box* groups[3];
  for (auto& group : groups) group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  for (const MediaToolbarButton& entry : mediaToolbarButtons(false)) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(rendered::ui::symbolIconName(entry.symbol));
    button->set_has_frame(false);
    commands::ui::tintedCard(GTK_WIDGET(button->gobj()), {.isActive = entry.isActive});
    gtk_widget_set_cursor_from_name(GTK_WIDGET(button->gobj()), "pointer");
    // Copied out, because `entry` belongs to a temporary list that is gone when the click arrives.
    const MediaToolbarAction action = entry.action;
    button->signal_clicked().connect([this, action] {
      switch (action) {
        case MediaToolbarAction::showSettings:
          if (callbacks_.onShowSettings) callbacks_.onShowSettings();
          break;
        case MediaToolbarAction::close:
          if (callbacks_.onCancel) callbacks_.onCancel();
          break;
        case MediaToolbarAction::find:
          toggleSearch(*model_);
          break;
        case MediaToolbarAction::toggleRenderedPane:
          if (callbacks_.onToggleRenderedPane) callbacks_.onToggleRenderedPane();
          // The pane's state is read through a callback and has no signal here, so the button's
          // active look is asked for again after the toggle.
          refreshToolbar();
          break;
      }
    });
    // `group` is an index into the three boxes above and must be 0, 1 or 2.
    groups[entry.group]->append(*button);
    toolbarButtons_.emplace_back(action, button);
  }
  bar->set_start_widget(*groups[0]);
  bar->set_center_widget(*groups[1]);
  bar->set_end_widget(*groups[2]);
  toolbarRevealer_.set_child(*bar);
  toolbarRevealer_.set_valign(Gtk::Align::END);
  stack_.add_overlay(toolbarRevealer_);
  hoverToolbar_ = std::make_unique<commands::ui::BottomHoverToolbar>(
      GTK_WIDGET(stack_.gobj()), GTK_REVEALER(toolbarRevealer_.gobj()),
      callbacks_.initialToolbarVisible);
  // The search field uses the same bottom edge, so the toolbar is held back while a search is
  // open; a view created during a search has to start that way.
  hoverToolbar_->modifier().setSuppressed(model_->isSearching());
}

std::vector<Gtk::Button*> MediaBrowserView::toolbarButtons() const {
  std::vector<Gtk::Button*> buttons;
  for (const auto& [action, button] : toolbarButtons_) buttons.push_back(button);
  return buttons;
}

// Reads the pane state again and applies it to the existing buttons by index. Without a
// `showRenderedPane` callback the pane counts as hidden.
void MediaBrowserView::refreshToolbar() {
  const bool shown = callbacks_.showRenderedPane && callbacks_.showRenderedPane();
  const std::vector<MediaToolbarButton> layout = mediaToolbarButtons(shown);
  for (size_t index = 0; index < layout.size() && index < toolbarButtons_.size(); ++index) {
    Gtk::Button& button = *toolbarButtons_[index].second;
    button.set_tooltip_text(layout[index].help);
    setAccessibleLabel(button, layout[index].help);
    commands::ui::setTintedCardActive(GTK_WIDGET(button.gobj()), layout[index].isActive);
    // A button without its callback is greyed out rather than left to do nothing. Find needs no
    // callback, since the view handles it itself.
    const bool offered = [&] {
      switch (layout[index].action) {
        case MediaToolbarAction::showSettings:
          return bool(callbacks_.onShowSettings);
        case MediaToolbarAction::close:
          return bool(callbacks_.onCancel);
        case MediaToolbarAction::toggleRenderedPane:
          return bool(callbacks_.onToggleRenderedPane);
        case MediaToolbarAction::find:
          return true;
      }
      return true;
    }();
    button.set_sensitive(offered);
  }
}

// The menu is shared by the tiles: its actions work on `menuItem_`, which `showTileMenu` fills
// before it opens the menu.
void MediaBrowserView::makeTileMenu() {
  tileActions_ = Gio::SimpleActionGroup::create();
  tileActions_->add_action("insert", [this] {
    if (menuItem_ && callbacks_.onInsert) callbacks_.onInsert(menuItem_->id);
  });
  tileActions_->add_action("reveal", [this] {
    if (menuItem_ && callbacks_.reveal) callbacks_.reveal(menuItem_->url);
  });
  tileActions_->add_action("delete", [this] {
    if (!menuItem_) return;
    // A copy for the delayed call, since another menu may have replaced `menuItem_` by then.
    // `track_obj` drops the call if the view is destroyed first.
    const MediaFileItem item = *menuItem_;
    // After the menu's own handling: the deletion rebuilds the grid.
    Glib::signal_idle().connect_once(
        sigc::track_obj([this, item] { confirmations_.deleteConfirmed(*model_, item); }, *this));
  });
  // This group name is the prefix in the menu entries, as in "tile.delete"; the two must match.
  insert_action_group("tile", tileActions_);
  // Attached to the view and not to a cell, so a grid rebuild does not destroy the menu together
  // with the tile it was opened on.
  tileMenu_.set_parent(*this);
  tileMenu_.set_has_arrow(false);
  tileMenu_.set_halign(Gtk::Align::START);
}

// Opens the menu for one tile. `at` is in the cell's coordinates, and `keyboardFocus` is null when
// the pointer asked; otherwise it is the widget that had the focus.
void MediaBrowserView::showTileMenu(Gtk::Widget& cell, const MediaFileItem& item,
                                    const Gdk::Rectangle& at, GtkWidget* keyboardFocus) {
  auto menu = Gio::Menu::create();
  auto first = Gio::Menu::create();
  first->append("Insert", "tile.insert");
  first->append("Show in Files", "tile.reveal");
  menu->append_section(first);
  auto second = Gio::Menu::create();
  second->append("Delete", "tile.delete");
  menu->append_section(second);
  menuItem_ = item;
  tileMenu_.set_menu_model(menu);
  double viewX = at.get_x();
  double viewY = at.get_y();
  // The popover's parent is the view, so the point is converted: (10, 20) in a cell placed at
  // (200, 300) becomes (210, 320). If the two widgets share no placement, no menu opens.
  if (!cell.translate_coordinates(*this, at.get_x(), at.get_y(), viewX, viewY)) return;
  tileMenu_.set_pointing_to(Gdk::Rectangle(static_cast<int>(viewX), static_cast<int>(viewY),
                                           at.get_width(), at.get_height()));
  if (keyboardFocus != nullptr) {
    commands::ui::popUpFromKeyboard(GTK_POPOVER(tileMenu_.gobj()), keyboardFocus);
  } else {
    tileMenu_.popup();
  }
}

// Answers the keyboard's menu key. The tile that holds the focus, itself or through one of its
// buttons, wins over the selected one; with neither on screen the result is false and the key
// stays unhandled.
bool MediaBrowserView::showFocusedTileMenu() {
  GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(GTK_WIDGET(gobj())));
  const Tile* target = nullptr;
  const Tile* selected = nullptr;
  for (const auto& [key, row] : bound_) {
    for (const std::shared_ptr<Tile>& tile : row.tiles) {
      GtkWidget* cell = GTK_WIDGET(tile->cell->gobj());
      // A focused button inside the tile counts as well, hence the ancestor test beside the plain
      // comparison.
      if (focus != nullptr && (focus == cell || gtk_widget_is_ancestor(focus, cell))) {
        target = tile.get();
      }
      if (model_->selectedItemId() == tile->item.id) selected = tile.get();
    }
  }
  if (target == nullptr) target = selected;
  if (target == nullptr || !target->cell->get_mapped()) return false;
  Gtk::Widget& cell = *target->cell;
  // The keyboard has no pointer position, so the menu points at the whole cell.
  showTileMenu(cell, target->item, Gdk::Rectangle(0, 0, cell.get_width(), cell.get_height()),
               focus);
  return true;
}

void MediaBrowserView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyThemeCss();
}

// Writes the theme's colours into one style sheet. The provider is created and registered once;
// later themes load new text into it, which replaces the old rules without registering a second
// provider.
void MediaBrowserView::applyThemeCss() {
  commands::ui::ThinScroller::install(
      scroller_, themes::drawnColor(theme_.scrollbarKnob, themes::SystemColors::shared()));
  if (!css_) {
    css_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(get_display(), css_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  const std::string secondary = cssColour(theme_.secondary, 1);
  const std::string tertiary = cssColour(theme_.tertiary, 1);
  // Widgets are tied to these rules by class name alone, so a class renamed in the code that
  // builds them has to be renamed here too. `kestrow-selected` on the cell also colours the ring
  // inside it, which is why selecting a tile takes a single class change.
  css_->load_from_data(
      ".kestrow-media-browser, .kestrow-media-browser .kestrow-media-grid { background-color: " +
      cssColour(theme_.editorBackground, callbacks_.windowOpacity) +
      "; }\n"
      ".kestrow-media-grid > row { padding: 0; background: none; }\n"
      ".kestrow-media-browser .kestrow-media-count, .kestrow-media-browser "
      ".kestrow-media-caption, .kestrow-media-browser .kestrow-media-name { color: " +
      secondary +
      "; }\n"
      ".kestrow-media-browser .kestrow-media-separator, .kestrow-media-browser "
      ".kestrow-media-empty-hint { color: " +
      tertiary +
      "; }\n"
      ".kestrow-media-browser .kestrow-media-empty-title { color: " +
      secondary +
      "; }\n"
      ".kestrow-media-browser .kestrow-media-accent, .kestrow-media-browser "
      ".kestrow-media-sort.kestrow-active { color: @theme_selected_bg_color; }\n"
      ".kestrow-media-browser .kestrow-media-sort { padding: 0; min-height: 0; font-size: "
      "smaller; color: " +
      secondary +
      "; }\n"
      ".kestrow-media-browser .kestrow-media-cell { padding: 4px; border-radius: 6px; }\n"
      ".kestrow-media-browser .kestrow-media-cell.kestrow-selected { background-color: " +
      cssColour(theme_.selectionBackground, 0.3) +
      "; }\n"
      ".kestrow-media-browser .kestrow-media-thumb { border-radius: 6px; background-color: " +
      cssColour(theme_.secondary, 0.12) +
      "; }\n"
      ".kestrow-media-browser .kestrow-media-ring { border-radius: 6px; border: 2px solid "
      "transparent; }\n"
      ".kestrow-media-browser .kestrow-selected .kestrow-media-ring { border-color: "
      "@theme_selected_bg_color; }\n"
      ".kestrow-media-browser .kestrow-media-film { color: " +
      secondary +
      "; }\n"
      ".kestrow-media-browser .kestrow-media-badge { color: white; }\n"
      ".kestrow-media-browser .kestrow-orphan-dot { background-color: orange; border-radius: "
      "4px; min-width: 8px; min-height: 8px; }\n"
      ".kestrow-media-browser .kestrow-media-action { padding: 0 2px; min-height: 0; "
      "font-size: smaller; color: " +
      secondary +
      "; }\n"
      ".kestrow-media-browser .kestrow-media-action.kestrow-destructive { color: " +
      cssColour(theme_.completionFailure, 1) +
      "; }\n"
      ".kestrow-media-browser .kestrow-media-search { font-size: 13px; color: " +
      cssColour(theme_.editorText, 1) + "; }\n");
}

// Called for each change of the scroller's horizontal range. A width of 0 comes before the first
// layout and is ignored, and a resize that leaves the number of columns the same costs no rebuild.
void MediaBrowserView::widthChanged(double width) {
  if (width <= 0) return;
  const int64_t columns = columnCount(width);
  if (columns == columns_) return;
  columns_ = columns;
  rebuild();
}

// Lays the model's sections out as rows and makes the list show them. `rows_` must be replaced
// before the splice, because the list may bind rows during it and `fillRow` reads the new content
// by position.
void MediaBrowserView::rebuild() {
  rows_ = gridRows(model_->sections(), columns_);
  // One more row: the room at the bottom that keeps the last tiles clear of the toolbar.
  const auto count = static_cast<guint>(rows_.size()) + 1;
  // The strings are mere placeholders: binding looks at the item's position, not at its text.
  // Seven content rows give "0" to "7", and position 7 is the extra room.
  std::vector<Glib::ustring> strings;
  strings.reserve(count);
  for (guint position = 0; position < count; ++position) {
    strings.emplace_back(std::to_string(position));
  }
  // Every bound row is filled again, also those whose position stays.
  positions_->splice(0, positions_->get_n_items(), strings);
  for (auto& [item, row] : bound_) {
    // Slots without a row are skipped; they are filled when the list binds them.
    if (row.position != GTK_INVALID_LIST_POSITION) fillRow(row);
  }
  refreshHeader();
}

void MediaBrowserView::refreshHeader() {
  // The count compares the shown items with the whole library, while the size below covers the
  // library even when a filter hides part of it.
  const auto displayed = static_cast<int64_t>(model_->items().size());
  const auto total = static_cast<int64_t>(model_->allItems().size());
  count_.set_text(headerCountText(displayed, total, model_->showOrphanedOnly()));
  totalSize_.set_text(byteCount(model_->totalFileSize()));
  const bool empty = model_->items().empty();
  empty_.set_visible(empty);
  if (empty) {
    // The text depends on whether a search is open, so `searchingChanged` calls this method too,
    // although the items have not changed.
    const EmptyStateTexts texts = emptyStateTexts(model_->isSearching());
    emptyTitle_.set_text(texts.title);
    emptyHint_.set_text(texts.hint);
  }
}

void MediaBrowserView::refreshSortBar() {
  for (size_t index = 0; index < sortButtons_.size(); ++index) {
    // With no grouping the optional is empty and equals none of the modes, so no button stays
    // marked.
    if (model_->sortMode() == allSortModes[index]) {
      sortButtons_[index]->add_css_class("kestrow-active");
    } else {
      sortButtons_[index]->remove_css_class("kestrow-active");
    }
  }
  if (model_->showOrphanedOnly()) {
    orphanedButton_.add_css_class("kestrow-active");
  } else {
    orphanedButton_.remove_css_class("kestrow-active");
  }
}

void MediaBrowserView::bindRow(const Glib::RefPtr<Gtk::ListItem>& item) {
  const auto found = bound_.find(item.get());
  if (found == bound_.end()) return;
  // Stored before filling, since `fillRow` picks its content by this number; later refreshes go by
  // it as well.
  found->second.position = item->get_position();
  fillRow(found->second);
}

void MediaBrowserView::unbindRow(const Glib::RefPtr<Gtk::ListItem>& item) {
  const auto found = bound_.find(item.get());
  if (found == bound_.end()) return;
  // From here on the slot takes no part in refills or scrolling. The tiles go before the widgets
  // are removed, because they hold plain pointers to them.
  found->second.position = GTK_INVALID_LIST_POSITION;
  found->second.tiles.clear();
  while (Gtk::Widget* child = found->second.slot->get_first_child()) {
    found->second.slot->remove(*child);
  }
}

// Fills a slot with the row at its position: the bottom room, a caption or a line of tiles. It
// runs on fresh slots and on ones already filled, so it first empties the slot, and each kind of
// row sets the bottom margin again because slots are reused between kinds.
void MediaBrowserView::fillRow(BoundRow& row) {
  row.tiles.clear();
  while (Gtk::Widget* child = row.slot->get_first_child()) row.slot->remove(*child);
  // The position just past the content is the extra row that `rebuild` added.
  if (row.position == rows_.size()) {
    auto* room = Gtk::make_managed<Gtk::Box>();
    room->set_size_request(-1, static_cast<int>(bottomRoom));
    row.slot->set_margin_bottom(0);
    row.slot->append(*room);
    return;
  }
  // A position left from a longer list, or the invalid one, has no content; the slot stays empty.
  if (row.position > rows_.size()) return;
  const MediaGridRow& source = rows_[row.position];
  if (source.kind == MediaGridRow::Kind::caption) {
    row.slot->set_homogeneous(false);
    row.slot->set_spacing(0);
    row.slot->set_margin_bottom(0);
    row.slot->append(*makeCaption(source));
    return;
  }
  // Equal widths make the cells line up from row to row; this works because the loop below adds
  // exactly `columns_` children.
  row.slot->set_homogeneous(true);
  row.slot->set_spacing(static_cast<int>(cellSpacing));
  row.slot->set_margin_bottom(static_cast<int>(cellSpacing));
  for (int64_t column = 0; column < columns_; ++column) {
    // With five columns and three items, columns 3 and 4 get empty boxes; without them the three
    // tiles would stretch over the full width.
    if (static_cast<size_t>(column) >= source.items.size()) {
      // The row's last places stay empty, so every cell keeps the grid's width.
      row.slot->append(*Gtk::make_managed<Gtk::Box>());
      continue;
    }
    std::shared_ptr<Tile> tile = makeTile(source.items[static_cast<size_t>(column)]);
    row.slot->append(*tile->cell);
    row.tiles.push_back(std::move(tile));
  }
  // Asked for after the tiles are stored in the row, so that an answer finds them there to draw
  // on.
  for (const MediaFileItem& item : source.items) loadThumbnail(item);
}

// An ordinary section gets a plain title. The orphaned section gets an icon and a button that
// deletes its files, placed at the far end by an expanding spacer.
Gtk::Widget* MediaBrowserView::makeCaption(const MediaGridRow& row) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  box->set_hexpand(true);
  box->set_margin_top(8);
  box->set_margin_bottom(2);
  if (!row.isOrphanedCaption()) {
    auto* title = Gtk::make_managed<Gtk::Label>(row.title);
    title->set_xalign(0);
    title->add_css_class("caption");
    title->add_css_class("kestrow-media-caption");
    box->append(*title);
    return box;
  }
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(rendered::ui::symbolIconName("questionmark.folder"));
  icon->add_css_class("kestrow-media-caption");
  auto* title = Gtk::make_managed<Gtk::Label>("Orphaned");
  title->add_css_class("caption");
  title->add_css_class("kestrow-media-caption");
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_hexpand(true);
  // The label is asked for at creation, so a caption built anew shows the confirmation's current
  // state.
  auto* deleteAll = textButton(confirmations_.deleteAllLabel(), "kestrow-media-action");
  deleteAll->add_css_class("kestrow-destructive");
  // Has no rule in the style sheet: `refreshDeleteLabels` finds the button by this class.
  deleteAll->add_css_class("kestrow-delete-all");
  deleteAll->signal_clicked().connect([this] {
    // After the click's own handling: the deletion rebuilds the grid.
    Glib::signal_idle().connect_once(
        sigc::track_obj([this] { confirmations_.requestDeleteAllOrphaned(*model_); }, *this));
  });
  box->append(*icon);
  box->append(*title);
  box->append(*space);
  box->append(*deleteAll);
  return box;
}

// Builds one cell: the square picture area, the file name and the action row. The returned record
// keeps plain pointers to the parts that change later; the widgets themselves belong to the cell
// and go with it, so a tile must be dropped together with its row's widgets.
std::shared_ptr<MediaBrowserView::Tile> MediaBrowserView::makeTile(const MediaFileItem& item) {
  auto tile = std::make_shared<Tile>();
  tile->item = item;
  auto* cell = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  cell->add_css_class("kestrow-media-cell");
  cell->set_hexpand(true);
  setAccessibleLabel(*cell, item.filename);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(cell->gobj()), "pointer");
  tile->cell = cell;

  auto* square = Gtk::make_managed<AspectBox>(1.0);
  square->set_hexpand(true);
  auto* area = Gtk::make_managed<Gtk::Overlay>();
  area->add_css_class("kestrow-media-thumb");
  // Clips the picture to the rounded corners of the thumbnail area.
  area->set_overflow(Gtk::Overflow::HIDDEN);
  square->setChild(*area);
  // The thumbnail, its indicator or the film symbol fill the slot; the dot lies over it.
  auto* slot = Gtk::make_managed<Gtk::Box>();
  slot->set_homogeneous(true);
  slot->set_hexpand(true);
  slot->set_vexpand(true);
  area->set_child(*slot);
  tile->area = slot;
  // Needs `item` and `area`, both set above. A tile rebuilt for a known thumbnail shows it at once
  // instead of starting with the placeholder.
  drawThumbnail(*tile);
  // The selection ring, drawn inside the outline over whatever the area shows.
  auto* ring = Gtk::make_managed<Gtk::Box>();
  ring->add_css_class("kestrow-media-ring");
  ring->set_can_target(false);
  area->add_overlay(*ring);
  if (item.isOrphaned()) {
    auto* dot = Gtk::make_managed<Gtk::Box>();
    dot->add_css_class("kestrow-orphan-dot");
    dot->set_halign(Gtk::Align::END);
    dot->set_valign(Gtk::Align::START);
    dot->set_margin(4);
    dot->set_size_request(8, 8);
    dot->set_can_target(false);
    setAccessibleLabel(*dot, "Orphaned");
    area->add_overlay(*dot);
  }
  cell->append(*square);

  auto* name = Gtk::make_managed<Gtk::Label>(item.filename);
  name->add_css_class("caption");
  name->add_css_class("kestrow-media-name");
  // Cutting in the middle keeps the start of the name and its extension readable.
  name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  name->set_single_line_mode(true);
  // Keeps a long name from asking for a wide cell; the label then expands to the width the column
  // gives it.
  name->set_max_width_chars(1);
  name->set_hexpand(true);
  cell->append(*name);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  actions->set_halign(Gtk::Align::CENTER);
  auto* insert = textButton("Insert", "kestrow-media-action");
  // The id is captured by value, so the handler does not depend on the item reference passed to
  // this method.
  insert->signal_clicked().connect([this, id = item.id] {
    if (callbacks_.onInsert) callbacks_.onInsert(id);
  });
  auto* reveal = textButton("Reveal", "kestrow-media-action");
  reveal->signal_clicked().connect([this, url = item.url] {
    if (callbacks_.reveal) callbacks_.reveal(url);
  });
  auto* remove = textButton(confirmations_.deleteLabel(item.id), "kestrow-media-action");
  remove->add_css_class("kestrow-destructive");
  remove->signal_clicked().connect([this, item] {
    // After the click's own handling: a deletion rebuilds the grid.
    Glib::signal_idle().connect_once(
        sigc::track_obj([this, item] { confirmations_.requestDelete(*model_, item); }, *this));
  });
  actions->append(*insert);
  actions->append(*reveal);
  actions->append(*remove);
  cell->append(*actions);
  tile->actions = actions;
  tile->deleteButton = remove;
  // Rows scrolled out of view have no tiles to update, so a new tile reads the selection itself.
  const bool selected = model_->selectedItemId() == item.id;
  actions->set_visible(selected);
  if (selected) cell->add_css_class("kestrow-selected");
  setAccessibleLabel(*cell, item.filename);
  exposeSelected(*cell, selected);

  // The thumbnail area takes the clicks: the action row's buttons keep theirs.
  auto click = Gtk::GestureClick::create();
  // The first press selects and the second inserts; a third has a count of 3 and does not insert
  // again. The selection signal fires only on a change, so the second press causes no further
  // scroll.
  click->signal_pressed().connect([this, id = item.id](int presses, double, double) {
    list_.grab_focus();
    model_->setSelectedItemId(id);
    if (presses == 2 && callbacks_.onInsert) callbacks_.onInsert(id);
  });
  square->add_controller(click);
  // A separate gesture for the name: one controller belongs to one widget, and putting it on the
  // whole cell would also catch presses on the action buttons.
  auto nameClick = Gtk::GestureClick::create();
  nameClick->signal_pressed().connect([this, id = item.id](int presses, double, double) {
    list_.grab_focus();
    model_->setSelectedItemId(id);
    if (presses == 2 && callbacks_.onInsert) callbacks_.onInsert(id);
  });
  name->add_controller(nameClick);
  auto secondary = Gtk::GestureClick::create();
  secondary->set_button(GDK_BUTTON_SECONDARY);
  // The coordinates are relative to `cell`, as `showTileMenu` expects. The plain pointer is valid
  // because the controller belongs to that cell. The selection stays where it is.
  secondary->signal_pressed().connect([this, cell, item](int, double x, double y) {
    showTileMenu(*cell, item, Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
  });
  cell->add_controller(secondary);
  return tile;
}

// Replaces what the tile's slot shows. A stored thumbnail comes first; without one an image shows
// a spinner and a video the film symbol. It may run repeatedly on one tile, first when it is built
// and again when its picture arrives.
void MediaBrowserView::drawThumbnail(Tile& tile) {
  if (tile.content != nullptr) {
    // The slot shares its width equally among its children, so the old content must go before the
    // new is added.
    tile.area->remove(*tile.content);
    tile.content = nullptr;
  }
  const auto found = thumbnails_.find(tile.item.id);
  if (found != thumbnails_.end()) {
    auto* layers = Gtk::make_managed<Gtk::Overlay>();
    auto* picture = Gtk::make_managed<Gtk::Picture>();
    picture->set_paintable(found->second);
    picture->set_can_shrink(true);
    // Fills the square and cuts off the overhang: a 16:9 picture in a square of 90 is drawn 160
    // wide and loses 35 on either side.
    gtk_picture_set_content_fit(picture->gobj(), GTK_CONTENT_FIT_COVER);
    picture->set_hexpand(true);
    picture->set_vexpand(true);
    layers->set_child(*picture);
    // With a picture in place a video looks like an image, so it gets a play mark; without one the
    // film symbol already tells.
    if (tile.item.isVideo) {
      auto* badge = Gtk::make_managed<Gtk::Image>();
      badge->set_from_icon_name(rendered::ui::symbolIconName("play.fill"));
      badge->add_css_class("kestrow-media-badge");
      badge->set_halign(Gtk::Align::START);
      badge->set_valign(Gtk::Align::END);
      badge->set_margin(4);
      layers->add_overlay(*badge);
    }
    tile.content = layers;
  } else if (!tile.item.isVideo) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_halign(Gtk::Align::CENTER);
    spinner->set_valign(Gtk::Align::CENTER);
    spinner->start();
    tile.content = spinner;
  } else {
    auto* film = Gtk::make_managed<Gtk::Image>();
    film->set_from_icon_name(rendered::ui::symbolIconName("film"));
    film->set_pixel_size(28);
    film->add_css_class("kestrow-media-film");
    film->set_halign(Gtk::Align::CENTER);
    film->set_valign(Gtk::Align::CENTER);
    tile.content = film;
  }
  // The content is decoration: the pointer should meet the area beneath it, which carries the
  // click handling.
  tile.content->set_can_target(false);
  tile.area->append(*tile.content);
}

// Requests a thumbnail unless it is stored or under way, so the refills of repeated rebuilds lead
// to one request. The answer is stored by item id and not by tile, because the tile that asked may
// be gone by then.
void MediaBrowserView::loadThumbnail(const MediaFileItem& item) {
  if (thumbnails_.contains(item.id) || pendingThumbnails_.contains(item.id)) return;
  pendingThumbnails_.insert(item.id);
  media::ThumbnailCache::shared().thumbnail(
      item.url.string(), item.isVideo, thumbnailPixelSize, std::nullopt,
      [this, alive = std::weak_ptr<bool>(alive_),
       id = item.id](media::ThumbnailCache::Picture picture) {
        // Must come before any use of `this`: the view may have been destroyed while the picture
        // was being made, and the weak pointer then locks to nothing.
        if (!alive.lock()) return;
        // Cleared before the picture is checked, so a failed request can be made again the next
        // time a row with this item is filled.
        pendingThumbnails_.erase(id);
        const auto* texture = dynamic_cast<const platform::TexturePicture*>(picture.get());
        if (texture == nullptr || texture->gdkTexture() == nullptr) return;
        // `Glib::wrap` takes over one reference. The extra `g_object_ref` supplies it, so the
        // picture that delivered the texture keeps its own.
        thumbnails_[id] = Glib::wrap(GDK_TEXTURE(g_object_ref(texture->gdkTexture())));
        trimThumbnails();
        // Looks the tiles up anew, since rows may have been bound, dropped or refilled since the
        // request.
        for (auto& [key, row] : bound_) {
          for (const std::shared_ptr<Tile>& tile : row.tiles) {
            if (tile->item.id == id) drawThumbnail(*tile);
          }
        }
      });
}

// Limits the textures the view holds. Once the count passes the limit, all that are not on a bound
// tile are dropped together, so the map can stay above the limit when the bound rows alone exceed
// it.
void MediaBrowserView::trimThumbnails() {
  if (thumbnails_.size() <= thumbnailLimit) return;
  std::set<std::string> shown;
  for (const auto& [key, row] : bound_) {
    for (const std::shared_ptr<Tile>& tile : row.tiles) shown.insert(tile->item.id);
  }
  // The shared cache answers again for a row that comes back into view.
  for (auto entry = thumbnails_.begin(); entry != thumbnails_.end();) {
    // `erase` returns the entry after the removed one, which keeps the loop's iterator valid.
    entry = shown.contains(entry->first) ? std::next(entry) : thumbnails_.erase(entry);
  }
}

// Moves the highlight, the action row and the accessible state to the selected tile. It visits the
// bound tiles without remembering the previous one, so it is right after any change, including one
// to no selection.
void MediaBrowserView::refreshSelection() {
  const std::optional<std::string>& selected = model_->selectedItemId();
  for (auto& [key, row] : bound_) {
    for (const std::shared_ptr<Tile>& tile : row.tiles) {
      const bool isSelected = selected == tile->item.id;
      tile->actions->set_visible(isSelected);
      if (isSelected) {
        tile->cell->add_css_class("kestrow-selected");
      } else {
        tile->cell->remove_css_class("kestrow-selected");
      }
      exposeSelected(*tile->cell, isSelected);
    }
  }
}

// Writes the confirmation's current wording onto the existing buttons. Replacing the rows instead
// would destroy a button between the click that asks and the one that confirms.
void MediaBrowserView::refreshDeleteLabels() {
  for (auto& [key, row] : bound_) {
    for (const std::shared_ptr<Tile>& tile : row.tiles) {
      tile->deleteButton->set_label(confirmations_.deleteLabel(tile->item.id));
    }
    // The invalid position of an unbound slot is larger than any row index, so the range test
    // excludes it before `rows_` is read.
    if (row.position < rows_.size() && rows_[row.position].isOrphanedCaption()) {
      // The button sits two levels down, slot then caption box then button, and no pointer to it
      // is kept; a deeper caption layout would need a deeper search.
      for (Gtk::Widget* box = row.slot->get_first_child(); box != nullptr;
           box = box->get_next_sibling()) {
        for (Gtk::Widget* child = box->get_first_child(); child != nullptr;
             child = child->get_next_sibling()) {
          if (auto* button = dynamic_cast<Gtk::Button*>(child);
              button != nullptr && button->has_css_class("kestrow-delete-all")) {
            button->set_label(confirmations_.deleteAllLabel());
          }
        }
      }
    }
  }
}

// Brings the selected row into view and does nothing when there is no selection or its item is not
// in the grid.
void MediaBrowserView::scrollToSelection() {
  const std::optional<std::string>& selected = model_->selectedItemId();
  if (!selected) return;
  const std::optional<size_t> row = rowOfItem(rows_, *selected);
  if (!row) return;
  // A bound row is brought into view by the least scroll, eased over a short time; a row far
  // away (not bound) is jumped to by the list itself.
  for (const auto& [key, bound] : bound_) {
    // A row kept out of view is neither mapped nor placed: the list scrolls to it instead.
    if (bound.position != *row || !bound.slot->get_mapped() || bound.slot->get_height() <= 0) {
      continue;
    }
    double top = 0;
    double unused = 0;
    // `top` is measured from the visible top of the list, so the row's place in the scrolled
    // content is the current offset plus `top`. If it cannot be measured, the list's own scrolling
    // below takes over.
    if (!bound.slot->translate_coordinates(list_, 0, 0, unused, top)) break;
    const Glib::RefPtr<Gtk::Adjustment> adjustment = scroller_.get_vadjustment();
    const double current = adjustment->get_value();
    const double page = adjustment->get_page_size();
    const double rowTop = current + top;
    const double rowBottom = rowTop + bound.slot->get_height();
    double target = current;
    if (rowTop < current) {
      target = rowTop;
    } else if (rowBottom + bottomRoom > current + page) {
      // Clear of the toolbar's zone at the bottom edge.
      target = std::min(rowTop, rowBottom + bottomRoom - page);
    }
    // A row already fully in view gives the current offset, and no animation starts.
    if (target != current) animateScroll(target);
    return;
  }
  gtk_widget_activate_action(GTK_WIDGET(list_.gobj()), "list.scroll-to-item", "u",
                             static_cast<guint>(*row));
  // Once placed, the row is moved clear of the bottom edge.
  if (!scrollRetried_) {
    // Allows a single retry: the flag is still set while the delayed call runs, so that call
    // cannot schedule another, and it is cleared afterwards for the next selection.
    scrollRetried_ = true;
    Glib::signal_timeout().connect_once(sigc::track_obj(
                                            [this] {
                                              scrollToSelection();
                                              scrollRetried_ = false;
                                            },
                                            *this),
                                        50);
  }
}

// Eases the offset to `target` over `scrollDuration` seconds, one step per drawn frame. A running
// animation is removed first, as two would pull the offset in different directions; the new one
// starts from wherever the old one had got to.
void MediaBrowserView::animateScroll(double target) {
  if (scrollTick_ != 0) remove_tick_callback(scrollTick_);
  const double from = scroller_.get_vadjustment()->get_value();
  const gint64 start = g_get_monotonic_time();
  scrollTick_ =
      add_tick_callback([this, from, target, start](const Glib::RefPtr<Gdk::FrameClock>&) {
        // The clock counts microseconds, hence the factor 1e6. Progress follows the time passed
        // and not the number of frames, so slow drawing skips steps but does not lengthen the
        // scroll.
        const double progress = std::min(
            1.0, static_cast<double>(g_get_monotonic_time() - start) / (scrollDuration * 1e6));
        scroller_.get_vadjustment()->set_value(from + (target - from) * kf::easeInOut(progress));
        if (progress < 1) return true;
        // Returning false ends the callback, so its id is forgotten first; otherwise the next
        // animation would try to remove one that no longer exists.
        scrollTick_ = 0;
        return false;
      });
}

// Runs when a search opens or closes. The field is shown before it is given the focus, because a
// hidden entry cannot take it; on closing, the focus goes back to the grid so that the arrow keys
// work again.
void MediaBrowserView::searchingChanged() {
  const bool searching = model_->isSearching();
  syncSearchField();
  hoverToolbar_->modifier().setSuppressed(searching);
  refreshHeader();
  if (callbacks_.dismissStack != nullptr) {
    const std::string identifier = "MediaBrowse:search@" + callbacks_.dismissOwner;
    // Removing first means that the stack holds at most one entry of this view, whichever way the
    // state changed. The owner in the identifier keeps the entries of different owners apart.
    callbacks_.dismissStack->remove(identifier);
    dismissRegistered_ = false;
    if (searching) {
      callbacks_.dismissStack->push({.identifier = identifier,
                                     .label = "MediaBrowse:search",
                                     .dismiss = [this] { closeSearchAndFocusGrid(); }});
      dismissRegistered_ = true;
    }
  }
  if (searching) {
    searchEntry_.grab_focus();
  } else {
    list_.grab_focus();
  }
}

// Makes the field match the model, both whether it shows and what it says. It is called for state
// changes and for typing alike, so repeating it must change nothing.
void MediaBrowserView::syncSearchField() {
  const bool searching = model_->isSearching();
  // Made visible before it is revealed, since an invisible revealer would not fade in.
  if (searching) searchRevealer_.set_visible(true);
  searchRevealer_.set_reveal_child(searching);
  // During the fade-out the field still covers part of the grid; clicks there already belong to
  // the tiles.
  searchRevealer_.set_can_target(searching);
  // One that never faded in (or is not on screen) goes at once.
  if (!searching && !searchRevealer_.get_child_revealed()) searchRevealer_.set_visible(false);
  const std::string& query = model_->searchQuery();
  // After typing the two are equal, and writing the text again would throw the cursor to the end
  // in the middle of an edit.
  if (searchEntry_.get_text().raw() != query) {
    syncingQuery_ = true;
    searchEntry_.set_text(query);
    searchEntry_.set_position(-1);
    syncingQuery_ = false;
  }
}

// Sets the model's flag and nothing else; the field, the focus and the dismiss entry follow in
// `searchingChanged`.
void MediaBrowserView::openSearch() { model_->setIsSearching(true); }

void MediaBrowserView::closeSearchAndFocusGrid() {
  closeSearch(*model_);
  // Asked for here as well, because the model sends no signal when no search was open, and the
  // focus should still reach the grid.
  list_.grab_focus();
}

bool MediaBrowserView::focusIsInside() const {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(const_cast<MediaBrowserView*>(this)->gobj()));
  // Outside a window there is no root and so no focus to look at.
  if (root == nullptr) return false;
  GtkWidget* focus = gtk_root_get_focus(root);
  if (focus == nullptr) return false;
  return gtk_widget_is_ancestor(focus, GTK_WIDGET(const_cast<MediaBrowserView*>(this)->gobj())) ||
         focus == GTK_WIDGET(const_cast<MediaBrowserView*>(this)->gobj());
}

// Decides whether a key seen by the window's monitor is meant for the grid; true means it was
// used. The tests run from the broadest to the narrowest: on screen, focus inside the view, menu
// key, foreign modifiers, and last the shared key handling.
bool MediaBrowserView::keyPressed(unsigned keyval, Gdk::ModifierType state) {
  if (!get_mapped()) return false;
  const MediaBrowserKey key = keyOf(keyval);
  const MediaBrowserKeyModifiers modifiers{
      .control = (state & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType{},
      .shift = (state & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType{},
      .alt = (state & Gdk::ModifierType::ALT_MASK) != Gdk::ModifierType{},
      .super = (state & Gdk::ModifierType::SUPER_MASK) != Gdk::ModifierType{}};
  // The search field keeps its own keys, apart from the one that opens it.
  const bool inSearchField =
      searchEntry_.has_focus() ||
      gtk_widget_is_ancestor(gtk_root_get_focus(gtk_widget_get_root(GTK_WIDGET(gobj()))),
                             GTK_WIDGET(searchEntry_.gobj()));
  // F passes even from the search field, as far as the focus is inside the view; the handler sees
  // the modifiers and decides whether it is the search shortcut or a plain letter.
  if (key == MediaBrowserKey::f) {
    if (!focusIsInside()) return false;
  } else if (inSearchField || !focusIsInside()) {
    return false;
  }
  // Asked with the raw key, because `keyOf` has no value of its own for it.
  if (commands::ui::isContextMenuKey(keyval, static_cast<GdkModifierType>(state))) {
    return showFocusedTileMenu();
  }
  // An arrow or Return with modifiers belongs to someone else.
  if (key != MediaBrowserKey::f && (modifiers.control || modifiers.alt || modifiers.super)) {
    return false;
  }
  // The current column count goes along, since a step up or down in the grid depends on how many
  // tiles a row holds.
  return handleMediaBrowserKey(
      *model_, key, modifiers, columns_,
      {.onInsert = callbacks_.onInsert, .openSearch = [this] { openSearch(); }});
}

// Called on mapping and again when the focus enters the list, so the monitor has to accept a
// repeated install; unmapping and the destructor remove it.
void MediaBrowserView::installKeys() {
  keys_.install(*this, [this](unsigned keyval, Gdk::ModifierType state) {
    return keyPressed(keyval, state);
  });
}

void MediaBrowserView::removeKeys() { keys_.remove(); }

}  // namespace kestrow::mediabrowser::ui
