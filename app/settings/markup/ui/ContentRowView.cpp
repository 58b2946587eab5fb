/*
 * Builds one settings row from GTK widgets and keeps it in step with a set of flags. The
 * constructor creates the widgets, then `apply` fills in what depends on the flags: opacities, the
 * eye symbol, help texts and the indicator. A click runs only the caller's action; the row changes
 * its look when new flags come back through `setFlags`, which ends in `apply` just as `setName`
 * does.
 */
#include "app/settings/markup/ui/ContentRowView.h"

#include <utility>

#include <gtk/gtk.h>

#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/settings/markup/ui/MarkupRowCss.h"
#include "app/settings/markup/ui/PrefixFieldView.h"
#include "app/settings/ui/SettingsToggleIndicator.h"
#include "platform/base/L10n.h"

namespace kestrow::settings::ui {

ContentRowView::ContentRowView(kf::Text name, std::optional<PrefixFieldController::Target> field,
                               bool hasIndicator, ContentRowFlags flags,
                               PrefixMappingBinding binding, ContentRowActions actions,
                               themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8),
      name_(std::move(name)),
      flags_(flags),
      actions_(std::move(actions)),
      theme_(std::move(theme)),
      help_(contentRowHelp(name_, flags_)) {
  useMarkupRowCss(theme_);
  set_margin_top(4);
  set_margin_bottom(4);
  set_hexpand(true);

  handle_.set_from_icon_name(rendered::ui::symbolIconName("line.3.horizontal"));
  handle_.add_css_class("kestrow-row-handle");
  handle_.set_pixel_size(11);
  append(handle_);

  if (field) {
    field_ = std::make_unique<PrefixFieldView>(std::move(*field), std::move(binding),
                                               prefixFieldAccessibleName(name_));
    append(*field_);
  } else {
    letter_.set_text(kf::toUtf8(kf::tr("T", "Stands for the prefix of plain paragraphs")));
    letter_.add_css_class("kestrow-row-letter");
    letter_.set_size_request(32, -1);
    append(letter_);
  }

  // Names go in as plain text: never markup.
  nameLabel_.set_text(kf::toUtf8(name_));
  nameLabel_.set_xalign(0);
  append(nameLabel_);
  spacer_.set_hexpand(true);
  append(spacer_);

  buildButton(visibility_, visibilitySymbol_, [this] {
    // Calling an empty `std::function` throws, so each action is tested first and may be left
    // unset.
    if (actions_.onToggleVisibility) actions_.onToggleVisibility();
  });
  upliftSymbol_.set_from_icon_name(rendered::ui::symbolIconName("arrow.up.to.line"));
  buildButton(uplift_, upliftSymbol_, [this] {
    if (actions_.onToggleUplift) actions_.onToggleUplift();
  });
  downcastSymbol_.set_from_icon_name(rendered::ui::symbolIconName("arrow.down.to.line"));
  buildButton(downcast_, downcastSymbol_, [this] {
    if (actions_.onToggleDowncast) actions_.onToggleDowncast();
  });
  if (hasIndicator) {
    indicator_ = std::make_unique<SettingsToggleIndicator>(
        !flags_.isDisabled,
        [this] {
          if (actions_.onToggleDisabled) actions_.onToggleDisabled();
        },
        kf::toUtf8(help_.disable), kf::toUtf8(help_.enable), theme_);
    append(*indicator_);
  }
  // Needed although the flags are already stored: `setFlags` returns early on equal flags, so a
  // first call with the same ones would leave the eye button without a symbol.
  apply();
}

// Defined here, where `PrefixFieldView` and `SettingsToggleIndicator` are complete types, as the
// `unique_ptr` members need in order to delete them.
ContentRowView::~ContentRowView() = default;

void ContentRowView::buildButton(Gtk::Button& button, Gtk::Image& symbol,
                                 std::function<void()> action) {
  symbol.set_pixel_size(12);
  button.set_child(symbol);
  button.set_has_frame(false);
  // A click leaves the keyboard focus where it is, for instance in a prefix field.
  button.set_focus_on_click(false);
  button.set_cursor("pointer");
  button.set_size_request(24, 24);
  button.set_valign(Gtk::Align::CENTER);
  button.add_css_class("kestrow-row-symbol");
  button.signal_clicked().connect(std::move(action));
  append(button);
}

void ContentRowView::setFlags(ContentRowFlags flags) {
  if (flags == flags_) return;
  flags_ = flags;
  apply();
}

void ContentRowView::setName(kf::Text name) {
  if (name == name_) return;
  name_ = std::move(name);
  nameLabel_.set_text(kf::toUtf8(name_));
  // The help texts are built from the name too, so they have to be made again.
  apply();
}

void ContentRowView::mappingChanged() {
  if (field_) field_->mappingChanged();
}

void ContentRowView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  useMarkupRowCss(theme_);
  if (indicator_) indicator_->setTheme(theme_);
}

void ContentRowView::apply() {
  help_ = contentRowHelp(name_, flags_);
  const double dim = flags_.isDisabled ? offRowOpacity : 1.0;
  // Hidden but laid out: names line up whether or not a row can be dragged.
  handle_.set_opacity(flags_.isDraggable ? dim : 0.0);
  if (field_) field_->setOff(flags_.isDisabled);
  // Without visible effect in a row with a prefix field, where the letter was never appended.
  letter_.set_opacity(dim);
  nameLabel_.set_opacity(dim);

  visibilitySymbol_.set_from_icon_name(
      rendered::ui::symbolIconName(flags_.isHidden ? "eye.slash" : "eye"));
  // The eye counts as on while the row is shown, the other two while the row is in their group.
  const struct {
    Gtk::Button& button;
    Gtk::Image& symbol;
    bool isOn;
    const kf::Text& help;
  } buttons[] = {
      {visibility_, visibilitySymbol_, !flags_.isHidden, help_.visibility},
      {uplift_, upliftSymbol_, flags_.isUplifted, help_.uplift},
      {downcast_, downcastSymbol_, flags_.isDowncasted, help_.downcast},
  };
  for (const auto& entry : buttons) {
    // Dimmed with the row but still working.
    entry.button.set_opacity(dim);
    // The symbol's opacity multiplies with its button's: an unlit symbol in a disabled row shows
    // at `offRowOpacity` times `symbolOffOpacity`, in an enabled row at 1.0 times
    // `symbolOffOpacity`.
    entry.symbol.set_opacity(entry.isOn ? 1.0 : symbolOffOpacity);
    const std::string help = kf::toUtf8(entry.help);
    entry.button.set_tooltip_text(help);
    // The button holds just a picture, so the help text also serves as its name for screen
    // readers; -1 ends the argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry.button.gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_LABEL, help.c_str(), -1);
  }
  if (indicator_) {
    indicator_->setHelp(kf::toUtf8(help_.disable), kf::toUtf8(help_.enable));
    indicator_->setEnabled(!flags_.isDisabled);
  }
}

}  // namespace kestrow::settings::ui
