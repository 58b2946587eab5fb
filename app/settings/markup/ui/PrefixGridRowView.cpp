/*
 * Lays out one row from a prefix field, a name, an indicator and a message, and derives its on/off
 * look from the stored mapping. The field edits through its own copy of the binding; the row reads
 * the same mapping through `isOffFor_`. Refusals come back through the field's shown signal, which
 * refills the message, while a changed mapping must be reported through `mappingChanged`.
 */
#include "app/settings/markup/ui/PrefixGridRowView.h"

#include <utility>

#include "app/settings/markup/MarkupRowTexts.h"
#include "app/settings/markup/ui/MarkupRowCss.h"
#include "app/settings/markup/ui/PrefixFieldView.h"
#include "app/settings/ui/SettingsToggleIndicator.h"

namespace kestrow::settings::ui {

PrefixGridRowView::PrefixGridRowView(Parts parts, PrefixMappingBinding binding,
                                     std::function<bool(const markup::PrefixMapping&)> isOff,
                                     std::function<void()> onToggle, themes::Theme theme)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8),
      messageText_(std::move(parts.message)),
      binding_(std::move(binding)),
      isOffFor_(std::move(isOff)),
      onToggle_(std::move(onToggle)),
      theme_(std::move(theme)) {
  useMarkupRowCss(theme_);
  isOff_ = isOffFor_(binding_.get());
  // `binding_` is copied, not moved, because `applyOff` still reads the mapping through it.
  field_ = std::make_unique<PrefixFieldView>(std::move(parts.target), binding_,
                                             prefixFieldAccessibleName(parts.name));
  field_->setOff(isOff_);
  field_->signalShown().connect(sigc::mem_fun(*this, &PrefixGridRowView::showMessage));
  append(*field_);

  nameLabel_.set_text(kf::toUtf8(parts.name));
  nameLabel_.set_xalign(0);
  nameLabel_.set_size_request(100, -1);
  append(nameLabel_);

  indicator_ = std::make_unique<SettingsToggleIndicator>(
      !isOff_,
      [this] {
        if (onToggle_) onToggle_();
      },
      kf::toUtf8(parts.helpOn), kf::toUtf8(parts.helpOff), theme_);
  append(*indicator_);

  message_.add_css_class("kestrow-row-message");
  message_.set_xalign(0);
  append(message_);
  // The label and indicator exist only now, so the whole off state is applied here. The message is
  // filled by hand because the field's first fill ran before its signal was connected.
  applyOff();
  showMessage();
}

PrefixGridRowView::~PrefixGridRowView() = default;

void PrefixGridRowView::mappingChanged() {
  // The field is told first because `applyOff` alone would not reload its text: `setOff` returns
  // early when the state is unchanged.
  field_->mappingChanged();
  applyOff();
}

void PrefixGridRowView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  useMarkupRowCss(theme_);
  indicator_->setTheme(theme_);
}

void PrefixGridRowView::applyOff() {
  isOff_ = isOffFor_(binding_.get());
  field_->setOff(isOff_);
  nameLabel_.set_opacity(isOff_ ? offRowOpacity : 1.0);
  indicator_->setEnabled(!isOff_);
}

void PrefixGridRowView::showMessage() {
  message_.set_text(field_->isError() ? kf::toUtf8(messageText_) : std::string());
}

}  // namespace kestrow::settings::ui
