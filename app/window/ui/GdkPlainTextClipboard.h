#pragma once

#include <optional>

#include "app/window/MainWindowActions.h"

namespace kestrow::window {

// The window's plain-text clipboard over the display's GdkClipboard. Reads answer on the main
// loop; a clipboard without text (or a process without a display) answers none.
class GdkPlainTextClipboard final : public PlainTextClipboard {
 public:
  void setText(const kf::Text& text) override;
  kf::Task<std::optional<kf::Text>> readText() override;
};

}  // namespace kestrow::window
