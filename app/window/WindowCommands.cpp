/*
 * Selects the editor commands from the full action list and derives a window background from an
 * opacity.
 */
#include "app/window/WindowCommands.h"

namespace kestrow::window {

using shortcuts::AppAction;

std::vector<AppAction> editorCommandActions() {
  const auto& all = shortcuts::allAppActions();
  std::vector<AppAction> commands;
  bool inRange = false;
  for (const AppAction action : all) {
    // Tested before the push, while the stop is tested after it, so both ends are included.
    if (action == AppAction::insertLineBelow) inRange = true;
    if (inRange) commands.push_back(action);
    if (action == AppAction::scrollRenderedDown) break;
  }
  return commands;
}

WindowBackground windowBackground(double opacity, kf::Rgba themeBackground) {
  // A NaN opacity fails this test and gives the opaque background.
  if (opacity < 1.0) return {.isOpaque = false, .colour = themeBackground.withAlpha(opacity)};
  return {.isOpaque = true, .colour = themeBackground};
}

}  // namespace kestrow::window
