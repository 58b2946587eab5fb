#include "app/notelist/browser/ui/NoteBrowserView.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>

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
    slot->append(*header);
    slot->append(*reorderable);
    auto click = Gtk::GestureClick::create();
    Gtk::ListItem* key = item.get();
    click->signal_pressed().connect([this, key](int presses, double, double) {
      const auto found = bound_.find(key);
      if (found == bound_.end()) return;
      const guint position = found->second.position;
      if (position >= model_->items().size()) return;
      const BrowserItem& entry = model_->items()[position];
      if (entry.kind != BrowserItem::Kind::note) return;
      model_->setHighlighted(entry.key);
      if (presses == 2) (void)model_->openHighlighted();
    });
    slot->add_controller(click);
    item->set_child(*slot);
    reorder_->attach(*reorderable, [this, key]() -> std::optional<guint> {
      const auto found = bound_.find(key);
      if (found == bound_.end() || found->second.position == GTK_INVALID_LIST_POSITION) {
        return std::nullopt;
      }
      return found->second.position;
    });
    bound_[key] = BoundRow{.slot = slot, .header = header, .row = row, .reorderable = reorderable};
  });
  factory->signal_bind().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { bindRow(item); });
  factory->signal_unbind().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { unbindRow(item); });
  factory->signal_teardown().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& item) { bound_.erase(item.get()); });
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
  connections_.push_back(model_->renamingVaultPath.changed().connect([this] {
    if (!model_->renamingVaultPath.get()) renameFocused_.reset();
    redrawBoundRows();
    if (!model_->renamingVaultPath.get()) list_.grab_focus();
  }));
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
  pendingFocus_.disconnect();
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
      css(theme_.secondary, 0.16) +
      "; border-radius: 6px; }\n"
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
    return;
  }
  if (model_->highlighted() == item.key) {
    row.slot->add_css_class("kestrow-row-highlighted");
  } else {
    row.slot->remove_css_class("kestrow-row-highlighted");
  }
  std::optional<InlineRenameBinding> rename;
  if (model_->renamingVaultPath.get() == item.key) {
    rename = InlineRenameBinding{
        .text = model_->renameText.get(),
        .textChanged = [this](const kf::Text& text) { model_->renameText.set(text); },
        .onCommit = [this] { model_->commitRename(); },
        .onCancel = [this] { model_->cancelRename(); },
    };
  }
  const bool renaming = rename.has_value();
  row.row->show(model_->rowContent(item.note), theme_, std::move(rename));
  // The field takes the focus with its text selected once per rename, not on every redraw
  // (that would select the text again while the user types).
  if (renaming && renameFocused_ != item.key) {
    renameFocused_ = item.key;
    pendingFocus_.disconnect();
    pendingFocus_ = Glib::signal_idle().connect([this] {
      for (auto& [listItem, bound] : bound_) {
        if (bound.position == GTK_INVALID_LIST_POSITION ||
            bound.position >= model_->items().size() ||
            model_->items()[bound.position].key != renameFocused_) {
          continue;
        }
        bound.row->renameField().grab_focus();
        bound.row->renameField().select_region(0, -1);
      }
      return false;
    });
  }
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
