#pragma once

#include <optional>

#include "app/window/MainWindowActions.h"

namespace kestrow::window {

// The window's plain-text clipboard: writes go through the clipboard's copy dispatch as plain
// text; reads ask the display's GdkClipboard and answer on the main loop (a clipboard without
// text, or a process without a display, answers none).
class GdkPlainTextClipboard final : public PlainTextClipboard {
 public:
  void setText(const kf::Text& text) override;
  kf::Task<std::optional<kf::Text>> readText() override;
};

}  // namespace kestrow::window
