#pragma once

#include <functional>
#include <string>

#include "app/settings/ui/BorderlessDrawnButton.h"
#include "app/settings/ui/ThemedSettingsWidget.h"
#include "app/themes/Theme.h"

namespace kestrow::settings::ui {

// The small round on/off marker a settings row puts beside an entry. It shows the state its
// owner keeps and runs the owner's action on each click, never flipping itself: the owner
// passes the new state back with `setEnabled`. Its tooltip and accessible label are the help
// text of the state shown. Its whole 24-point square takes clicks. Main thread.
class SettingsToggleIndicator : public BorderlessDrawnButton, public ThemedSettingsWidget {
 public:
  SettingsToggleIndicator(bool isEnabled, std::function<void()> action, std::string helpEnabled,
                          std::string helpDisabled, themes::Theme theme);
  ~SettingsToggleIndicator() override;

  [[nodiscard]] bool isEnabled() const { return isEnabled_; }
  void setEnabled(bool isEnabled);
  void setHelp(std::string helpEnabled, std::string helpDisabled);
  void setTheme(themes::Theme theme) override;
  // The help text shown now.
  [[nodiscard]] const std::string& help() const;

 private:
  void applyHelp();
  void draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) override;

  bool isEnabled_;
  std::function<void()> action_;
  std::string helpEnabled_;
  std::string helpDisabled_;
  themes::Theme theme_;
};

}  // namespace kestrow::settings::ui
