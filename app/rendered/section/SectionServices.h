#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/rendered/settings/CopyFormat.h"
#include "core/markup/CalloutStore.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}

namespace kestrow::rendered {

// Where the rendered views put what the user copies. The application writes to the desktop
// clipboard; tests record.
class CopyPasteboard {
 public:
  virtual ~CopyPasteboard() = default;
  // The copy text in the document format it was built in; the rich flavours the format calls
  // for are made from that text when it is written.
  virtual void write(const kf::Text& text, CopyFormat format) = 0;
};

// The stored callout definitions ("calloutDefinitions"): the built-in two while the key is
// absent or does not decode.
[[nodiscard]] markup::CalloutStore storedCalloutStore(const kf::Defaults& defaults);

// A copy flash covers the copied view with a rounded rectangle of the theme's copy-flash colour
// at this opacity, so that the view stays readable under it.
inline constexpr double copyFlashOpacity = 0.25;
inline constexpr double copyFlashCornerRadius = 6;

// The flash's fill fades in and out ease-out over this long (seconds).
inline constexpr double copyFlashFadeSeconds = 0.15;

// What a copy flash fills with, given the theme's copy-flash colour: the colour drawn at the
// flash opacity (a translucent theme colour stays that much fainter).
[[nodiscard]] constexpr kf::Rgba copyFlashFill(kf::Rgba themeColor) {
  return themeColor.withAlpha(themeColor.alpha * copyFlashOpacity);
}

// The flash a copy shows: on at `start`, off `copyFlashDuration` seconds after the latest
// start. Each start counts as a new generation, so the reset of an earlier copy never ends a
// later copy's flash. `changed` runs on every switch. Main thread; destroying the state drops
// a waiting reset.
class CopyFlashState {
 public:
  explicit CopyFlashState(std::function<void()> changed = {}) : changed_(std::move(changed)) {}
  CopyFlashState(const CopyFlashState&) = delete;
  CopyFlashState& operator=(const CopyFlashState&) = delete;

  void start();
  void cancel();
  [[nodiscard]] bool isFlashing() const { return isFlashing_; }
  [[nodiscard]] uint64_t generation() const { return generation_; }

 private:
  void set(bool value);

  std::function<void()> changed_;
  bool isFlashing_ = false;
  uint64_t generation_ = 0;
  kf::MainTimer reset_;
};

}  // namespace kestrow::rendered
