#include "app/settings/ui/PickerMenuButton.h"

#include <utility>

#include <giomm/menu.h>
#include <giomm/menuitem.h>
#include <giomm/simpleaction.h>
#include <gtk/gtk.h>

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
