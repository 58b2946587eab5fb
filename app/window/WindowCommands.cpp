#include "app/window/WindowCommands.h"

#include <charconv>
#include <cmath>

namespace kestrow::window {

using shortcuts::AppAction;

std::vector<AppAction> editorCommandActions() {
  const auto& all = shortcuts::allAppActions();
  std::vector<AppAction> commands;
  bool inRange = false;
  for (const AppAction action : all) {
    if (action == AppAction::insertLineBelow) inRange = true;
    if (inRange) commands.push_back(action);
    if (action == AppAction::scrollRenderedDown) break;
  }
  return commands;
}

WindowBackground windowBackground(double opacity, kf::Rgba themeBackground) {
  if (opacity < 1.0) return {.isOpaque = false, .colour = themeBackground.withAlpha(opacity)};
  return {.isOpaque = true, .colour = themeBackground};
}

std::string cssColour(const kf::Rgba& colour) {
  const auto channel = [](double value) {
    const double clamped = std::isnan(value) ? 0.0 : std::fmin(1.0, std::fmax(0.0, value));
    return static_cast<int>(std::lround(clamped * 255));
  };
  const double alpha =
      std::isnan(colour.alpha) ? 0.0 : std::fmin(1.0, std::fmax(0.0, colour.alpha));
  // to_chars, not printf: the process locale may write a decimal comma, which CSS refuses.
  char alphaText[32];
  const auto end =
      std::to_chars(alphaText, alphaText + sizeof alphaText, alpha, std::chars_format::fixed, 3);
  return "rgba(" + std::to_string(channel(colour.red)) + ", " +
         std::to_string(channel(colour.green)) + ", " + std::to_string(channel(colour.blue)) +
         ", " + std::string(alphaText, end.ptr) + ")";
}

}  // namespace kestrow::window
