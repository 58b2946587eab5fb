#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/shortcuts/AppAction.h"
#include "app/themes/CssColour.h"
#include "platform/base/Rgba.h"

// The tables behind a main window's commands and chrome: the editor commands it offers, its own
// action, and the background the window-opacity setting gives. GTK-free.

namespace kestrow::window {

// The editor commands the window offers the command palette in its editor page: the actions
// from `insertLineBelow` to `scrollRenderedDown`, in declaration order.
[[nodiscard]] std::vector<shortcuts::AppAction> editorCommandActions();

// The window's action returning to the note a followed link left ("win.go-back"; the menus give
// it the desktop's usual "back" key).
inline constexpr std::string_view goBackActionName = "go-back";

// ---- Opacity.
struct WindowBackground {
  bool isOpaque = true;
  kf::Rgba colour;
  bool operator==(const WindowBackground&) const = default;
};
// An opacity below 1 makes the window non-opaque with the theme's background at that alpha;
// 1 or more keeps it opaque with the theme's colour unchanged.
[[nodiscard]] WindowBackground windowBackground(double opacity, kf::Rgba themeBackground);
using themes::cssColour;

}  // namespace kestrow::window
