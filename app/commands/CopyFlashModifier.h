#pragma once

#include <functional>

#include "platform/base/Task.h"

namespace kestrow::commands {

// The flash behind something just copied: the flash colour at 25 % while on, fading in and out
// over 0.15 s.
struct CopyFlashModifier {
  static constexpr double flashOpacity = 0.25;
  static constexpr double fadeDuration = 0.15;
  static constexpr double cornerRadius = 6;
  // How long the rendered pane's copy actions keep it on.
  static constexpr double copyFlashDuration = 0.4;

  // Sleeps `seconds` on the main loop's clock, then turns the flash off through `setFlag`; a
  // cancelled task turns it off at once instead of leaving it on. Main thread.
  static kf::Task<> clearFlashAfterDelay(std::function<void(bool)> setFlag, double seconds);
};

}  // namespace kestrow::commands
