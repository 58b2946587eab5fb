#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/settings/markup/MarkupRowTexts.h"
#include "app/settings/markup/PrefixField.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace kestrow::settings::ui {

class PrefixFieldView;
class SettingsToggleIndicator;

// What a content row's controls ask the panel to do; each runs once per click and the panel
// passes the new flags back with `setFlags`.
struct ContentRowActions {
  std::function<void()> onToggleVisibility;
  std::function<void()> onToggleUplift;
  std::function<void()> onToggleDowncast;
  std::function<void()> onToggleDisabled;
};

// One line of the content types list: a drag handle, the prefix field (or the letter "T"), the
// name, then the show-or-hide, group-at-top and group-at-bottom buttons and the enable
// indicator. The row is made once and updated in place. The base of `UnifiedRow` and
// `CalloutContentRow`. Main thread.
class ContentRowView : public Gtk::Box, public ThemedSettingsWidget {
 public:
  ~ContentRowView() override;

  void setFlags(ContentRowFlags flags);
  [[nodiscard]] const ContentRowFlags& flags() const { return flags_; }
  // The stored mapping may have changed: an unfocused field shows it.
  void mappingChanged();
  void setTheme(themes::Theme theme) override;

  [[nodiscard]] const kf::Text& name() const { return name_; }
  // Null where the row shows the letter "T".
  [[nodiscard]] PrefixFieldView* prefixField() { return field_.get(); }
  [[nodiscard]] Gtk::Label& nameLabel() { return nameLabel_; }
  [[nodiscard]] Gtk::Widget& handle() { return handle_; }
  [[nodiscard]] Gtk::Button& visibilityButton() { return visibility_; }
  [[nodiscard]] Gtk::Button& upliftButton() { return uplift_; }
  [[nodiscard]] Gtk::Button& downcastButton() { return downcast_; }
  // Null in the plain-text row.
  [[nodiscard]] SettingsToggleIndicator* indicator() { return indicator_.get(); }
  [[nodiscard]] const ContentRowHelp& help() const { return help_; }

 protected:
  // `field`: the entry the prefix field edits; none shows the letter "T" instead.
  ContentRowView(kf::Text name, std::optional<PrefixFieldController::Target> field,
                 bool hasIndicator, ContentRowFlags flags, PrefixMappingBinding binding,
                 ContentRowActions actions, themes::Theme theme);
  void setName(kf::Text name);

 private:
  void buildButton(Gtk::Button& button, Gtk::Image& symbol, std::function<void()> action);
  void apply();

  kf::Text name_;
  ContentRowFlags flags_;
  ContentRowActions actions_;
  themes::Theme theme_;
  ContentRowHelp help_;
  Gtk::Image handle_;
  std::unique_ptr<PrefixFieldView> field_;
  Gtk::Label letter_;
  Gtk::Label nameLabel_;
  Gtk::Box spacer_;
  Gtk::Button visibility_;
  Gtk::Image visibilitySymbol_;
  Gtk::Button uplift_;
  Gtk::Image upliftSymbol_;
  Gtk::Button downcast_;
  Gtk::Image downcastSymbol_;
  std::unique_ptr<SettingsToggleIndicator> indicator_;
};

}  // namespace kestrow::settings::ui
