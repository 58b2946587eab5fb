/*
 * Shows one callout as a clickable line, with its editor in a revealer below. An edit goes to the
 * controller first, and then the parts that display the value are painted again from it. A click
 * on the line or the remove button only runs the owner's callback; the row itself opens or closes
 * in `setExpanded`. `refreshLine` paints the line and `refreshEditor` the form, both from the
 * controller's current callout.
 */
#include "app/settings/markup/ui/CalloutSettingsRow.h"

#include <utility>

#include <gtk/gtk.h>
#include <gtkmm/gestureclick.h>

#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/settings/markup/ui/CalloutInlineEditor.h"

namespace kestrow::settings::ui {

CalloutSettingsRow::CalloutSettingsRow(markup::CalloutDefinition callout, bool isExpanded,
                                       CalloutStoreBinding calloutStore,
                                       PrefixMappingBinding prefixMapping,
                                       CalloutRowActions actions, themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      controller_(std::move(callout), std::move(calloutStore), std::move(prefixMapping)),
      actions_(std::move(actions)),
      theme_(std::move(theme)) {
  useCalloutRowCss(theme_);
  add_css_class("kestrow-callout-row");
  set_overflow(Gtk::Overflow::HIDDEN);
  set_margin_top(4);
  set_margin_bottom(4);
  set_hexpand(true);

  icon_.set_pixel_size(13);
  icon_.set_size_request(18, -1);
  icon_.add_css_class("kestrow-callout-tint");
  line_.append(icon_);
  prefix_.add_css_class("kestrow-callout-tint");
  prefix_.add_css_class("kestrow-row-letter");
  prefix_.set_size_request(18, -1);
  line_.append(prefix_);
  name_.set_xalign(0);
  // A long name is cut with an ellipsis, so the chevron and remove button keep their place.
  name_.set_ellipsize(Pango::EllipsizeMode::END);
  line_.append(name_);
  spacer_.set_hexpand(true);
  line_.append(spacer_);
  chevron_.set_pixel_size(9);
  chevron_.set_size_request(20, 20);
  chevron_.add_css_class("kestrow-callout-line-symbol");
  line_.append(chevron_);

  removeSymbol_.set_from_icon_name(rendered::ui::symbolIconName("xmark"));
  removeSymbol_.set_pixel_size(9);
  remove_.set_child(removeSymbol_);
  remove_.set_has_frame(false);
  remove_.set_focus_on_click(false);
  remove_.set_cursor("pointer");
  remove_.set_size_request(20, 20);
  remove_.set_valign(Gtk::Align::CENTER);
  remove_.add_css_class("kestrow-callout-plain");
  remove_.add_css_class("kestrow-callout-line-symbol");
  // Removing rewrites no note and a built-in comes back with "Restore Built-ins": it takes
  // one click, without confirmation.
  remove_.signal_clicked().connect([this] {
    if (actions_.onDelete) actions_.onDelete();
  });
  line_.append(remove_);

  line_.set_cursor("pointer");
  // The gesture covers the whole line, the remove button's area included, which is why `clickLine`
  // has to test the position.
  lineClick_ = Gtk::GestureClick::create();
  lineClick_->signal_released().connect(
      [this](int, double x, double y) { clickLine(x, y); });
  line_.add_controller(lineClick_);
  append(line_);

  editor_ = std::make_unique<CalloutInlineEditor>(
      controller_.hasPrefixField(),
      CalloutEditorActions{
          .onName =
              [this](kf::Text name) {
                controller_.setName(std::move(name));
                refreshLine();
                refreshEditor();
              },
          .onPrefix =
              [this](kf::Text prefix) {
                controller_.setPrefix(std::move(prefix));
                refreshLine();
                refreshEditor();
              },
          .onColor =
              [this](kf::Text color) {
                controller_.setColor(std::move(color));
                refreshLine();
                refreshEditor();
              },
          .onIcon =
              [this](kf::Text icon) {
                controller_.setIcon(std::move(icon));
                refreshLine();
                refreshEditor();
              },
          .onBold =
              [this](bool bold) {
                // The line shows neither bold nor italic, so these two edits repaint the editor
                // alone.
                controller_.setBold(bold);
                refreshEditor();
              },
          .onItalic =
              [this](bool italic) {
                controller_.setItalic(italic);
                refreshEditor();
              },
      },
      theme_);
  editor_->set_margin_top(8);
  editor_->set_margin_bottom(4);
  revealer_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
  revealer_.set_transition_duration(150);
  revealer_.set_child(*editor_);
  append(revealer_);

  // Comes after the editor and revealer are set up, since it uses both; a row that starts open
  // gets its form filled here.
  setExpanded(isExpanded);
  refreshLine();
}

CalloutSettingsRow::~CalloutSettingsRow() = default;

void CalloutSettingsRow::clickLine(double x, double y) {
  // The remove button takes its own clicks.
  graphene_point_t point;
  // The click arrives in line_ coordinates and contains() expects remove_'s own. If the button
  // starts 300 px into the line, x = 310 becomes 10, inside its 20 px width, and with y inside too
  // the row does not toggle. Should the conversion fail, the click counts as one on the line.
  graphene_point_t from;
  from.x = static_cast<float>(x);
  from.y = static_cast<float>(y);
  if (gtk_widget_compute_point(GTK_WIDGET(line_.gobj()), GTK_WIDGET(remove_.gobj()), &from,
                               &point) &&
      remove_.contains(point.x, point.y)) {
    return;
  }
  if (actions_.onToggleExpand) actions_.onToggleExpand();
}

void CalloutSettingsRow::setCallout(markup::CalloutDefinition callout) {
  controller_.setCallout(std::move(callout));
  refreshLine();
}

void CalloutSettingsRow::setExpanded(bool expanded) {
  // The controller is set first because the chevron is read from it. The form is filled before it
  // is revealed, so the slide already shows current values.
  controller_.setExpanded(expanded);
  if (expanded) refreshEditor();
  revealer_.set_reveal_child(expanded);
  refreshLine();
}

// The prefix is looked up in the mapping at each repaint and not kept here, so a repaint is
// enough.
void CalloutSettingsRow::mappingChanged() { refreshLine(); }

void CalloutSettingsRow::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  useCalloutRowCss(theme_);
  editor_->setTheme(theme_);
}

void CalloutSettingsRow::refreshLine() {
  const markup::CalloutDefinition& callout = controller_.callout();
  icon_.set_from_icon_name(rendered::ui::symbolIconName(kf::toUtf8(callout.icon)));
  // The tint on both widgets takes its colour from the palette class set here; the name label has
  // no tint class and gets no palette colour.
  useCalloutPalette(icon_, callout.paletteColorId);
  useCalloutPalette(prefix_, callout.paletteColorId);
  // Names are the user's text: set as plain text, never markup or a template.
  prefix_.set_text(kf::toUtf8(calloutPrefixLabel(callout, controller_.prefixMappingNow())));
  const std::string name = kf::toUtf8(controller_.shownName());
  name_.set_text(name);
  chevron_.set_from_icon_name(
      rendered::ui::symbolIconName(controller_.isExpanded() ? "chevron.up" : "chevron.down"));
  // The button shows only a symbol, so the same text serves as tooltip and accessible name. It is
  // built from the shown name and has to be renewed with each rename.
  const std::string help = kf::toUtf8(calloutRemoveHelp(controller_.shownName()));
  remove_.set_tooltip_text(help);
  gtk_accessible_update_property(GTK_ACCESSIBLE(remove_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 help.c_str(), -1);
}

void CalloutSettingsRow::refreshEditor() {
  const markup::CalloutDefinition& callout = controller_.callout();
  // The display name is the placeholder, so an emptied name field and the preview show the name
  // the callout goes by.
  editor_->show(controller_.edit(), controller_.prefixError(), callout.displayName());
}

}  // namespace kestrow::settings::ui
