/*
 * Lays out the row for a callout being made and routes its input. Each edit in the editor goes to
 * the draft controller first, then `refresh` paints the controller's state back into the editor
 * and sets whether Add can be clicked. The controller holds the draft's values; the widgets only
 * display them. Cancel runs the owner's callback, while Add asks the controller to store the
 * draft.
 */
#include "app/settings/markup/ui/CalloutDraftRow.h"

#include <utility>

#include "app/settings/markup/ui/CalloutInlineEditor.h"
#include "platform/base/L10n.h"

namespace kestrow::settings::ui {

CalloutDraftRow::CalloutDraftRow(markup::CalloutDefinition draft, CalloutStoreBinding calloutStore,
                                 PrefixMappingBinding prefixMapping,
                                 std::function<void()> onCancel, std::function<void()> onAdd,
                                 themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      controller_(std::move(draft), std::move(calloutStore), std::move(prefixMapping),
                  std::move(onAdd)),
      onCancel_(std::move(onCancel)),
      theme_(std::move(theme)) {
  useCalloutRowCss(theme_);
  add_css_class("kestrow-callout-draft");
  set_margin_top(8);
  set_margin_bottom(8);
  set_hexpand(true);

  title_.set_text(kf::toUtf8(kf::tr("New Callout", "Title of the row that adds a callout")));
  title_.add_css_class("kestrow-callout-preview-name");
  header_.append(title_);
  // The spacer takes the spare width, which pushes Cancel and Add to the end of the header.
  spacer_.set_hexpand(true);
  header_.append(spacer_);
  for (Gtk::Button* button : {&cancel_, &add_}) {
    button->set_has_frame(false);
    button->set_focus_on_click(false);
    button->set_cursor("pointer");
    button->add_css_class("kestrow-callout-caption");
    header_.append(*button);
  }
  cancel_.set_label(kf::toUtf8(kf::tr("Cancel", "Drops the callout being made")));
  add_.set_label(kf::toUtf8(kf::tr("Add", "Stores the callout being made")));
  cancel_.signal_clicked().connect([this] {
    if (onCancel_) onCancel_();
  });
  // Add may end with the panel dropping this row: nothing follows it here.
  add_.signal_clicked().connect([this] {
    // A false result leaves the draft here, and the repaint brings the error mark and Add in line
    // with the controller.
    if (!controller_.addDraftCallout()) refresh();
  });
  append(header_);

  editor_ = std::make_unique<CalloutInlineEditor>(
      true,
      CalloutEditorActions{
          .onName =
              [this](kf::Text name) {
                controller_.setName(std::move(name));
                refresh();
              },
          .onPrefix =
              [this](kf::Text prefix) {
                controller_.setPrefix(std::move(prefix));
                refresh();
              },
          .onColor =
              [this](kf::Text color) {
                controller_.setColor(std::move(color));
                refresh();
              },
          .onIcon =
              [this](kf::Text icon) {
                controller_.setIcon(std::move(icon));
                refresh();
              },
          .onBold =
              [this](bool bold) {
                controller_.setBold(bold);
                refresh();
              },
          .onItalic =
              [this](bool italic) {
                controller_.setItalic(italic);
                refresh();
              },
      },
      theme_);
  append(*editor_);
  // Needs editor_, so it comes last; it fills the fields from the draft and gives Add its first
  // state.
  refresh();
}

// Defined here because the header only declares CalloutInlineEditor, and deleting it through
// editor_ needs the full type.
CalloutDraftRow::~CalloutDraftRow() = default;

void CalloutDraftRow::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  useCalloutRowCss(theme_);
  editor_->setTheme(theme_);
}

void CalloutDraftRow::refresh() {
  // The placeholder also stands in for the name in the preview card while the name is empty.
  editor_->show(controller_.edit(), controller_.prefixError(),
                kf::tr("Name", "Placeholder of a new callout's name"));
  add_.set_sensitive(controller_.canAdd());
}

}  // namespace kestrow::settings::ui
