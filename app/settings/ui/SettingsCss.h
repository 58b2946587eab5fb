#pragma once

#include <string>

#include "core/themes/PlatformColor.h"
#include "platform/base/Rgba.h"

namespace kestrow::settings::ui {

// A colour as CSS writes it ("rgba(r,g,b,a)"), channels clamped; never a decimal comma.
[[nodiscard]] std::string cssColour(const kf::Rgba& colour);
// A theme colour as it is drawn now, its alpha multiplied by `opacity`.
[[nodiscard]] std::string cssColour(const themes::PlatformColor& colour, double opacity);

// One style sheet on the default display, kept for the life of the process like the display it
// styles; installed at the first load and reloaded only when its text changes. Nothing without
// a display. Main thread.
class DisplayStyleSheet {
 public:
  void load(std::string sheet);

 private:
  void* provider_ = nullptr;  // GtkCssProvider, never freed
  std::string loaded_;
};

}  // namespace kestrow::settings::ui
