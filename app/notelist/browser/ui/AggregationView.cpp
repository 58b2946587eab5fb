/*
 * Shows a view model's groups in a modal window, each group a note's title button above its items,
 * with a type picker, a switch for completed tasks and a Done button. The controls write to the
 * model, whose change signals call `refresh`, which writes the model's state back into the
 * controls and the list. The list model holds placeholder strings: a row finds its group by
 * position in the model's groups, and `bound_` maps each list item to its widgets and current
 * position. Opening a note and dismissing are handed to the two callbacks; the window does not
 * close itself.
 */
#include "app/notelist/browser/ui/AggregationView.h"

#include <cstdio>
#include <string>

#include <glibmm/markup.h>
#include <gtk/gtk.h>
#include <gtkmm/image.h>
#include <gtkmm/noselection.h>
#include <gtkmm/separator.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/shortcuttrigger.h>
#include <gtkmm/signallistitemfactory.h>

#include "app/notelist/AggregationViewModel.h"
#include "app/notelist/browser/AggregationRows.h"
#include "app/notelist/browser/ui/BrowserIcons.h"
#include "app/themes/CssColour.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "core/document/ItemNode.h"

namespace kestrow::notelist::browser::ui {

namespace {

// The CSS class that colours a row's symbol with the theme field it names.
const char* symbolClass(themes::PlatformColor themes::Theme::*color) {
  // Compares which theme field is named, not its colour value, so two fields of the same colour
  // still get their own classes. A field not listed here is drawn as secondary.
  if (color == &themes::Theme::task) return "kestrow-agg-task";
  if (color == &themes::Theme::highlight) return "kestrow-agg-highlight";
  if (color == &themes::Theme::quotation) return "kestrow-agg-quotation";
  return "kestrow-agg-secondary";
}

}  // namespace

AggregationView::AggregationView(AggregationSheetItem item, themes::Theme theme,
                                 std::function<void(const kf::Text&)> onOpenNote,
                                 std::function<void()> onDismiss)
    : item_(std::move(item)),
      theme_(std::move(theme)),
      onOpenNote_(std::move(onOpenNote)),
      onDismiss_(std::move(onDismiss)) {
  set_title("Cross-note view");
  set_modal(true);
  set_default_size(560, 480);
  add_css_class("kestrow-aggregation");
  column_.set_size_request(480, 400);

  title_.add_css_class("heading");
  title_.set_xalign(0);
  summary_.add_css_class("caption");
  summary_.add_css_class("kestrow-agg-secondary");
  summary_.set_xalign(0);
  titles_.append(title_);
  titles_.append(summary_);
  spacer_.set_hexpand(true);

  std::vector<Glib::ustring> labels;
  // The labels keep the order of `aggregationTypeOptions`, because the picker's index is used as
  // an index into those options, both when the user picks and in `refresh`.
  for (const AggregationTypeOption& option : aggregationTypeOptions())
    labels.push_back(option.label);
  typePicker_.set_model(Gtk::StringList::create(labels));
  typePicker_.set_size_request(-1, -1);
  typePicker_.set_tooltip_text("Type");
  // The -1 ends the variable list of properties; GTK would read past the arguments without it.
  gtk_accessible_update_property(GTK_ACCESSIBLE(typePicker_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Type", -1);
  hideCompleted_.add_css_class("caption");
  for (Gtk::Widget* widget :
       std::initializer_list<Gtk::Widget*>{&typePicker_, &hideCompleted_, &done_}) {
    gtk_widget_set_cursor_from_name(GTK_WIDGET(widget->gobj()), "pointer");
  }
  header_.set_margin_start(16);
  header_.set_margin_end(16);
  header_.set_margin_top(12);
  header_.set_margin_bottom(12);
  header_.append(titles_);
  header_.append(spacer_);
  header_.append(typePicker_);
  header_.append(hideCompleted_);
  header_.append(done_);
  column_.append(header_);
  column_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

  positions_ = Gtk::StringList::create({});
  auto factory = Gtk::SignalListItemFactory::create();
  // Setup builds the widgets of a reusable row without any content; bind later gives the row a
  // position and `drawGroup` fills it.
  factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    box->set_margin_bottom(12);
    auto* header = Gtk::make_managed<Gtk::Button>();
    header->set_has_frame(false);
    header->set_halign(Gtk::Align::START);
    gtk_widget_set_cursor_from_name(GTK_WIDGET(header->gobj()), "pointer");
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->add_css_class("kestrow-agg-note");
    auto* jump = Gtk::make_managed<Gtk::Image>();
    jump->set_from_icon_name(browserIconName("arrow.up.right.square"));
    jump->add_css_class("kestrow-agg-secondary");
    label->append(*title);
    label->append(*jump);
    header->set_child(*label);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    box->append(*header);
    box->append(*rows);
    // The click handler keeps a raw pointer as a map key. A counted reference would form a cycle:
    // the list item holds the box, the box holds the button, and the button's handler would hold
    // the list item.
    Gtk::ListItem* key = listItem.get();
    header->signal_clicked().connect([this, key] {
      const auto found = bound_.find(key);
      if (found == bound_.end()) return;
      const auto& groups = item_.vm->groups();
      // Also covers an unbound row: GTK_INVALID_LIST_POSITION is the largest unsigned value, so it
      // is past the end of the groups.
      if (found->second.position >= groups.size()) return;
      // A copy, because a reference into the groups could dangle once the callback lets the sheet
      // and its model go.
      const kf::Text path = groups[found->second.position].note.vaultPath;
      // The sheet goes away with this call: nothing of it is touched afterwards.
      if (onOpenNote_) onOpenNote_(path);
    });
    listItem->set_child(*box);
    // The row itself takes no activation or selection; clicks belong to the title button and the
    // selectable item texts inside it.
    listItem->set_activatable(false);
    listItem->set_selectable(false);
    bound_[key] = BoundGroup{.box = box, .header = header, .title = title, .rows = rows};
  });
  factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
    const auto found = bound_.find(listItem.get());
    if (found == bound_.end()) return;
    // Stored before drawing, as `drawGroup` looks the group up by this position.
    found->second.position = listItem->get_position();
    drawGroup(found->second);
  });
  factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
    const auto found = bound_.find(listItem.get());
    // Marks the row as showing nothing, so `refresh` skips it and a click on its title finds no
    // group.
    if (found != bound_.end()) found->second.position = GTK_INVALID_LIST_POSITION;
  });
  // The entry holds plain pointers to the row's widgets, so it must go when the list item does.
  factory->signal_teardown().connect(
      [this](const Glib::RefPtr<Gtk::ListItem>& listItem) { bound_.erase(listItem.get()); });
  groups_.set_factory(factory);
  groups_.set_model(Gtk::NoSelection::create(positions_));
  groups_.add_css_class("kestrow-agg-list");
  groups_.set_margin_start(16);
  groups_.set_margin_end(16);
  groups_.set_margin_top(16);
  groups_.set_margin_bottom(16);
  scroller_.set_child(groups_);
  // Without horizontal scrolling the item texts have to wrap to the width of the window.
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller_.set_vexpand(true);

  auto* noMatches = Gtk::make_managed<Gtk::Label>("No matches");
  noMatches->add_css_class("title-3");
  noMatches->add_css_class("kestrow-agg-secondary");
  auto* hint = Gtk::make_managed<Gtk::Label>("Adjust the filter or pick a different item type.");
  hint->add_css_class("caption");
  hint->add_css_class("kestrow-agg-secondary");
  hint->set_opacity(0.7);
  empty_.append(*noMatches);
  empty_.append(*hint);
  empty_.set_valign(Gtk::Align::CENTER);
  empty_.set_halign(Gtk::Align::FILL);
  // The page names are the ones `refresh` switches between.
  content_.add(scroller_, "groups");
  content_.add(empty_, "empty");
  content_.set_vexpand(true);
  column_.append(content_);
  set_child(column_);

  typePicker_.property_selected().signal_changed().connect([this] {
    // `refresh` sets the picker itself; without this test its own change would be sent back to the
    // model as a choice by the user.
    if (updating_) return;
    const guint selected = typePicker_.get_selected();
    const auto& options = aggregationTypeOptions();
    // The bound check also covers a picker with nothing selected, which reports
    // GTK_INVALID_LIST_POSITION.
    if (selected < options.size()) item_.vm->setItemTypeFilter(options[selected].type);
  });
  hideCompleted_.signal_toggled().connect([this] {
    if (!updating_) item_.vm->setHideCompleted(hideCompleted_.get_active());
  });
  done_.signal_clicked().connect([this] {
    if (onDismiss_) onDismiss_();
  });
  auto shortcuts = Gtk::ShortcutController::create();
  shortcuts->set_scope(Gtk::ShortcutScope::LOCAL);
  shortcuts->add_shortcut(Gtk::Shortcut::create(
      Gtk::ShortcutTrigger::parse_string("<Control>Escape"),
      Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        if (onDismiss_) onDismiss_();
        return true;
      })));
  add_controller(shortcuts);
  // Connected ahead of the default handler (the false below). Returning true stops GTK from
  // closing the window, so the title bar's close button takes the same path as Done and the owner
  // decides when the window goes.
  signal_close_request().connect(
      [this] {
        if (onDismiss_) onDismiss_();
        return true;
      },
      false);

  // The connections are kept for the destructor: a model that outlives the window would otherwise
  // call `refresh` on a destroyed object.
  connections_.push_back(item_.vm->groupsChanged().connect([this] { refresh(); }));
  connections_.push_back(item_.vm->itemTypeFilterChanged().connect([this] { refresh(); }));
  connections_.push_back(item_.vm->hideCompletedChanged().connect([this] { refresh(); }));
  applyThemeCss();
  // The signals report later changes, so the first fill is made by hand.
  refresh();
}

AggregationView::~AggregationView() {
  for (sigc::connection& connection : connections_) connection.disconnect();
  // The list lets go of its rows while their bookkeeping still exists.
  groups_.set_model({});
  groups_.set_factory({});
  bound_.clear();
  // The provider was added to the whole display, not to this window, and would stay there after
  // it. The display may already be gone at shutdown.
  if (const auto display = Gdk::Display::get_default(); css_ && display) {
    Gtk::StyleContext::remove_provider_for_display(display, css_);
  }
}

void AggregationView::applyThemeCss() {
  // The provider is created and registered once; a later call just loads new rules into it.
  if (!css_) {
    css_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(get_display(), css_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Loading replaces the provider's earlier rules. Each selector starts with the window's own
  // class because the provider applies to every window on the display. The rule for completed text
  // names two classes on the label, so it outranks the plain text colour.
  css_->load_from_data(
      ".kestrow-aggregation, .kestrow-aggregation .kestrow-agg-list { background-color: " +
      themes::cssColour(theme_.editorBackground) +
      "; }\n"
      ".kestrow-aggregation .kestrow-agg-list > row { padding: 0; background: none; }\n"
      ".kestrow-aggregation .kestrow-agg-note { font-size: 14px; font-weight: 600; color: " +
      themes::cssColour(theme_.editorText) +
      "; }\n"
      ".kestrow-aggregation .kestrow-agg-text { font-size: 13px; color: " +
      themes::cssColour(theme_.editorText) +
      "; }\n"
      ".kestrow-aggregation .kestrow-agg-text.kestrow-agg-completed { color: " +
      themes::cssColour(theme_.secondary) +
      "; }\n"
      ".kestrow-aggregation .kestrow-agg-secondary { color: " +
      themes::cssColour(theme_.secondary) + "; }\n" +
      ".kestrow-aggregation .kestrow-agg-task { color: " + themes::cssColour(theme_.task) +
      "; }\n" + ".kestrow-aggregation .kestrow-agg-highlight { color: " +
      themes::cssColour(theme_.highlight) + "; }\n" +
      ".kestrow-aggregation .kestrow-agg-quotation { color: " +
      themes::cssColour(theme_.quotation) + "; }\n");
}

void AggregationView::refresh() {
  AggregationViewModel& model = *item_.vm;
  // Setting the picker and the switch emits their change signals at once, so the flag has to
  // surround both calls.
  updating_ = true;
  const auto& options = aggregationTypeOptions();
  for (guint index = 0; index < options.size(); ++index) {
    if (options[index].type == model.itemTypeFilter()) typePicker_.set_selected(index);
  }
  // The switch is for tasks only; the model keeps its value meanwhile.
  hideCompleted_.set_visible(model.itemTypeFilter() == markup::ItemType::task);
  hideCompleted_.set_active(model.hideCompleted());
  updating_ = false;
  summary_.set_text(kf::toUtf8(model.summaryText()));
  const auto count = static_cast<guint>(model.groups().size());
  std::vector<Glib::ustring> strings;
  strings.reserve(count);
  // Three groups give "0", "1" and "2". The strings are not shown; they give the list its number
  // of rows.
  for (guint position = 0; position < count; ++position)
    strings.emplace_back(std::to_string(position));
  // Replaces all entries in one step, even when the number of groups is unchanged.
  positions_->splice(0, positions_->get_n_items(), strings);
  // Draws the bound rows from the new groups, whether or not the list bound them again during the
  // splice. This comes after the splice so that the positions are current.
  for (auto& [listItem, group] : bound_) {
    if (group.position != GTK_INVALID_LIST_POSITION) drawGroup(group);
  }
  content_.set_visible_child(count == 0 ? "empty" : "groups");
}

// Fills a row's widgets from the group at its position; a position past the end leaves them as
// they were. Rows are reused for other groups, so the old item lines are removed before new ones
// are added.
void AggregationView::drawGroup(BoundGroup& group) {
  const auto& groups = item_.vm->groups();
  if (group.position >= groups.size()) return;
  const AggregationViewModel::Group& shown = groups[group.position];
  const std::string title = kf::toUtf8(shown.note.title);
  group.title->set_text(title);
  // The button's child is a box with a label and an icon, so the button is given the note's title
  // as its accessible name.
  gtk_accessible_update_property(GTK_ACCESSIBLE(group.header->gobj()),
                                 GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
  while (Gtk::Widget* child = group.rows->get_first_child()) group.rows->remove(*child);
  for (const document::ItemNode* node : shown.nodes) {
    if (node == nullptr) continue;
    const AggregationRow row = aggregationRow(*node);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line->set_margin_start(16);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(browserIconName(row.style.symbol));
    // A common minimum width lets the texts start at the same left edge when the icons differ in
    // width.
    symbol->set_size_request(14, -1);
    symbol->set_valign(Gtk::Align::START);
    symbol->add_css_class(symbolClass(row.style.color));
    symbol->set_tooltip_text(row.style.symbol);
    auto* text = Gtk::make_managed<Gtk::Label>();
    const std::string utf8 = kf::toUtf8(row.text);
    if (row.isCompleted) {
      // The strike-through needs markup, so the text is escaped first: the "&" of an item such as
      // "R&D" would make the markup invalid. The other branch sets plain text and needs no
      // escaping.
      text->set_markup("<s>" + Glib::Markup::escape_text(utf8) + "</s>");
      text->add_css_class("kestrow-agg-completed");
    } else {
      text->set_text(utf8);
    }
    text->add_css_class("kestrow-agg-text");
    text->set_xalign(0);
    text->set_hexpand(true);
    text->set_wrap(true);
    text->set_selectable(true);
    line->append(*symbol);
    line->append(*text);
    group.rows->append(*line);
  }
}

}  // namespace kestrow::notelist::browser::ui
