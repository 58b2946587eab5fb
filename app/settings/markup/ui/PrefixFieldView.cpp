#include "app/settings/markup/ui/PrefixFieldView.h"

#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerfocus.h>

#include "app/settings/markup/MarkupRowTexts.h"

namespace kestrow::settings::ui {

PrefixFieldView::PrefixFieldView(PrefixFieldController::Target target, PrefixMappingBinding binding,
                                 kf::TextView accessibleName)
    : controller_(std::move(target)), binding_(std::move(binding)) {
  add_css_class("kestrow-prefix-field");
  set_alignment(0.5);
  set_width_chars(1);
  set_max_width_chars(1);
  set_size_request(32, -1);
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);
  set_has_frame(false);
  const std::string name = kf::toUtf8(accessibleName);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);

  // The first fill comes before the edits are listened to: it is not the user's, and it only
  // shows; mending a stored entry waits until the field is on screen.
  controller_.mappingChanged(binding_.get(), /*focused=*/false);
  refreshShown();
  signal_changed().connect(sigc::mem_fun(*this, &PrefixFieldView::userChanged));
  signal_activate().connect([this] {
    // Return ends the edit: focus leaves, and the leave shows the stored entry.
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()))) gtk_root_set_focus(root, nullptr);
  });
  focus_ = Gtk::EventControllerFocus::create();
  focus_->signal_leave().connect(sigc::mem_fun(*this, &PrefixFieldView::focusLeft));
  add_controller(focus_);
  // Coming on screen shows what is stored now, and stores a stored entry of several
  // characters cut to its first.
  signal_map().connect([this] {
    const std::optional<markup::PrefixMapping> repaired = controller_.appear(binding_.get());
    refreshShown();
    if (repaired && binding_.set) binding_.set(*repaired);
  });
}

PrefixFieldView::~PrefixFieldView() = default;

bool PrefixFieldView::hasFocusInside() const { return focus_ && focus_->contains_focus(); }

void PrefixFieldView::mappingChanged() {
  controller_.mappingChanged(binding_.get(), hasFocusInside());
  refreshShown();
}

void PrefixFieldView::setOff(bool off) {
  if (off == isOff_) return;
  isOff_ = off;
  refreshShown();
}

void PrefixFieldView::userChanged() {
  if (settingText_) return;
  const std::optional<markup::PrefixMapping> write =
      controller_.edit(kf::toUtf16(get_text().raw()), binding_.get());
  refreshShown();
  if (write && binding_.set) binding_.set(*write);
}

void PrefixFieldView::focusLeft() {
  controller_.focusLost(binding_.get());
  refreshShown();
}

void PrefixFieldView::refreshShown() {
  const std::string text = kf::toUtf8(controller_.fieldText());
  if (get_text().raw() != text) {
    settingText_ = true;
    set_text(text);
    set_position(-1);
    settingText_ = false;
  }
  if (controller_.isError()) {
    add_css_class("kestrow-error");
  } else {
    remove_css_class("kestrow-error");
  }
  const bool editable = !isOff_ && controller_.isEditable(binding_.get());
  set_sensitive(editable);
  set_can_focus(editable);
  set_opacity(editable ? 1.0 : offRowOpacity);
  shown_.emit();
}

}  // namespace kestrow::settings::ui
