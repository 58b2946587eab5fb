#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/shell/SceneRegistry.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::shell {

// A window's frame as it is kept between runs: the size of its content in pixels (the toolkit's
// own size, without the shadow it draws around the window) and whether it was maximized. The
// desktop places windows, so no position is kept.
struct WindowFrame {
  int width = 0;
  int height = 0;
  bool isMaximized = false;
  bool operator==(const WindowFrame&) const = default;
};

// The settings key under which the last frame of `scene`'s windows is kept: "windowFrame." and
// the scene's identifier.
[[nodiscard]] std::string windowFrameKey(std::string_view scene);

// The frame kept for `scene`: none when nothing is kept or the value is not a dictionary with a
// whole "width" and "height" of at least 1 (a missing "maximized" is false).
[[nodiscard]] std::optional<WindowFrame> storedWindowFrame(const kf::Defaults& settings,
                                                           std::string_view scene);

// Keeps `frame` as `scene`'s. A frame without area (a window never shown) is not kept, and the
// frame already kept is not written again, so nothing hears of a change that is none.
void storeWindowFrame(kf::Defaults& settings, std::string_view scene, const WindowFrame& frame);

// The size a new window of a scene opens at: the kept frame's, each side at most the screen's
// (a frame kept on a larger screen, or a window resized past the screen, would open partly out
// of reach), or `defaultSize` when no frame is kept. Without a known screen the kept size stands.
[[nodiscard]] SceneRegistry::Size openingSize(const std::optional<WindowFrame>& stored,
                                              SceneRegistry::Size defaultSize,
                                              const std::optional<SceneRegistry::Size>& screen);

}  // namespace kestrow::shell
