#pragma once

#include "app/rendered/section/SectionServices.h"

namespace kestrow::rendered::ui {

// Copies go to the clipboard of the default display, every format as its text. Main thread.
class GdkCopyPasteboard final : public CopyPasteboard {
 public:
  void write(const kf::Text& text, CopyFormat format) override;
};

}  // namespace kestrow::rendered::ui
