#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <sigc++/signal.h>

#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

// Which of its two values a named colour takes.
enum class ColorAppearance : uint8_t { light, dark };

// The desktop's named colours, the one place where a `SystemColor` name becomes an sRGB value.
// GTK has no live named colours and no accent colour, so each name has a fixed light and a
// fixed dark value ("controlAccentColor" is a fixed blue) and the current appearance picks one.
// Main thread only.
class SystemColors {
 public:
  SystemColors() = default;
  SystemColors(const SystemColors&) = delete;
  SystemColors& operator=(const SystemColors&) = delete;

  // The process-wide table, created on first use.
  static SystemColors& shared();

  // The 25 names theme documents may name, exact and case-sensitive: twelve semantic colours
  // ("labelColor", …) and thirteen hues without a final "Color" ("systemBlue", …).
  static const std::vector<kf::Text>& names();
  static bool hasName(kf::TextView name);

  // The colour of `name` in the current appearance; none for a name not in the table.
  [[nodiscard]] std::optional<kf::Rgba> color(kf::TextView name) const;
  // The colour of `name` in `appearance`, whichever is current.
  [[nodiscard]] static std::optional<kf::Rgba> color(kf::TextView name, ColorAppearance appearance);

  [[nodiscard]] bool isDark() const { return dark_; }
  // Switches the appearance; emits `changed` only when it really switched.
  void setDark(bool dark);

  // The system's colours changed: anything baked from them must be rebuilt.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  bool dark_ = false;
  sigc::signal<void()> changed_;
};

}  // namespace kestrow::themes
