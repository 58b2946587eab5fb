#include "app/notelist/browser/ui/NoteBrowserView.h"

#include <giomm/menu.h>
#include <giomm/menuitem.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <sigc++/adaptors/track_obj.h>

#include "app/notelist/NoteListViewModel.h"
#include "app/notelist/browser/NoteBrowserModel.h"
#include "app/notelist/browser/ui/NoteRowView.h"
#include "app/notelist/browser/ui/PinnedRowsReorder.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::notelist::browser::ui {

namespace {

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

NoteBrowserView::NoteBrowserView(NoteBrowserModel& model, themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), model_(&model), theme_(std::move(theme)) {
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
  // The media browser is not part of this window yet: the button stays insensitive.
  mediaButton_.set_sensitive(false);
  header_.append(count_);
  header_.append(headerSpace_);
  header_.append(mediaButton_);
  append(header_);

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
  positions_ = Gtk::StringList::create({});
  auto factory = Gtk::SignalListItemFactory::create();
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
    Gtk::ListItem* key = item.get();
    std::vector<Gtk::Button*> actions;
    for (int index = 0; index < 4; ++index) {
      auto* button = Gtk::make_managed<Gtk::Button>();
      button->set_has_frame(false);
      button->add_css_class("kestrow-row-action");
      gtk_widget_set_cursor_from_name(GTK_WIDGET(button->gobj()), "pointer");
      button->signal_clicked().connect([this, key, index] {
        const auto found = bound_.find(key);
        if (found == bound_.end() || found->second.position >= model_->items().size()) return;
        const BrowserItem& entry = model_->items()[found->second.position];
        const std::vector<BrowserRowButton> bar = model_->row(entry.note).actionBar();
        if (static_cast<size_t>(index) >= bar.size()) return;
        // The list may be rebuilt by the command: it runs after this click's handling.
        const kf::Text path = entry.key;
        const BrowserRowCommand command = bar[static_cast<size_t>(index)].command;
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this, path, command] { model_->runRowCommand(path, command); }, *this));
      });
      actionBar->append(*button);
      actions.push_back(button);
    }
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this, key, slot](int, double x, double y) {
      const auto found = bound_.find(key);
      if (found == bound_.end() || found->second.position >= model_->items().size()) return;
      const BrowserItem& entry = model_->items()[found->second.position];
      if (entry.kind != BrowserItem::Kind::note) return;
      showRowMenu(*slot, entry.key, x, y);
    });
    slot->add_controller(secondary);
    item->set_child(*slot);
    reorder_->attach(*reorderable, [this, key]() -> std::optional<guint> {
      const auto found = bound_.find(key);
      if (found == bound_.end() || found->second.position == GTK_INVALID_LIST_POSITION) {
        return std::nullopt;
      }
      return found->second.position;
    });
    bound_[key] = BoundRow{.slot = slot,
                           .header = header,
                           .row = row,
                           .actionBar = actionBar,
                           .actions = actions,
                           .reorderable = reorderable};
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
  list_.set_model(Gtk::NoSelection::create(positions_));
  list_.add_css_class("kestrow-note-list");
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
  empty_.set_can_target(false);
  stack_.add_overlay(empty_);
  stack_.set_vexpand(true);
  append(stack_);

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
  signal_map().connect([this] {
    installKeys();
    model_->appeared();
    scrollToHighlight();
    list_.grab_focus();
  });
  signal_unmap().connect([this] { removeKeys(); });
  applyThemeCss();
  rebuild();
}

NoteBrowserView::~NoteBrowserView() {
  for (sigc::connection& connection : connections_) connection.disconnect();
  pendingSelect_.disconnect();
  rowMenu_.unparent();
  removeKeys();
  // The display the provider went to: the widget may already be gone from the toolkit's side.
  if (const auto display = Gdk::Display::get_default(); css_ && display) {
    Gtk::StyleContext::remove_provider_for_display(display, css_);
  }
}

void NoteBrowserView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  applyThemeCss();
  redrawBoundRows();
}

void NoteBrowserView::applyThemeCss() {
  const auto css = [](const themes::PlatformColor& color, double opacity) {
    const kf::Rgba drawn = themes::drawnColor(color, themes::SystemColors::shared());
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3f)",
                  static_cast<int>(drawn.red * 255 + 0.5),
                  static_cast<int>(drawn.green * 255 + 0.5),
                  static_cast<int>(drawn.blue * 255 + 0.5), drawn.alpha * opacity);
    return std::string(buffer);
  };
  if (!css_) {
    css_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(get_display(), css_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // The highlight is the browser's own cursor, not the list's selection.
  css_->load_from_data(
      ".kestrow-note-browser, .kestrow-note-browser .kestrow-note-list { background-color: " +
      css(theme_.editorBackground, 1) +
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
      css(theme_.secondary, 1) + "; }\n");
}

void NoteBrowserView::rebuild() {
  const auto count = static_cast<guint>(model_->items().size());
  std::vector<Glib::ustring> strings;
  strings.reserve(count);
  for (guint position = 0; position < count; ++position)
    strings.emplace_back(std::to_string(position));
  positions_->splice(0, positions_->get_n_items(), strings);
  redrawBoundRows();
  refreshHeader();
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

void NoteBrowserView::bindRow(const Glib::RefPtr<Gtk::ListItem>& item) {
  const auto found = bound_.find(item.get());
  if (found == bound_.end()) return;
  found->second.position = item->get_position();
  // Headers are not stops of the keyboard focus.
  const bool isNote = found->second.position < model_->items().size() &&
                      model_->items()[found->second.position].kind == BrowserItem::Kind::note;
  item->set_activatable(isNote);
  item->set_selectable(isNote);
  drawRow(found->second, found->second.position);
  reorder_->rowBound(*found->second.reorderable, found->second.position);
}

void NoteBrowserView::unbindRow(const Glib::RefPtr<Gtk::ListItem>& item) {
  const auto found = bound_.find(item.get());
  if (found != bound_.end()) found->second.position = GTK_INVALID_LIST_POSITION;
}

void NoteBrowserView::drawRow(BoundRow& row, guint position) {
  if (position >= model_->items().size()) return;
  const BrowserItem& item = model_->items()[position];
  const bool isHeader = item.kind == BrowserItem::Kind::sectionHeader;
  row.header->set_visible(isHeader);
  row.row->set_visible(!isHeader);
  if (isHeader) {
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
  gtk_widget_set_cursor_from_name(GTK_WIDGET(row.slot->gobj()), cursorName(note.rowCursor()));
  std::optional<InlineRenameBinding> rename;
  if (note.state.isRenaming) {
    rename = InlineRenameBinding{
        .text = model_->renameText.get(),
        .textChanged = [this](const kf::Text& text) { model_->renameText.set(text); },
        .onCommit = [this] { model_->commitRename(); },
        .onCancel = [this] { model_->cancelRename(); },
        .focusChanged = [this](bool focused) { model_->isRenameFieldFocused.set(focused); },
    };
  }
  row.row->show(note.content(model_->viewModel()), theme_, std::move(rename));
  drawActionBar(row, note);
}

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

void NoteBrowserView::showRowMenu(Gtk::Widget& slot, const kf::Text& vaultPath, double x,
                                  double y) {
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
    }
    return {};
  };
  auto menu = Gio::Menu::create();
  auto section = Gio::Menu::create();
  for (const BrowserMenuItem& entry : model_->row(*listed).contextMenuItems()) {
    if (entry.kind == BrowserMenuItem::Kind::divider) {
      menu->append_section(section);
      section = Gio::Menu::create();
      continue;
    }
    if (entry.kind == BrowserMenuItem::Kind::submenu) {
      auto slots = Gio::Menu::create();
      for (const BrowserMenuItem& child : entry.children) {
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
  menuVaultPath_ = vaultPath;
  rowMenu_.set_menu_model(menu);
  double viewX = x;
  double viewY = y;
  if (!slot.translate_coordinates(*this, x, y, viewX, viewY)) return;
  const Gdk::Rectangle point(static_cast<int>(viewX), static_cast<int>(viewY), 1, 1);
  rowMenu_.set_pointing_to(point);
  rowMenu_.popup();
}

void NoteBrowserView::runMenuCommand(BrowserRowCommand command, int64_t slot) {
  if (!menuVaultPath_) return;
  const kf::Text path = *menuVaultPath_;
  // The menu closes first; the command may move the focus (rename) or rebuild the list.
  Glib::signal_idle().connect_once(sigc::track_obj(
      [this, path, command, slot] { model_->runRowCommand(path, command, slot); }, *this));
}

void NoteBrowserView::redrawBoundRows() {
  for (auto& [item, row] : bound_) {
    if (row.position != GTK_INVALID_LIST_POSITION) drawRow(row, row.position);
  }
}

void NoteBrowserView::scrollToHighlight() {
  const std::optional<kf::Text> highlighted = model_->highlighted();
  if (!highlighted) return;
  const auto& items = model_->items();
  for (guint position = 0; position < items.size(); ++position) {
    if (items[position].kind == BrowserItem::Kind::note && items[position].key == *highlighted) {
      gtk_widget_activate_action(GTK_WIDGET(list_.gobj()), "list.scroll-to-item", "u", position);
      return;
    }
  }
}

bool NoteBrowserView::keyPressed(unsigned keyval, Gdk::ModifierType state) {
  return model_->handleKeyDown(
      BrowserKeyEvent{.keyval = keyval, .modifiers = modifiersOf(state), .inMainWindow = true});
}

void NoteBrowserView::installKeys() {
  if (keys_) return;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
  auto* window = root != nullptr ? Glib::wrap(GTK_WIDGET(root)) : nullptr;
  if (window == nullptr) return;
  keys_ = Gtk::EventControllerKey::create();
  // Ahead of the focused widget, as a local key monitor would be; the controller sits on this
  // window only, so another window's keys never reach it.
  keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys_->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); },
      false);
  window->add_controller(keys_);
  keysOwner_ = window;
}

void NoteBrowserView::removeKeys() {
  if (!keys_) return;
  if (keysOwner_ != nullptr) keysOwner_->remove_controller(keys_);
  keys_.reset();
  keysOwner_ = nullptr;
}

}  // namespace kestrow::notelist::browser::ui
