/*
 * Draws the note browser: count header, smart folder chips, a recycling list of notes, and a
 * search bar and toolbar over its bottom edge. The model owns the items, highlight, rename and
 * search state; the view calls into it and redraws when its signals come back. The list holds one
 * empty string per model item, so a row finds its data by position, which is valid only while
 * listCurrent_ is true. Changes arriving off screen mark the list stale, and mapping the view
 * catches up. Commands that may rebuild widgets wait for an idle turn, so the clicked widget
 * outlives its handler.
 */
#include "app/notelist/browser/ui/NoteBrowserView.h"

#include <algorithm>

#include <giomm/menu.h>
#include <giomm/menuitem.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/centerbox.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <sigc++/adaptors/track_obj.h>

#include "app/commands/ui/BottomHoverToolbar.h"
#include "app/commands/ui/ContextMenuKey.h"
#include "app/commands/ui/ThinScroller.h"
#include "app/commands/ui/WindowKeyMonitor.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/notelist/browser/ui/AggregationView.h"
#include "app/notelist/browser/ui/BrowserIcons.h"
#include "app/notelist/browser/ui/NoteRowView.h"
#include "app/notelist/browser/ui/PinnedRowsReorder.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "platform/base/L10n.h"

namespace kestrow::notelist::browser::ui {

namespace {

// Bottom margin in pixels that drawRow puts under the last item's slot; the other slots get 0.
constexpr int listTailSpace = 24;

// Reduces the toolkit's modifier mask to the four flags the model's key handling takes. Other bits
// are dropped: Shift with Caps Lock on gives just shift = true. Meta counts as super, so either
// key sets that flag.
BrowserModifiers modifiersOf(Gdk::ModifierType state) {
  const auto has = [state](Gdk::ModifierType mask) {
    return (state & mask) != Gdk::ModifierType{};
  };
  return {.shift = has(Gdk::ModifierType::SHIFT_MASK),
          .control = has(Gdk::ModifierType::CONTROL_MASK),
          .alt = has(Gdk::ModifierType::ALT_MASK),
          .super = has(Gdk::ModifierType::SUPER_MASK) || has(Gdk::ModifierType::META_MASK)};
}

}  // namespace

// The order of the steps matters. The reorder helper must exist before the list makes its first
// row, because the setup handler attaches each new row to it. The toolbar must be built before the
// search state is watched, because that handler uses hoverToolbar_ without a test. The closing
// calls bring header, chips, search bar and toolbar in line with a model that may already hold
// state.
NoteBrowserView::NoteBrowserView(NoteBrowserModel& model, themes::Theme theme,
                                 BrowserToolbarActions toolbar)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      model_(&model),
      theme_(std::move(theme)),
      toolbarActions_(std::move(toolbar)) {
  add_css_class("kestrow-note-browser");
  set_hexpand(true);
  set_vexpand(true);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Notes",
                                 -1);

  header_.set_spacing(8);
  header_.set_margin_start(24);
  header_.set_margin_end(24);
  header_.set_margin_top(24);
  header_.set_margin_bottom(4);
  count_.add_css_class("caption");
  count_.add_css_class("kestrow-count");
  headerSpace_.set_hexpand(true);
  mediaButton_.set_icon_name("image-x-generic-symbolic");
  mediaButton_.set_has_frame(false);
  mediaButton_.set_size_request(24, 24);
  mediaButton_.set_tooltip_text("Media Browser");
  gtk_accessible_update_property(GTK_ACCESSIBLE(mediaButton_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Media Browser", -1);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(mediaButton_.gobj()), "pointer");
  // Decided once, here: a window that passes no callback gets a button that keeps its place but is
  // greyed out.
  mediaButton_.set_sensitive(bool(toolbarActions_.onBrowseMedia));
  mediaButton_.signal_clicked().connect([this] {
    if (toolbarActions_.onBrowseMedia) toolbarActions_.onBrowseMedia();
  });
  header_.append(count_);
  header_.append(headerSpace_);
  header_.append(mediaButton_);
  append(header_);

  // The helper gets callbacks instead of data, so it reads the items and the bound rows as they
  // are at the moment it asks. Rows waiting for reuse carry the invalid position and are left out,
  // since they stand for no item.
  reorder_ = std::make_unique<PinnedRowsReorder>(
      list_, scroller_,
      PinnedRowsReorder::Bindings{
          .items = [this]() -> const std::vector<BrowserItem>& { return model_->items(); },
          .boundRows =
              [this] {
                std::vector<PinnedRowsReorder::Bound> rows;
                for (const auto& [item, bound] : bound_) {
                  if (bound.position != GTK_INVALID_LIST_POSITION) {
                    rows.push_back({.row = bound.reorderable, .position = bound.position});
                  }
                }
                return rows;
              },
          .movePinnedNote =
              [this](const kf::Text& vaultPath, int64_t slot) {
                model_->viewModel().movePinnedNote(vaultPath, slot);
              }});
  // The strings stay empty because their text is not used: entry n of this list stands for
  // model_->items()[n]. Both ways of syncing therefore have to leave exactly as many entries here
  // as the model has items.
  positions_ = Gtk::StringList::create({});
  auto factory = Gtk::SignalListItemFactory::create();
  // Setup runs once for each row the list creates, not for each note. The slot gets a header label
  // as well as a note row and an action bar, and drawRow shows the part that fits the item, so a
  // recycled slot can turn from a note into a section header without new widgets.
  factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* header = Gtk::make_managed<Gtk::Label>();
    header->set_xalign(0);
    header->add_css_class("caption");
    header->add_css_class("dim-label");
    header->add_css_class("kestrow-section-header");
    header->set_margin_top(8);
    header->set_margin_bottom(2);
    header->set_margin_start(24);
    header->set_margin_end(24);
    auto* row = Gtk::make_managed<NoteRowView>();
    row->set_margin_start(24);
    row->set_margin_end(24);
    auto* reorderable = Gtk::make_managed<commands::ui::ReorderableRow>();
    reorderable->setChild(*row);
    auto* actionBar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    actionBar->add_css_class("kestrow-row-actions");
    actionBar->set_margin_start(24);
    actionBar->set_margin_end(24);
    actionBar->set_margin_bottom(4);
    slot->append(*header);
    slot->append(*reorderable);
    slot->append(*actionBar);
    // The handlers below keep this pointer just as a key into bound_ and look the row up again on
    // each event. A position captured here would go stale as soon as the row is recycled or a
    // splice moves it, and the entry itself is erased at teardown.
    Gtk::ListItem* key = item.get();
    std::vector<Gtk::Button*> actions;
    // Four buttons are made ahead and reused. With a bar of two commands, drawActionBar labels and
    // shows buttons 0 and 1 and hides 2 and 3; a model that offers more than four would need a
    // higher count here.
    for (int index = 0; index < 4; ++index) {
      auto* button = Gtk::make_managed<Gtk::Button>();
      button->set_has_frame(false);
      button->add_css_class("kestrow-row-action");
      gtk_widget_set_cursor_from_name(GTK_WIDGET(button->gobj()), "pointer");
      button->signal_clicked().connect([this, key, index] {
        const auto found = bound_.find(key);
        // The invalid position is the largest guint, so the comparison with the size turns away
        // unbound rows as well as positions past the end.
        if (found == bound_.end() || found->second.position >= model_->items().size()) return;
        const BrowserItem& entry = model_->items()[found->second.position];
        // The bar is asked for again at the click, so the command comes from the note's present
        // state and not from the last drawing. The index test covers a bar that has become shorter
        // since then.
        const std::vector<BrowserRowButton> bar = model_->row(entry.note).actionBar();
        if (static_cast<size_t>(index) >= bar.size()) return;
        // The list may be rebuilt by the command: it runs after this click's handling.
        const kf::Text path = entry.key;
        const BrowserRowCommand command = bar[static_cast<size_t>(index)].command;
        // track_obj ties the waiting call to this view: if the view is destroyed before the idle
        // turn comes, the call is dropped instead of using a dead pointer.
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this, path, command] { model_->runRowCommand(path, command); }, *this));
      });
      actionBar->append(*button);
      actions.push_back(button);
    }
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    // The click's coordinates are relative to the slot, and showRowMenu turns them into the view's
    // own. Section headers have no menu.
    secondary->signal_pressed().connect([this, key, slot](int, double x, double y) {
      const auto found = bound_.find(key);
      if (found == bound_.end() || found->second.position >= model_->items().size()) return;
      const BrowserItem& entry = model_->items()[found->second.position];
      if (entry.kind != BrowserItem::Kind::note) return;
      showRowMenu(*slot, entry.key, Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    });
    slot->add_controller(secondary);
    item->set_child(*slot);
    // The helper is handed a way to ask for the position rather than a number, because splices
    // shift rows without making them anew. No value means that the row shows nothing at the
    // moment.
    reorder_->attach(*reorderable, [this, key]() -> std::optional<guint> {
      const auto found = bound_.find(key);
      if (found == bound_.end() || found->second.position == GTK_INVALID_LIST_POSITION) {
        return std::nullopt;
      }
      return found->second.position;
    });
    // The generation numbers the widget sets in the order they were made and stays with this one
    // until teardown, however often it is bound. rowGeneration hands it out, which lets a caller
    // tell a kept row from a newly built one.
    bound_[key] = BoundRow{.slot = slot,
                           .header = header,
                           .row = row,
                           .actionBar = actionBar,
                           .actions = actions,
                           .reorderable = reorderable,
                           .generation = ++rowsMade_};
  });
  factory->signal_bind().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { bindRow(item); });
  factory->signal_unbind().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { unbindRow(item); });
  factory->signal_teardown().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { bound_.erase(item.get()); });
  // One gesture over the whole list, ahead of the rows: the first click highlights a row, which
  // moves its buttons under it and may shift the rows, so the second click of a double click
  // opens the row the first one hit wherever it lands. A click that starts on a row's button or
  // rename field is theirs.
  auto click = Gtk::GestureClick::create();
  click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  click->signal_pressed().connect([this, gesture = click.get()](int presses, double x, double y) {
    // Say the first press lands on row A: A is highlighted and remembered. If A's buttons then
    // push row B under the pointer, the second press still opens A. A first press on a button or
    // field leaves nothing remembered, so the second one goes on as a single press. Claiming the
    // sequence keeps the other gestures from acting on it too, and the reset makes a third press
    // start over.
    if (presses >= 2 && pressedVaultPath_) {
      gesture->set_state(Gtk::EventSequenceState::CLAIMED);
      model_->setHighlighted(*pressedVaultPath_);
      (void)model_->openHighlighted();
      pressedVaultPath_.reset();
      return;
    }
    pressedVaultPath_.reset();
    const auto hit = rowAt(x, y);
    if (!hit) return;
    model_->setHighlighted(hit->vaultPath);
    if (!hit->onButton) pressedVaultPath_ = hit->vaultPath;
  });
  list_.add_controller(click);
  list_.set_factory(factory);
  // The list gets a model without selection, so a click cannot leave a second marker beside the
  // model's highlight.
  list_.set_model(Gtk::NoSelection::create(positions_));
  list_.add_css_class("kestrow-note-list");
  gtk_accessible_update_property(
      GTK_ACCESSIBLE(list_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
      kf::toUtf8(kf::tr("Note list", "Accessibility label of the note browser's list")).c_str(),
      -1);
  list_.set_focusable(true);
  scroller_.set_child(list_);
  scroller_.set_hexpand(true);
  scroller_.set_vexpand(true);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  stack_.set_child(scroller_);

  emptyTitle_.add_css_class("title-3");
  emptyTitle_.add_css_class("dim-label");
  emptyDetail_.add_css_class("caption");
  emptyDetail_.add_css_class("dim-label");
  emptyDetail_.set_opacity(0.7);
  empty_.append(emptyTitle_);
  empty_.append(emptyDetail_);
  empty_.set_halign(Gtk::Align::CENTER);
  empty_.set_valign(Gtk::Align::CENTER);
  // The message lies over the list, so it must let clicks and scrolling through to what is beneath
  // it.
  empty_.set_can_target(false);
  stack_.add_overlay(empty_);
  stack_.set_vexpand(true);
  append(stack_);
  // The smart folders' chips above the header, scrolled sideways without scroll bars; no room
  // without folders.
  chipBox_.set_valign(Gtk::Align::CENTER);
  chipScroller_.set_child(chipBox_);
  chipScroller_.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
  chipScroller_.set_margin_start(24);
  chipScroller_.set_margin_end(24);
  chipScroller_.set_margin_top(12);
  chipScroller_.add_css_class("kestrow-smart-folders");
  gtk_accessible_update_property(GTK_ACCESSIBLE(chipScroller_.gobj()),
                                 GTK_ACCESSIBLE_PROPERTY_LABEL, "Smart Folders", -1);
  prepend(chipScroller_);
  buildSearchBar();
  // Creates hoverToolbar_, which the handler for isSearching further down dereferences; this call
  // has to stay ahead of that connection.
  buildToolbar();
  // The list's focus flag follows where the focus really is, so that asking again moves it.
  // Cut in the destructor: the window may still hold the focused list when this view is gone,
  // and tell it that the focus left as the window itself goes.
  auto listFocus = Gtk::EventControllerFocus::create();
  connections_.push_back(
      listFocus->signal_enter().connect([this] { model_->isListFocused.set(true); }));
  connections_.push_back(
      listFocus->signal_leave().connect([this] { model_->isListFocused.set(false); }));
  list_.add_controller(listFocus);
  makeChipMenu();

  // The model is not owned by this view and may go on sending signals after it. These lambdas hold
  // a plain this, so their connections are collected for the destructor to cut.
  connections_.push_back(model_->itemsChanged().connect([this] { rebuild(); }));
  connections_.push_back(model_->highlightChanged().connect([this] {
    redrawBoundRows();
    scrollToHighlight();
  }));
  const auto redraw = [this] { redrawBoundRows(); };
  connections_.push_back(model_->renamingVaultPath.changed().connect([this] {
    redrawBoundRows();
    // The list keeps the focus the field had (the model's flag may already read true).
    if (!model_->renamingVaultPath.get()) list_.grab_focus();
  }));
  connections_.push_back(model_->confirmingDeleteVaultPath.changed().connect(redraw));
  connections_.push_back(model_->isRenameFieldFocused.changed().connect([this] {
    if (model_->isRenameFieldFocused.get()) focusRenameField();
  }));
  connections_.push_back(model_->isListFocused.changed().connect([this] {
    if (model_->isListFocused.get()) list_.grab_focus();
  }));
  makeRowMenu();
  NoteListViewModel& list = model_->viewModel();
  connections_.push_back(list.smartFolders.changed().connect([this] { rebuildChips(); }));
  connections_.push_back(list.activeSmartFolderId.changed().connect([this] { rebuildChips(); }));
  connections_.push_back(list.isSearching.changed().connect([this] {
    syncSearchBar();
    hoverToolbar_->modifier().setSuppressed(model_->viewModel().isSearching.get());
  }));
  connections_.push_back(list.searchQuery.changed().connect([this] { syncSearchBar(); }));
  connections_.push_back(model_->isSearchFieldFocused.changed().connect([this] {
    if (model_->isSearchFieldFocused.get()) searchEntry_.grab_focus();
  }));
  connections_.push_back(
      model_->searchFieldFocusRequested().connect([this] { searchEntry_.grab_focus(); }));
  connections_.push_back(model_->isSavingSmartFolder.changed().connect([this] { syncSaveAlert(); }));
  connections_.push_back(model_->aggregationVM.changed().connect([this] { syncSheet(); }));
  // isShown_ is set before the model is told, so that a change it reports from appeared() goes
  // straight through rebuild to the rows. Scrolling comes after the sync, because
  // scrollToHighlight does nothing while the list is behind the model.
  signal_map().connect([this] {
    isShown_ = true;
    installKeys();
    model_->appeared();
    // The model's rebuild brought the rows up to date; without one they catch up here.
    if (!listCurrent_) syncRows();
    scrollToHighlight();
    list_.grab_focus();
  });
  // Cleared first, so that changes the model makes while disappearing just mark the list stale
  // instead of redrawing rows nobody sees.
  signal_unmap().connect([this] {
    isShown_ = false;
    removeKeys();
    model_->disappeared();
  });
  applyThemeCss();
  rebuild();
  rebuildChips();
  syncSearchBar();
  refreshToolbar();
}

// Connections go first, so nothing that happens while the widgets are taken down calls back into a
// half-destroyed view. The two popovers were given their parent by hand and must be detached by
// hand as well, since the box does not manage them as children. The toolbar's signal is cut before
// the object that sends it is released.
NoteBrowserView::~NoteBrowserView() {
  for (sigc::connection& connection : connections_) connection.disconnect();
  pendingSelect_.disconnect();
  // This idle source captures this without tracking, so it would fire on a dead view if it were
  // left running.
  pendingDraws_.disconnect();
  rowMenu_.unparent();
  chipMenu_.unparent();
  saveAlert_.reset();
  sheet_.reset();
  removeKeys();
  toolbarDrawn_.disconnect();
  hoverToolbar_.reset();
  // The display the provider went to: the widget may already be gone from the toolkit's side.
  if (const auto display = Gdk::Display::get_default(); css_ && display) {
    Gtk::StyleContext::remove_provider_for_display(display, css_);
  }
}

// A row is normally rendered again only when its content differs, and a theme change does not
// alter the content. Forgetting what each row shows forces the rendering, also for rows that are
// still waiting for an idle turn or for the next sync.
void NoteBrowserView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyThemeCss();
  // The rows' colours come from the theme: every row is drawn anew.
  for (auto& [item, row] : bound_) row.shown.reset();
  redrawBoundRows();
}

void NoteBrowserView::setInitialToolbarVisible(bool visible) {
  toolbarActions_.initialToolbarVisible = visible;
  // The browser stays built while the editor takes its place: its next appearance shows the
  // toolbar from the start when asked, and the pointer's own reports take over from there.
  if (hoverToolbar_) hoverToolbar_->setInitiallyVisible(visible);
}

// Values outside 0 to 1 are clamped before the comparison: with the opacity at 1.0, a call with
// 1.4 becomes 1.0 and returns without loading the style sheet again.
void NoteBrowserView::setWindowOpacity(double opacity) {
  const double clamped = std::clamp(opacity, 0.0, 1.0);
  if (clamped == windowOpacity_) return;
  windowOpacity_ = clamped;
  applyThemeCss();
}

// Rebuilds the whole style sheet from the theme and the window opacity. The provider is installed
// for the display, not for this widget, so the selectors start from the browser's own class names
// to keep the rules off other widgets.
void NoteBrowserView::applyThemeCss() {
  commands::ui::ThinScroller::install(
      scroller_, themes::drawnColor(theme_.scrollbarKnob, themes::SystemColors::shared()));
  // Channels run from 0 to 1 and are rounded to the nearest byte by adding 0.5 before the cast
  // cuts off the fraction: 0.5 gives 127.5 + 0.5 = 128. The opacity multiplies the colour's own
  // alpha, so a translucent theme colour stays translucent at opacity 1.
  const auto css = [](const themes::PlatformColor& color, double opacity) {
    const kf::Rgba drawn = themes::drawnColor(color, themes::SystemColors::shared());
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3f)",
                  static_cast<int>(drawn.red * 255 + 0.5),
                  static_cast<int>(drawn.green * 255 + 0.5),
                  static_cast<int>(drawn.blue * 255 + 0.5), drawn.alpha * opacity);
    return std::string(buffer);
  };
  // Later calls load new text into the same provider, which replaces its old rules. Only one
  // provider is ever registered, and the destructor has just that one to remove.
  if (!css_) {
    css_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(get_display(), css_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // The highlight is the browser's own cursor, not the list's selection.
  css_->load_from_data(
      ".kestrow-note-browser, .kestrow-note-browser .kestrow-note-list { background-color: " +
      css(theme_.editorBackground, windowOpacity_) +
      "; }\n"
      ".kestrow-note-list > row { padding: 0; background: none; }\n"
      ".kestrow-note-browser .kestrow-row-highlighted { background-color: " +
      css(theme_.selectionBackground, BrowserRowBackground::highlightOpacity) +
      "; border-radius: 6px; }\n"
      ".kestrow-note-browser .kestrow-row-action { padding: 0 2px; min-height: 0; "
      "font-size: smaller; color: " +
      css(theme_.secondary, 1) +
      "; }\n"
      ".kestrow-note-browser .kestrow-row-action.kestrow-destructive { color: " +
      css(theme_.completionFailure, 1) +
      "; }\n"
      ".kestrow-note-browser .kestrow-count { color: " +
      css(theme_.secondary, 1) +
      "; }\n"
      ".kestrow-note-browser .kestrow-chip { border-radius: 999px; padding: 4px 8px; "
      "min-height: 0; background: " +
      css(theme_.secondary, 0.08) + "; color: " + css(theme_.secondary, 1) +
      "; }\n"
      ".kestrow-note-browser .kestrow-chip.kestrow-chip-active { background: " +
      css(theme_.secondary, 0.25) +
      "; color: @theme_selected_bg_color; }\n"
      ".kestrow-note-browser .kestrow-search-field { font-size: 13px; color: " +
      css(theme_.editorText, 1) +
      "; }\n"
      ".kestrow-note-browser .kestrow-save-search { color: " +
      css(theme_.secondary, 1) + "; }\n");
}

// Answers a change of the model's items. The header's count and the empty message are updated even
// off screen, while the rows are touched only when they can be seen.
void NoteBrowserView::rebuild() {
  refreshHeader();
  // Off screen no row is touched: a vault's worth of saves costs the model alone, and the rows
  // catch up once, when the browser is shown.
  if (!isShown_) {
    listCurrent_ = false;
    return;
  }
  syncRows();
}

// Compares the ids the list was last synced to with the model's present ones and picks the cheaper
// way to follow. Up to rowsFollowLimit changed lines are spliced, which keeps the widgets of the
// lines that stay; beyond that the rows are redrawn where they are. listed_ must take the new ids
// afterwards, or the next comparison would start from a state the list no longer has.
void NoteBrowserView::syncRows() {
  std::vector<BrowserItemId> ids = browserItemIds(model_->items());
  const std::vector<BrowserListSplice> splices = browserListSplices(listed_, ids);
  // Removing rows may take the focused row out of the list while the window still names it its
  // focus (no focus-out reaches the list): the list takes the focus again, on a row left.
  const bool listHadFocus = focusIsInList();
  if (changedLineCount(splices) <= rowsFollowLimit) {
    spliceRows(splices);
  } else {
    redrawRowsInPlace();
  }
  listed_ = std::move(ids);
  listCurrent_ = true;
  if (listHadFocus && !focusIsInList()) list_.grab_focus();
}

// The edits are applied one after another, so each position counts in the list as the edits before
// it left it, and their order must be kept. An edit with position 3, removed 1 and added 2
// replaces entry 3 by two empty entries, and the list grows by one.
void NoteBrowserView::spliceRows(const std::vector<BrowserListSplice>& splices) {
  // The list keeps the row widget of every line that stays (and the rows on screen where they
  // are); only the lines put in are bound, once all are in place.
  splicing_ = true;
  for (const BrowserListSplice& splice : splices) {
    positions_->splice(static_cast<guint>(splice.position), static_cast<guint>(splice.removed),
                       std::vector<Glib::ustring>(static_cast<size_t>(splice.added)));
  }
  splicing_ = false;
  for (auto& [item, row] : bound_) {
    if (row.position == GTK_INVALID_LIST_POSITION) continue;
    // Rows behind an edit have moved without being bound again: with item 2 removed, the row that
    // was at 7 is now at 6. Drawing with the old number would show the neighbour's note.
    row.position = item->get_position();
    // A row a rebuild left to draw on an idle turn is drawn then, with the state of that moment.
    if (!row.isDrawPending && std::find(undrawn_.begin(), undrawn_.end(), item) != undrawn_.end()) {
      continue;
    }
    // A row bound during the splices had its drawing put off to this loop, so it is drawn now even
    // if undrawn_ still names it.
    row.isDrawPending = false;
    // Kept rows are drawn again where their note, its snippet or its place as the last row
    // changed; the row widget itself only when what it shows differs.
    showBoundItem(*item, row);
  }
}

void NoteBrowserView::redrawRowsInPlace() {
  // The list's entries are positions into the model's items: the rows on screen keep their
  // widgets and are drawn again with the items now at their place; only the tail grows or
  // shrinks, so a search over thousands of notes rebuilds no rows.
  const auto count = static_cast<guint>(model_->items().size());
  const guint listed = positions_->get_n_items();
  // Going from 5000 entries to 40 removes 4960 from position 40 on; going back adds 4960 at the
  // end. The entries in front keep their rows in both cases, and with equal counts the list is not
  // touched at all.
  if (count > listed) {
    positions_->splice(listed, 0, std::vector<Glib::ustring>(count - listed));
  } else if (count < listed) {
    positions_->splice(count, listed - count, {});
  }
  // The list keeps many more rows bound than it shows: the rows on screen are drawn now, the
  // others a few at a time on idle turns, between which keys and frames go first.
  pendingDraws_.disconnect();
  // Whatever was still waiting is forgotten without loss, because the loop below looks at the
  // bound rows afresh and either draws a row or queues it.
  undrawn_.clear();
  for (auto& [item, row] : bound_) {
    if (row.position == GTK_INVALID_LIST_POSITION) continue;
    row.position = item->get_position();
    row.isDrawPending = false;
    if (isOnScreen(row)) {
      showBoundItem(*item, row);
    } else {
      undrawn_.push_back(item);
    }
  }
  if (!undrawn_.empty()) {
    // The source repeats for as long as drawSomeUndrawn returns true and ends by itself when the
    // queue is empty.
    pendingDraws_ = Glib::signal_idle().connect([this] { return drawSomeUndrawn(); },
                                                Glib::PRIORITY_DEFAULT_IDLE);
  }
}

// Looks for the note among the bound rows, since a note that has scrolled far away has no widgets.
// While the list is behind the model there is no answer: the old positions would point at the
// wrong items.
std::optional<int64_t> NoteBrowserView::rowGeneration(const kf::Text& vaultPath) const {
  if (!listCurrent_) return std::nullopt;
  const std::vector<BrowserItem>& items = model_->items();
  for (const auto& [item, row] : bound_) {
    if (row.position >= items.size()) continue;
    const BrowserItem& entry = items[row.position];
    if (entry.kind == BrowserItem::Kind::note && entry.key == vaultPath) return row.generation;
  }
  return std::nullopt;
}

// Measures the row against the scroller's visible area, with edges counted in. In a scroller 600
// high, a row of height 40 at y = -40 ends at 0 and counts as shown; one that starts at 601 does
// not.
bool NoteBrowserView::isOnScreen(BoundRow& row) {
  graphene_rect_t bounds;
  // A row not laid out yet may land anywhere: it counts as shown.
  if (!gtk_widget_compute_bounds(GTK_WIDGET(row.slot->gobj()), GTK_WIDGET(scroller_.gobj()),
                                 &bounds)) {
    return true;
  }
  return bounds.origin.y + bounds.size.height >= 0 && bounds.origin.y <= scroller_.get_height();
}

// Body of the idle source that redrawRowsInPlace starts; the return value tells it whether to come
// back. With 30 rows waiting, the turns take 12, 12 and 6, and the third returns false. Skipped
// rows count towards the 12 as well. The pointer is just compared until bound_ confirms it,
// because a torn-down item may no longer exist.
bool NoteBrowserView::drawSomeUndrawn() {
  constexpr size_t rowsPerTurn = 12;
  for (size_t drawn = 0; drawn < rowsPerTurn && !undrawn_.empty(); ++drawn) {
    Gtk::ListItem* item = undrawn_.back();
    undrawn_.pop_back();
    // A row torn down or unbound since is skipped; one bound again was drawn by its binding.
    const auto found = bound_.find(item);
    if (found == bound_.end() || found->second.position == GTK_INVALID_LIST_POSITION) continue;
    showBoundItem(*item, found->second);
  }
  return !undrawn_.empty();
}

// True when the window's focus is the list or anything inside it, such as a row's button or the
// rename field. A list that is not in a window yet has no focus and gives false.
bool NoteBrowserView::focusIsInList() {
  auto* window = dynamic_cast<Gtk::Window*>(list_.get_root());
  const Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
  return focus != nullptr && (focus == &list_ || focus->is_ancestor(list_));
}

void NoteBrowserView::refreshHeader() {
  count_.set_text(model_->countText());
  const auto& empty = model_->emptyState();
  empty_.set_visible(empty.has_value());
  if (empty) {
    emptyTitle_.set_text(empty->title);
    emptyDetail_.set_text(empty->detail);
  }
}

// Called by the list whenever it gives a row an item. The position is recorded even if the drawing
// is put off, because the loops that catch up skip rows with the invalid position and would leave
// this one blank.
void NoteBrowserView::bindRow(const Glib::RefPtr<Gtk::ListItem>& item) {
  const auto found = bound_.find(item.get());
  if (found == bound_.end()) return;
  found->second.position = item->get_position();
  // Mid-splice the positions are not the items' yet; behind the model the next sync draws it.
  if (splicing_ || !listCurrent_) {
    found->second.isDrawPending = true;
    return;
  }
  showBoundItem(*item.get(), found->second);
}

// Shared by binding, splicing and idle drawing, so a row ends up in the same state whichever way
// it came. row.position must be up to date before the call. A position past the model's end counts
// as no note, and drawRow then leaves the widgets as they are.
void NoteBrowserView::showBoundItem(Gtk::ListItem& item, BoundRow& row) {
  // Headers are not stops of the keyboard focus.
  const bool isNote = row.position < model_->items().size() &&
                      model_->items()[row.position].kind == BrowserItem::Kind::note;
  item.set_activatable(isNote);
  item.set_selectable(isNote);
  drawRow(row, row.position);
  reorder_->rowBound(*row.reorderable, row.position);
}

// Marks the row as showing nothing, which makes the other methods pass it by. Its widgets and its
// record of the shown content stay, so a row bound again to the same content need not be rendered
// again.
void NoteBrowserView::unbindRow(const Glib::RefPtr<Gtk::ListItem>& item) {
  const auto found = bound_.find(item.get());
  if (found != bound_.end()) found->second.position = GTK_INVALID_LIST_POSITION;
}

// Brings the slot to the item's present state. The highlight, cursor and action bar are set at
// each call, while the note row itself is rendered again only if its content changed or it is
// being renamed. Moving the highlight therefore costs little for the rows that merely stay on
// screen.
void NoteBrowserView::drawRow(BoundRow& row, guint position) {
  if (position >= model_->items().size()) return;
  // Room after the last row, scrolled with the list; a rebuild redraws the row that was last.
  row.slot->set_margin_bottom(position + 1 == model_->items().size() ? listTailSpace : 0);
  const BrowserItem& item = model_->items()[position];
  const bool isHeader = item.kind == BrowserItem::Kind::sectionHeader;
  row.header->set_visible(isHeader);
  row.row->set_visible(!isHeader);
  if (isHeader) {
    // The note row is hidden now. Forgetting its content has it filled again when this slot next
    // shows a note.
    row.shown.reset();
    row.header->set_text(kf::toUtf8(item.key));
    row.slot->remove_css_class("kestrow-row-highlighted");
    gtk_widget_set_cursor_from_name(GTK_WIDGET(row.slot->gobj()), nullptr);
    row.actionBar->set_visible(false);
    return;
  }
  const BrowserNoteRow note = model_->row(item.note);
  if (note.rowBackground().hasHighlightFill) {
    row.slot->add_css_class("kestrow-row-highlighted");
  } else {
    row.slot->remove_css_class("kestrow-row-highlighted");
  }
  // The highlight is the list's cursor: a screen reader follows it as the selected row.
  gtk_accessible_update_state(GTK_ACCESSIBLE(row.row->gobj()), GTK_ACCESSIBLE_STATE_SELECTED,
                              note.isHighlighted() ? TRUE : FALSE, -1);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(row.slot->gobj()), cursorName(note.rowCursor()));
  std::optional<InlineRenameBinding> rename;
  // The field's callbacks write to the model, which stays the one place that holds the text and
  // the focus flag. The present text is handed in with them, so a redraw in the middle of a rename
  // keeps what was typed.
  if (note.state.isRenaming) {
    rename = InlineRenameBinding{
        .text = model_->renameText.get(),
        .textChanged = [this](const kf::Text& text) { model_->renameText.set(text); },
        .onCommit = [this] { model_->commitRename(); },
        .onCancel = [this] { model_->cancelRename(); },
        .focusChanged = [this](bool focused) { model_->isRenameFieldFocused.set(focused); },
    };
  }
  NoteRowContent content = note.content(model_->viewModel());
  // A row being renamed is shown again at each drawing, whatever its content. An empty row.shown
  // differs from any content, so a row that was reset or is new passes the test too.
  if (rename || row.shown != content) {
    ++rowShows_;
    row.row->show(content, theme_, std::move(rename));
    // During a rename nothing is recorded. The first drawing after it then differs by force and
    // puts the plain row back in place of the field, even if the name did not change. The content
    // is moved only after show has read it.
    row.shown = note.state.isRenaming ? std::nullopt : std::optional(std::move(content));
  }
  drawActionBar(row, note);
}

// Button n stands for entry n of the bar, and the click handler from setup relies on that same
// pairing. Buttons beyond the bar's end are hidden with their old label, which is written anew
// before they are seen again. The destructive class must be taken off as well as put on, since a
// button serves changing commands.
void NoteBrowserView::drawActionBar(BoundRow& row, const BrowserNoteRow& note) {
  const std::vector<BrowserRowButton> bar = note.actionBar();
  row.actionBar->set_visible(!bar.empty());
  row.actionBar->set_sensitive(note.isActionBarSensitive());
  for (size_t index = 0; index < row.actions.size(); ++index) {
    Gtk::Button& button = *row.actions[index];
    button.set_visible(index < bar.size());
    if (index >= bar.size()) continue;
    button.set_label(bar[index].label);
    if (bar[index].isDestructive) {
      button.add_css_class("kestrow-destructive");
    } else {
      button.remove_css_class("kestrow-destructive");
    }
  }
}

// Reaches the field through the row that is bound to the renamed note at the moment. If there is
// no rename, or the note has no bound row, nothing happens.
void NoteBrowserView::focusRenameField() {
  const std::optional<kf::Text> renaming = model_->renamingVaultPath.get();
  if (!renaming) return;
  for (auto& [listItem, bound] : bound_) {
    if (bound.position == GTK_INVALID_LIST_POSITION || bound.position >= model_->items().size() ||
        model_->items()[bound.position].key != *renaming) {
      continue;
    }
    Gtk::Entry& field = bound.row->renameField();
    field.grab_focus();
    // A turn later, once the field has the focus, its whole text is selected.
    pendingSelect_.disconnect();
    pendingSelect_ = Glib::signal_idle().connect(sigc::track_obj(
        [&field] {
          field.select_region(0, -1);
          return false;
        },
        field));
    return;
  }
}

// Walks from the widget under the pointer up to the list. It notes any button or editable on the
// way, then takes the first ancestor that is a bound slot. Empty space, a section header or a
// position past the items gives no hit. A click on a row's button still names the row, with
// onButton set, so that it is highlighted but not remembered for a double click.
std::optional<NoteBrowserView::RowHit> NoteBrowserView::rowAt(double x, double y) {
  Gtk::Widget* picked = list_.pick(x, y, Gtk::PickFlags::DEFAULT);
  bool onButton = false;
  for (Gtk::Widget* widget = picked; widget != nullptr && widget != &list_;
       widget = widget->get_parent()) {
    // The row's buttons and its rename field take their own clicks.
    if (dynamic_cast<Gtk::Button*>(widget) != nullptr || GTK_IS_EDITABLE(widget->gobj())) {
      onButton = true;
    }
    for (const auto& [item, bound] : bound_) {
      if (bound.slot != widget) continue;
      if (bound.position >= model_->items().size()) return std::nullopt;
      const BrowserItem& entry = model_->items()[bound.position];
      if (entry.kind != BrowserItem::Kind::note) return std::nullopt;
      return RowHit{.vaultPath = entry.key, .onButton = onButton};
    }
  }
  return std::nullopt;
}

// The actions are put in a group called "row", so "rename" here is "row.rename" in the menu; the
// names in showRowMenu must match these. Commands without a slot pass 0. The popover is parented
// to the view and not to a row, so recycling rows does not take it along.
void NoteBrowserView::makeRowMenu() {
  rowActions_ = Gio::SimpleActionGroup::create();
  const auto add = [this](const char* name, BrowserRowCommand command) {
    rowActions_->add_action(name, [this, command] { runMenuCommand(command, 0); });
  };
  add("toggle-pin", BrowserRowCommand::togglePin);
  add("rename", BrowserRowCommand::rename);
  add("copy", BrowserRowCommand::copy);
  add("save-copy", BrowserRowCommand::saveCopy);
  add("open-reference", BrowserRowCommand::openReference);
  add("delete", BrowserRowCommand::deleteNote);
  add("move-up", BrowserRowCommand::moveUp);
  add("move-down", BrowserRowCommand::moveDown);
  rowActions_->add_action_with_parameter(
      "pin-to-slot", Glib::Variant<gint64>::variant_type(),
      [this](const Glib::VariantBase& parameter) {
        runMenuCommand(BrowserRowCommand::pinToSlot,
                       Glib::VariantBase::cast_dynamic<Glib::Variant<gint64>>(parameter).get());
      });
  insert_action_group("row", rowActions_);
  rowMenu_.set_parent(*this);
  rowMenu_.set_has_arrow(false);
  rowMenu_.set_halign(Gtk::Align::START);
}

// Builds the menu anew for the note's present state and opens it at a rectangle given in the
// slot's coordinates. A path that is no longer among the items opens nothing. With keyboardFocus
// set, the menu opens as one asked for by key.
void NoteBrowserView::showRowMenu(Gtk::Widget& slot, const kf::Text& vaultPath,
                                  const Gdk::Rectangle& at, Gtk::Widget* keyboardFocus) {
  // The pointer leads into the model's items, so it holds just until they change. It is used for
  // building the menu and not kept beyond that.
  const auto* listed = [&]() -> const editor::Note* {
    for (const BrowserItem& item : model_->items()) {
      if (item.kind == BrowserItem::Kind::note && item.key == vaultPath) return &item.note;
    }
    return nullptr;
  }();
  if (listed == nullptr) return;
  const auto actionOf = [](BrowserRowCommand command) -> std::string {
    switch (command) {
      case BrowserRowCommand::togglePin:
        return "row.toggle-pin";
      case BrowserRowCommand::pinToSlot:
        return "row.pin-to-slot";
      case BrowserRowCommand::rename:
        return "row.rename";
      case BrowserRowCommand::copy:
        return "row.copy";
      case BrowserRowCommand::saveCopy:
        return "row.save-copy";
      case BrowserRowCommand::openReference:
        return "row.open-reference";
      case BrowserRowCommand::deleteNote:
        return "row.delete";
      case BrowserRowCommand::moveUp:
        return "row.move-up";
      case BrowserRowCommand::moveDown:
        return "row.move-down";
    }
    return {};
  };
  auto menu = Gio::Menu::create();
  auto section = Gio::Menu::create();
  for (const BrowserMenuItem& entry : model_->row(*listed).contextMenuItems()) {
    // A divider closes the section filled so far and starts another: A, B, divider, C gives the
    // sections A, B and C alone. The last one has no divider behind it, so it is appended after
    // the loop.
    if (entry.kind == BrowserMenuItem::Kind::divider) {
      menu->append_section(section);
      section = Gio::Menu::create();
      continue;
    }
    if (entry.kind == BrowserMenuItem::Kind::submenu) {
      auto slots = Gio::Menu::create();
      for (const BrowserMenuItem& child : entry.children) {
        // The slot travels as the action's target. Its type must be the 64-bit integer that
        // "pin-to-slot" was registered with, or the toolkit treats the entry as unavailable.
        auto slotItem = Gio::MenuItem::create(child.title, "");
        slotItem->set_action_and_target(actionOf(child.command),
                                        Glib::Variant<gint64>::create(child.slot));
        slots->append_item(slotItem);
      }
      section->append_submenu(entry.title, slots);
      continue;
    }
    section->append(entry.title, actionOf(entry.command));
  }
  menu->append_section(section);
  // The menu's actions do not say which note they mean, so the path is stored before the menu
  // opens, for runMenuCommand to pick up.
  menuVaultPath_ = vaultPath;
  rowMenu_.set_menu_model(menu);
  double viewX = at.get_x();
  double viewY = at.get_y();
  // Fails when slot and view share no common ancestor, for instance when the row has been taken
  // out of the list; there is no place to point at then, and no menu opens.
  if (!slot.translate_coordinates(*this, at.get_x(), at.get_y(), viewX, viewY)) return;
  rowMenu_.set_pointing_to(Gdk::Rectangle(static_cast<int>(viewX), static_cast<int>(viewY),
                                          at.get_width(), at.get_height()));
  if (keyboardFocus != nullptr) {
    commands::ui::popUpFromKeyboard(GTK_POPOVER(rowMenu_.gobj()), keyboardFocus->gobj());
  } else {
    rowMenu_.popup();
  }
}

// Opens the menu for the row that holds the keyboard focus or, when the focus is on no note's row,
// for the highlighted one. The result says whether a menu was asked for, and keyPressed passes it
// on, so false leaves the key to others.
bool NoteBrowserView::showFocusedRowMenu() {
  if (!focusIsInList()) return false;
  // The cast to a reference cannot fail here: focusIsInList has just found the list's root to be a
  // window with a focus inside the list.
  Gtk::Widget* focus = dynamic_cast<Gtk::Window&>(*list_.get_root()).get_focus();
  // A text field (the inline rename) opens its own menu.
  for (const Gtk::Widget* widget = focus; widget != nullptr && widget != &list_;
       widget = widget->get_parent()) {
    if (GTK_IS_EDITABLE(widget->gobj())) return false;
  }
  const BoundRow* target = nullptr;
  const BoundRow* highlighted = nullptr;
  const std::optional<kf::Text> highlight = model_->highlighted();
  for (const auto& [item, bound] : bound_) {
    if (bound.position >= model_->items().size()) continue;
    const BrowserItem& entry = model_->items()[bound.position];
    if (entry.kind != BrowserItem::Kind::note) continue;
    // The focus is on the list's item holding the slot, or on a control inside it.
    Gtk::Widget* holder = bound.slot->get_parent();
    if (holder != nullptr && (focus == holder || focus->is_ancestor(*holder))) target = &bound;
    if (highlight == entry.key) highlighted = &bound;
  }
  if (target == nullptr) target = highlighted;
  // Bound rows may lie outside the part the list has mapped, and an unmapped slot is no place to
  // open a popover at.
  if (target == nullptr || !target->slot->get_mapped()) return false;
  Gtk::Widget& slot = *target->slot;
  showRowMenu(slot, model_->items()[target->position].key,
              Gdk::Rectangle(0, 0, slot.get_width(), slot.get_height()), focus);
  return true;
}

// Both the path and the slot are copied into the waiting call, so opening the menu for another
// note before the idle turn does not redirect the command.
void NoteBrowserView::runMenuCommand(BrowserRowCommand command, int64_t slot) {
  if (!menuVaultPath_) return;
  const kf::Text path = *menuVaultPath_;
  // The menu closes first; the command may move the focus (rename) or rebuild the list.
  Glib::signal_idle().connect_once(sigc::track_obj(
      [this, path, command, slot] { model_->runRowCommand(path, command, slot); }, *this));
}

// For changes of state that leave the items alone, such as the highlight or a rename: positions
// are trusted as they are, and the list's entries stay untouched.
void NoteBrowserView::redrawBoundRows() {
  // Behind the model the rows are drawn when they catch up.
  if (!listCurrent_) return;
  for (auto& [item, row] : bound_) {
    // A row still waiting for its drawing gets the state of that moment.
    if (row.position == GTK_INVALID_LIST_POSITION ||
        std::find(undrawn_.begin(), undrawn_.end(), item) != undrawn_.end()) {
      continue;
    }
    drawRow(row, row.position);
  }
}

// A position in the model equals one in the list only while the two are in sync, hence the test
// for listCurrent_. The action expects an unsigned position, which is what "u" declares. A
// highlighted note that is not among the items scrolls nothing.
void NoteBrowserView::scrollToHighlight() {
  const std::optional<kf::Text> highlighted = model_->highlighted();
  if (!highlighted || !listCurrent_) return;
  const auto& items = model_->items();
  for (guint position = 0; position < items.size(); ++position) {
    if (items[position].kind == BrowserItem::Kind::note && items[position].key == *highlighted) {
      gtk_widget_activate_action(GTK_WIDGET(list_.gobj()), "list.scroll-to-item", "u", position);
      return;
    }
  }
}

// The context menu key is taken out first and does not reach the model, even when no menu could be
// opened; the other keys are the model's to accept or refuse.
bool NoteBrowserView::keyPressed(unsigned keyval, Gdk::ModifierType state) {
  if (commands::ui::isContextMenuKey(keyval, static_cast<GdkModifierType>(state))) {
    return showFocusedRowMenu();
  }
  return model_->handleKeyDown(
      BrowserKeyEvent{.keyval = keyval, .modifiers = modifiersOf(state), .inMainWindow = true});
}

// Paired with the view being mapped: installed when it appears and removed when it goes, so a
// browser that is built but hidden takes no keys.
void NoteBrowserView::installKeys() {
  keys_.install(*this, [this](unsigned keyval, Gdk::ModifierType state) {
    return keyPressed(keyval, state);
  });
}

void NoteBrowserView::removeKeys() { keys_.remove(); }

// Builds the bar once, as an overlay at the bottom of the list; syncSearchBar decides when it is
// seen. The entry and the model feed each other, text and focus alike, so the handlers here and
// the sync have to keep changes from going round in circles.
void NoteBrowserView::buildSearchBar() {
  // The search entry is no Entry of the toolkit: its placeholder is a property of its own.
  g_object_set(G_OBJECT(searchEntry_.gobj()), "placeholder-text", "Search\u2026", nullptr);
  searchEntry_.set_hexpand(true);
  searchEntry_.add_css_class("kestrow-search-field");
  gtk_widget_set_cursor_from_name(GTK_WIDGET(searchEntry_.gobj()), "text");
  gtk_accessible_update_property(GTK_ACCESSIBLE(searchEntry_.gobj()),
                                 GTK_ACCESSIBLE_PROPERTY_LABEL, "Search", -1);
  saveButton_.set_icon_name(browserIconName("bookmark"));
  saveButton_.set_has_frame(false);
  saveButton_.add_css_class("kestrow-save-search");
  saveButton_.set_tooltip_text("Save as smart folder\u2026");
  gtk_widget_set_cursor_from_name(GTK_WIDGET(saveButton_.gobj()), "pointer");
  gtk_accessible_update_property(GTK_ACCESSIBLE(saveButton_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Save as smart folder", -1);
  saveButton_.signal_clicked().connect([this] { model_->beginSaveSmartFolder(); });
  searchRow_.set_valign(Gtk::Align::CENTER);
  searchRow_.append(searchEntry_);
  searchRow_.append(saveButton_);
  searchRow_.add_css_class("osd");
  searchRow_.add_css_class("toolbar");
  searchRevealer_.set_child(searchRow_);
  searchRevealer_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
  searchRevealer_.set_transition_duration(150);
  searchRevealer_.set_valign(Gtk::Align::END);
  searchRevealer_.set_margin_start(12);
  searchRevealer_.set_margin_end(12);
  searchRevealer_.set_margin_bottom(8);
  // A closed search bar leaves the widget tree's visible part once faded out, as the toolbar
  // does: assistive tools never list a search field that is not on screen.
  searchRevealer_.property_child_revealed().signal_changed().connect([this] {
    // This notification also comes when the bar has faded in. Testing both the present state and
    // the goal hides it only at the end of a closing fade, not when a search was started again in
    // between.
    if (!searchRevealer_.get_child_revealed() && !searchRevealer_.get_reveal_child()) {
      searchRevealer_.set_visible(false);
    }
  });
  stack_.add_overlay(searchRevealer_);

  searchEntry_.signal_changed().connect([this] {
    // Text put in by syncSearchBar raises this signal as well. Without the flag, an intermediate
    // text would be sent back to the model as if it had been typed.
    if (syncingQuery_) return;
    model_->viewModel().setSearchQuery(kf::toUtf16(searchEntry_.get_text().raw()));
  });
  searchEntry_.signal_activate().connect([this] { model_->submitSearch(); });
  auto keys = Gtk::EventControllerKey::create();
  // In the capture phase the arrows reach the model before the entry can use them for its own
  // cursor.
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) {
        const auto modifiers = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK |
                               Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK;
        // With one of these modifiers held the key stays with the entry: Shift+Up returns false
        // here, plain Up goes to the model. Lock keys are not in the mask and make no difference.
        if ((state & modifiers) != Gdk::ModifierType{}) return false;
        if (keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down) {
          return model_->searchFieldArrow(true);
        }
        if (keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up) return model_->searchFieldArrow(false);
        return false;
      },
      false);
  searchEntry_.add_controller(keys);
  auto focus = Gtk::EventControllerFocus::create();
  focus->signal_enter().connect([this] { model_->isSearchFieldFocused.set(true); });
  focus->signal_leave().connect([this] { model_->isSearchFieldFocused.set(false); });
  searchEntry_.add_controller(focus);
}

// Follows the model's search state. The revealer has to be visible before it is told to reveal, or
// there would be no fade to see, and it stops taking clicks as soon as the search ends, while it
// is still fading out.
void NoteBrowserView::syncSearchBar() {
  NoteListViewModel& list = model_->viewModel();
  const bool searching = list.isSearching.get();
  if (searching) searchRevealer_.set_visible(true);
  searchRevealer_.set_reveal_child(searching);
  searchRevealer_.set_can_target(searching);
  // One that never faded in (or is not on screen) goes at once.
  if (!searching && !searchRevealer_.get_child_revealed()) searchRevealer_.set_visible(false);
  const std::string query = kf::toUtf8(list.searchQuery.get());
  // When the user types, the model's change comes back here with the same text and is skipped.
  // Setting it again would throw the cursor to the end in the middle of a word; for a query that
  // comes from elsewhere, the end is the right place.
  if (searchEntry_.get_text().raw() != query) {
    syncingQuery_ = true;
    searchEntry_.set_text(query);
    searchEntry_.set_position(-1);
    syncingQuery_ = false;
  }
  saveButton_.set_visible(model_->showsSaveButton());
}

// Makes the buttons once, from the layout for a hidden rendered pane. refreshToolbar later pairs
// them by index with the layout for either state, so both layouts must list the same buttons in
// the same order. entry.group picks one of three boxes and must be 0, 1 or 2.
void NoteBrowserView::buildToolbar() {
  auto* bar = Gtk::make_managed<Gtk::CenterBox>();
  bar->add_css_class("toolbar");
  bar->add_css_class("osd");
  bar->add_css_class("kestrow-browser-toolbar");
  bar->set_margin_start(12);
  bar->set_margin_end(12);
  bar->set_margin_bottom(8);
  Gtk::Box* groups[3];
  for (auto& group : groups) group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  for (const BrowserToolbarButton& entry : browserToolbarButtons(false)) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(browserIconName(entry.symbol));
    button->set_has_frame(false);
    button->set_size_request(28, 24);
    gtk_widget_set_cursor_from_name(GTK_WIDGET(button->gobj()), "pointer");
    // Copied because entry refers into a temporary list that is gone once the loop ends, long
    // before a click.
    const BrowserToolbarAction action = entry.action;
    button->signal_clicked().connect([this, action] {
      switch (action) {
        case BrowserToolbarAction::showSettings:
          if (toolbarActions_.onShowSettings) toolbarActions_.onShowSettings();
          break;
        case BrowserToolbarAction::closeBrowser:
          if (toolbarActions_.onCancel) toolbarActions_.onCancel();
          break;
        case BrowserToolbarAction::toggleSearch:
          model_->toggleSearch();
          break;
        case BrowserToolbarAction::newNote:
          model_->beginNewNote();
          break;
        case BrowserToolbarAction::openFile:
          if (toolbarActions_.onOpenFile) toolbarActions_.onOpenFile();
          break;
        case BrowserToolbarAction::toggleRenderedPane:
          if (toolbarActions_.onToggleRenderedPane) toolbarActions_.onToggleRenderedPane();
          // The button's text and active look depend on whether the pane is shown, which the call
          // above may just have changed.
          refreshToolbar();
          break;
      }
    });
    groups[entry.group]->append(*button);
    toolbarButtons_.push_back(button);
  }
  bar->set_start_widget(*groups[0]);
  bar->set_center_widget(*groups[1]);
  bar->set_end_widget(*groups[2]);
  toolbarRevealer_.set_child(*bar);
  toolbarRevealer_.set_valign(Gtk::Align::END);
  // Once faded out the toolbar leaves the widget tree's visible part, for assistive tools too.
  toolbarRevealer_.property_child_revealed().signal_changed().connect([this] {
    if (!toolbarRevealer_.get_child_revealed() && !toolbarRevealer_.get_reveal_child()) {
      toolbarRevealer_.set_visible(false);
    }
  });
  stack_.add_overlay(toolbarRevealer_);
  // The search bar takes the bottom edge while a search runs: the toolbar is not drawn then.
  hoverToolbar_ = std::make_unique<commands::ui::BottomHoverToolbar>(
      GTK_WIDGET(stack_.gobj()), GTK_REVEALER(toolbarRevealer_.gobj()),
      toolbarActions_.initialToolbarVisible);
  hoverToolbar_->modifier().setSuppressed(model_->viewModel().isSearching.get());
  toolbarDrawn_ = hoverToolbar_->modifier().drawnChanged.connect(
      [this](commands::BottomHoverToolbarModifier::Fade) { toolbarDrawnChanged(); });
  // The signal was connected after the starting state had been set, so that state is applied once
  // by hand.
  toolbarDrawnChanged();
}

// Brings the texts, active looks and sensitivity in line with the present state without making new
// buttons. A window that gives no showRenderedPane callback is treated as having the pane closed.
// The loop stops at the shorter of the two lists.
void NoteBrowserView::refreshToolbar() {
  const bool showRendered =
      toolbarActions_.showRenderedPane && toolbarActions_.showRenderedPane();
  const std::vector<BrowserToolbarButton> layout = browserToolbarButtons(showRendered);
  for (size_t index = 0; index < layout.size() && index < toolbarButtons_.size(); ++index) {
    Gtk::Button& button = *toolbarButtons_[index];
    const BrowserToolbarButton& entry = layout[index];
    button.set_tooltip_text(entry.text);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   entry.text.c_str(), -1);
    // The active look: full strength and the toolkit's pressed state, read by assistive tools.
    button.set_opacity(entry.isActive ? 1.0 : 0.55);
    gtk_accessible_update_state(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_STATE_PRESSED,
                                entry.isActive ? GTK_ACCESSIBLE_TRISTATE_TRUE
                                              : GTK_ACCESSIBLE_TRISTATE_FALSE,
                                -1);
    if (entry.isActive) {
      button.add_css_class("kestrow-toolbar-active");
    } else {
      button.remove_css_class("kestrow-toolbar-active");
    }
    const auto offered = [&]() -> bool {
      switch (entry.action) {
        case BrowserToolbarAction::showSettings:
          return bool(toolbarActions_.onShowSettings);
        case BrowserToolbarAction::closeBrowser:
          return bool(toolbarActions_.onCancel);
        case BrowserToolbarAction::openFile:
          return bool(toolbarActions_.onOpenFile);
        case BrowserToolbarAction::toggleRenderedPane:
          return bool(toolbarActions_.onToggleRenderedPane);
        case BrowserToolbarAction::toggleSearch:
        case BrowserToolbarAction::newNote:
          return true;
      }
      return true;
    }();
    // A command the window does not offer yet keeps its place but takes no clicks.
    button.set_sensitive(offered);
  }
}

void NoteBrowserView::toolbarDrawnChanged() {
  // Runs after the hover toolbar has set the revealer: a toolbar coming in is made visible to
  // fade in, with its texts and looks redrawn first; a hidden one takes no clicks.
  const bool shown = hoverToolbar_->isShown();
  if (shown) refreshToolbar();
  // A toolbar still fading out stays until its fade ends (the revealer's notification).
  if (shown || !toolbarRevealer_.get_child_revealed()) toolbarRevealer_.set_visible(shown);
  toolbarRevealer_.set_can_target(shown);
}

// Reads the buttons from the box in display order instead of keeping a second list. The pointers
// hold until the next rebuildChips, which removes the widgets.
std::vector<Gtk::Button*> NoteBrowserView::smartFolderChips() const {
  std::vector<Gtk::Button*> chips;
  for (Gtk::Widget* child = const_cast<Gtk::Box&>(chipBox_).get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    if (auto* button = dynamic_cast<Gtk::Button*>(child)) chips.push_back(button);
  }
  return chips;
}

// Replaces the whole row of chips instead of comparing old and new. The chips are managed widgets,
// so taking one out of the box lets go of it, which is why a chip's own click must not lead here
// directly.
void NoteBrowserView::rebuildChips() {
  while (Gtk::Widget* child = chipBox_.get_first_child()) chipBox_.remove(*child);
  const std::vector<SmartFolderChip> chips = model_->smartFolderChips();
  chipScroller_.set_visible(!chips.empty());
  for (const SmartFolderChip& chip : chips) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_has_frame(false);
    button->add_css_class("kestrow-chip");
    if (chip.isActive) button->add_css_class("kestrow-chip-active");
    gtk_widget_set_cursor_from_name(GTK_WIDGET(button->gobj()), "pointer");
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    label->set_valign(Gtk::Align::CENTER);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    const std::string symbol = kf::toUtf8(chip.icon);
    icon->set_from_icon_name(browserIconName(symbol));
    icon->set_tooltip_text(symbol);
    auto* name = Gtk::make_managed<Gtk::Label>(kf::toUtf8(chip.name));
    name->add_css_class("caption");
    name->set_single_line_mode(true);
    label->append(*icon);
    label->append(*name);
    button->set_child(*label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   kf::toUtf8(chip.name).c_str(), -1);
    // Copied for the handlers, since chip refers into a list that ends with this method.
    const kf::Uuid id = chip.id;
    // The chip list is rebuilt by the choice: it runs after this click's handling.
    button->signal_clicked().connect([this, id] {
      Glib::signal_idle().connect_once(
          sigc::track_obj([this, id] { model_->chooseSmartFolder(id); }, *this));
    });
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect(
        [this, button, id](int, double, double) { showChipMenu(*button, id); });
    button->add_controller(secondary);
    chipBox_.append(*button);
  }
}

void NoteBrowserView::makeChipMenu() {
  chipActions_ = Gio::SimpleActionGroup::create();
  // Common path of the three actions. It reads the folder at the click and hands the id over by
  // value, so a menu opened for another chip in the meantime does not change the target. If no
  // menu was ever opened there is no folder, and nothing runs.
  const auto later = [this](std::function<void(const kf::Uuid&)> job) {
    if (!menuFolderId_) return;
    const kf::Uuid id = *menuFolderId_;
    // The menu closes first; the job may open a window or rebuild the chips.
    Glib::signal_idle().connect_once(sigc::track_obj([job, id] { job(id); }, *this));
  };
  chipActions_->add_action("tasks", [this, later] {
    later([this](const kf::Uuid& id) { model_->showAggregation(id, markup::ItemType::task); });
  });
  chipActions_->add_action("highlights", [this, later] {
    later(
        [this](const kf::Uuid& id) { model_->showAggregation(id, markup::ItemType::highlight); });
  });
  chipActions_->add_action("delete", [this, later] {
    later([this](const kf::Uuid& id) { model_->deleteSmartFolder(id); });
  });
  insert_action_group("chip", chipActions_);
  chipMenu_.set_parent(*this);
  chipMenu_.set_has_arrow(false);
}

// Opens the menu under the chip's lower left corner, the point (0, height) in the chip's own
// coordinates. The folder is stored first, because the menu's actions do not carry it.
void NoteBrowserView::showChipMenu(Gtk::Widget& chip, const kf::Uuid& folderId) {
  auto menu = Gio::Menu::create();
  auto section = Gio::Menu::create();
  for (const SmartFolderMenuItem& entry : smartFolderMenuItems()) {
    if (entry.kind == SmartFolderMenuItem::Kind::divider) {
      menu->append_section(section);
      section = Gio::Menu::create();
      continue;
    }
    // The default stands for entries that collect nothing: an entry with the task type becomes
    // "chip.tasks", one with highlights "chip.highlights", and one without a type stays on
    // deletion. An entry for a further item type would need its own line here.
    std::string action = "chip.delete";
    if (entry.aggregate == markup::ItemType::task) action = "chip.tasks";
    if (entry.aggregate == markup::ItemType::highlight) action = "chip.highlights";
    section->append(entry.title, action);
  }
  menu->append_section(section);
  menuFolderId_ = folderId;
  chipMenu_.set_menu_model(menu);
  double x = 0;
  double y = 0;
  if (!chip.translate_coordinates(*this, 0, chip.get_height(), x, y)) return;
  chipMenu_.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
  chipMenu_.popup();
}

// Makes the dialog match the model's flag: set without a dialog opens one, cleared with a dialog
// closes it, and the other two cases return early, so a repeated signal does no harm to an open
// dialog or the text in it.
void NoteBrowserView::syncSaveAlert() {
  const bool shown = model_->isSavingSmartFolder.get();
  if (!shown) {
    if (!saveAlert_) return;
    // Destroyed at once rather than hidden (a hidden window made last is one the toolkit cannot
    // name to an accessibility question); the wrapper goes later, not from inside the dialog's
    // own handler.
    saveAlert_->destroy();
    // The slot must be copyable, which a unique_ptr is not, so ownership moves into a shared_ptr
    // that the idle source drops after running. Moving also leaves saveAlert_ null, and the next
    // request makes a new dialog. The call is not tied to this view, so the wrapper is released
    // even if the view goes first.
    Glib::signal_idle().connect_once(
        [alert = std::shared_ptr<Gtk::Dialog>(std::move(saveAlert_))] { (void)alert; });
    // The entry belonged to the dialog and went with it, so the pointer must not outlive this
    // step.
    saveNameEntry_ = nullptr;
    return;
  }
  if (saveAlert_) return;
  auto* root = dynamic_cast<Gtk::Window*>(get_root());
  saveAlert_ = std::make_unique<Gtk::Dialog>("Save Smart Folder", true);
  if (root != nullptr) saveAlert_->set_transient_for(*root);
  saveAlert_->set_resizable(false);
  // Closed, the alert is only hidden: this view owns it and lets it go.
  saveAlert_->set_hide_on_close(true);
  Gtk::Box* area = saveAlert_->get_content_area();
  area->set_spacing(8);
  area->set_margin_start(16);
  area->set_margin_end(16);
  area->set_margin_top(16);
  area->set_margin_bottom(8);
  auto* message =
      Gtk::make_managed<Gtk::Label>("Save the current search as a reusable smart folder.");
  message->set_wrap(true);
  message->set_xalign(0);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_placeholder_text("Name");
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Name", -1);
  entry->set_activates_default(true);
  // Filled before the handler is connected, so the starting name is not written back to the model.
  entry->set_text(kf::toUtf8(model_->savingSmartFolderName.get()));
  entry->signal_changed().connect([this, entry] {
    model_->savingSmartFolderName.set(kf::toUtf16(entry->get_text().raw()));
  });
  area->append(*message);
  area->append(*entry);
  saveNameEntry_ = entry;
  saveAlert_->add_button("Cancel", Gtk::ResponseType::CANCEL);
  saveAlert_->add_button("Save", Gtk::ResponseType::OK);
  saveAlert_->set_default_response(Gtk::ResponseType::OK);
  saveAlert_->signal_response().connect([this](int response) {
    // Whatever is not Save counts as cancelling, which includes closing the window by its title
    // bar or with Escape. The handler leaves the dialog alone: it goes when the model's flag is
    // cleared and syncSaveAlert runs.
    if (response == Gtk::ResponseType::OK) {
      model_->saveSmartFolder();
    } else {
      model_->cancelSaveSmartFolder();
    }
  });
  saveAlert_->present();
  entry->grab_focus();
}

// An open sheet is taken down before the model's item is looked at, so a change from one
// collection to another gives a new window instead of an update. Moving sheet_ out leaves it null,
// which is also the state to end in when there is no item; the focus then returns to the list.
void NoteBrowserView::syncSheet() {
  if (sheet_) {
    // As the save alert: destroyed at once, the wrapper released later.
    sheet_->destroy();
    Glib::signal_idle().connect_once(
        [sheet = std::shared_ptr<AggregationView>(std::move(sheet_))] { (void)sheet; });
  }
  const std::optional<AggregationSheetItem> item = model_->aggregationSheetItem();
  if (!item) {
    list_.grab_focus();
    return;
  }
  sheet_ = std::make_unique<AggregationView>(
      *item, theme_,
      [this](const kf::Text& vaultPath) {
        // Copied first: opening the note may lead the model to drop its collection, and syncSheet
        // then takes down the sheet that the reference may belong to.
        const kf::Text path = vaultPath;
        model_->openFromAggregation(path);
      },
      [this] { model_->dismissAggregation(); });
  if (auto* root = dynamic_cast<Gtk::Window*>(get_root())) sheet_->set_transient_for(*root);
  sheet_->present();
}

}  // namespace kestrow::notelist::browser::ui
