#pragma once

#include <functional>
#include <optional>

#include "app/automation/NoteAutomationService.h"

namespace kestrow::automation::ui {

// The display's clipboard as automation reads it. Some desktops (Wayland) refuse a clipboard
// read to an application without a focused window, so every read first brings a main window
// forward through `presentWindow`, waits a moment for it to take the focus, then asks the
// clipboard for its text. A process without a display, or a clipboard without text, answers
// none. Main thread.
class GdkAutomationClipboard final : public AutomationClipboard {
 public:
  explicit GdkAutomationClipboard(std::function<void()> presentWindow)
      : presentWindow_(std::move(presentWindow)) {}

  [[nodiscard]] kf::Task<std::optional<kf::Text>> readPlainText() override;

 private:
  std::function<void()> presentWindow_;
};

}  // namespace kestrow::automation::ui
