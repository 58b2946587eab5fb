#pragma once

#include <string>

#include "app/themes/CssColour.h"

namespace kestrow::settings::ui {

using themes::cssColour;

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
