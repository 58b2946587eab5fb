/*
 * Stacks the recorder's field over a hint label and routes between the field and the caller. A
 * refused combination puts the hint up; a report takes it down and then goes to the caller's
 * handler. Values travel the other way through `setKeyCombo`, which writes straight into the
 * field. The label's CSS provider is attached once and reloaded with each theme.
 */
#include "app/shortcuts/ui/KeyRecorderView.h"

#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

#include "app/settings/ui/SettingsCss.h"

namespace kestrow::shortcuts::ui {

KeyRecorderView::KeyRecorderView(std::optional<KeyCombo> keyCombo, ChangeHandler onChange,
                                 KeyRequirement requirement, themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2),
      onChange_(std::move(onChange)),
      theme_(std::move(theme)),
      field_(requirement, theme_) {
  set_halign(Gtk::Align::END);
  (void)field_.field().update(keyCombo);
  // Installed after the initial `update`, so the combination the view starts with cannot come back
  // to the caller as a recorded one.
  field_.field().setOnChange([this](std::optional<KeyCombo> combo) {
    setHint(std::nullopt);
    if (onChange_) onChange_(combo);
  });
  field_.field().setOnInvalidCombo(
      [this] { setHint(KeyRecorderField::invalidComboHint(field_.field().requirement())); });
  append(field_);
  hintLabel_.set_xalign(0);
  hintLabel_.set_wrap(true);
  hintLabel_.set_max_width_chars(28);
  hintLabel_.add_css_class("kestrow-recorder-hint");
  hintLabel_.set_visible(false);
  append(hintLabel_);
  css_ = Gtk::CssProvider::create();
  // Attached to the label's own style context, so the rule reaches this label alone and not the
  // whole display.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(hintLabel_.gobj())),
                                 GTK_STYLE_PROVIDER(css_->gobj()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  G_GNUC_END_IGNORE_DEPRECATIONS
  applyTheme();
}

KeyRecorderView::~KeyRecorderView() = default;

void KeyRecorderView::setKeyCombo(std::optional<KeyCombo> keyCombo) {
  (void)field_.field().update(keyCombo);
}

void KeyRecorderView::setHint(std::optional<kf::Text> hint) {
  // Several refusals in a row give the same text and leave the label alone.
  if (hint == hint_) return;
  hint_ = std::move(hint);
  hintLabel_.set_text(hint_ ? kf::toUtf8(*hint_) : std::string());
  hintLabel_.set_visible(hint_.has_value());
}

void KeyRecorderView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  field_.setTheme(theme_);
  applyTheme();
}

void KeyRecorderView::applyTheme() {
  css_->load_from_data(".kestrow-recorder-hint { font-size: 10px; color: " +
                       settings::ui::cssColour(theme_.secondary, 1.0) + "; }");
}

}  // namespace kestrow::shortcuts::ui
