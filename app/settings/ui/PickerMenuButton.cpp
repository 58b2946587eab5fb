#include "app/settings/ui/PickerMenuButton.h"

#include <utility>

#include <giomm/menu.h>
#include <giomm/menuitem.h>
#include <giomm/simpleaction.h>
#include <gtk/gtk.h>
#include <gtkmm/popover.h>
#include <gtkmm/root.h>
#include <gtkmm/scrolledwindow.h>

#include "app/settings/ui/ControlNaming.h"

namespace kestrow::settings::ui {

namespace {

using rendered::menuTitle;
using rendered::PickerMenu;
using rendered::PickerMenuItem;
using rendered::PickerMenuSection;

Glib::RefPtr<Gio::Menu> menuModel(const PickerMenu& menu) {
  auto model = Gio::Menu::create();
  for (const PickerMenuSection& section : menu) {
    auto part = Gio::Menu::create();
    for (const PickerMenuItem& item : section.items) {
      auto entry = Gio::MenuItem::create(item.title, "");
      entry->set_action_and_target("picker.choose",
                                   Glib::Variant<Glib::ustring>::create(item.value));
      part->append_item(entry);
    }
    if (section.heading) {
      model->append_section(*section.heading, part);
    } else {
      model->append_section(part);
    }
  }
  return model;
}

// The popover's frame, padding and arrow around the items.
constexpr int menuChromeHeight = 32;

// The toolkit draws a divider line above a headed section's heading: the heading alone sets the
// group off, so that line goes (a section without a heading keeps its divider).
void hideHeadingLines(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    GtkWidget* next = gtk_widget_get_next_sibling(child);
    if (GTK_IS_SEPARATOR(child) && next != nullptr && GTK_IS_LABEL(next) &&
        gtk_widget_has_css_class(next, "title")) {
      gtk_widget_set_visible(child, false);
    }
    hideHeadingLines(child);
  }
}

}  // namespace

PickerMenuButton::PickerMenuButton(std::string label, rendered::PickerMenu menu,
                                   const std::string& selected,
                                   std::function<void(const std::string&)> onChoose)
    : menu_(std::move(menu)), onChoose_(std::move(onChoose)) {
  const std::string shown = menuTitle(menu_, selected).value_or(selected);
  set_label(shown);
  set_cursor("pointer");
  nameControl(*this, label);
  describeControlValue(*this, shown);
  actions_ = Gio::SimpleActionGroup::create();
  action_ = Gio::SimpleAction::create_radio_string("choose", selected);
  action_->signal_activate().connect([this](const Glib::VariantBase& parameter) {
    const auto value = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter);
    choose(value.get().raw());
  });
  actions_->add_action(action_);
  insert_action_group("picker", actions_);
  set_menu_model(menuModel(menu_));
  // Placed each time just before it pops up: the button may have moved since.
  set_create_popup_func([this] { fitMenuInWindow(); });
}

void PickerMenuButton::fitMenuInWindow() {
  Gtk::Popover* popover = get_popover();
  auto* scroller =
      popover != nullptr ? dynamic_cast<Gtk::ScrolledWindow*>(popover->get_child()) : nullptr;
  auto* window = dynamic_cast<Gtk::Widget*>(get_root());
  if (scroller == nullptr || window == nullptr) return;
  hideHeadingLines(GTK_WIDGET(popover->gobj()));
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(GTK_WIDGET(gobj()), GTK_WIDGET(window->gobj()), &bounds)) return;
  // The items' natural height (the scroller passes it on); a popover not yet shown measures
  // nothing, so its frame and arrow are allowed for by their size in the toolkit's themes.
  scroller->set_max_content_height(-1);
  int minimum = 0;
  int natural = 0;
  int baseline = 0;
  scroller->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, baseline);
  const rendered::PickerMenuPlacement placement = rendered::pickerMenuPlacement(
      bounds.origin.y, bounds.origin.y + bounds.size.height, window->get_height(),
      natural + menuChromeHeight, menuChromeHeight);
  popover->set_position(placement.isAbove ? Gtk::PositionType::TOP : Gtk::PositionType::BOTTOM);
  scroller->set_max_content_height(placement.maxItemsHeight);
}

void PickerMenuButton::choose(const std::string& value) {
  const std::optional<std::string> title = rendered::menuTitle(menu_, value);
  if (!title) return;
  action_->set_state(Glib::Variant<Glib::ustring>::create(value));
  set_label(*title);
  describeControlValue(*this, *title);
  if (onChoose_) onChoose_(value);
}

}  // namespace kestrow::settings::ui
