/*
 * Keeps one small dictionary per scene in the settings and works out a new window's opening size
 * from it. Reading checks each value, since the settings may hold anything; writing first reads
 * the kept frame back to compare. The size calculation touches no settings and takes the frame
 * already read.
 */
#include "app/shell/WindowFrame.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/base/Defaults.h"
#include "platform/base/PlistValue.h"

namespace kestrow::shell {
namespace {

constexpr std::string_view widthKey = "width";
constexpr std::string_view heightKey = "height";
constexpr std::string_view maximizedKey = "maximized";

// A side read from the store: a whole number of pixels, at least 1 and within an int.
std::optional<int> storedSide(const kf::PlistDictionary& frame, std::string_view key) {
  const auto found = frame.find(key);
  if (found == frame.end()) return std::nullopt;
  const int64_t* side = found->second.getIf<int64_t>();
  // A value of another type gives null here. The range is checked before the cast narrows it, so
  // 3000000000 is refused instead of turning into a wrong size.
  if (side == nullptr || *side < 1 || *side > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*side);
}

}  // namespace

std::string windowFrameKey(std::string_view scene) { return "windowFrame." + std::string(scene); }

std::optional<WindowFrame> storedWindowFrame(const kf::Defaults& settings, std::string_view scene) {
  const std::optional<kf::PlistDictionary> frame = settings.dictionaryForKey(windowFrameKey(scene));
  if (!frame) return std::nullopt;
  const std::optional<int> width = storedSide(*frame, widthKey);
  const std::optional<int> height = storedSide(*frame, heightKey);
  // One bad side discards the whole frame, whereas a "maximized" that is not a boolean just counts
  // as false.
  if (!width || !height) return std::nullopt;
  bool isMaximized = false;
  if (const auto found = frame->find(maximizedKey); found != frame->end()) {
    if (const bool* value = found->second.getIf<bool>()) isMaximized = *value;
  }
  return WindowFrame{.width = *width, .height = *height, .isMaximized = isMaximized};
}

void storeWindowFrame(kf::Defaults& settings, std::string_view scene, const WindowFrame& frame) {
  if (frame.width < 1 || frame.height < 1) return;
  // With nothing usable kept, the left side is empty and never equals a frame, so a first frame,
  // or one replacing a malformed value, is written.
  if (storedWindowFrame(settings, scene) == frame) return;
  settings.set(windowFrameKey(scene),
               kf::PlistDictionary{{std::string(widthKey), frame.width},
                                   {std::string(heightKey), frame.height},
                                   {std::string(maximizedKey), frame.isMaximized}});
}

SceneRegistry::Size openingSize(const std::optional<WindowFrame>& stored,
                                SceneRegistry::Size defaultSize,
                                const std::optional<SceneRegistry::Size>& screen) {
  if (!stored) return defaultSize;
  SceneRegistry::Size size{.width = stored->width, .height = stored->height};
  // A screen reporting a zero side counts as unknown; otherwise the window would shrink to
  // nothing. Each side is limited alone: 2560 x 900 kept, on a 1920 x 1080 screen, opens at 1920 x
  // 900.
  if (screen && screen->width > 0 && screen->height > 0) {
    size.width = std::min(size.width, screen->width);
    size.height = std::min(size.height, screen->height);
  }
  return size;
}

}  // namespace kestrow::shell
