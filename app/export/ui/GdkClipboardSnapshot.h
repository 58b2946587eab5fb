#pragma once

#include <functional>
#include <optional>

#include "platform/base/Task.h"

namespace kestrow::exporting::ui {

// Reads every flavour the display's clipboard offers into memory (each at most 64 MiB; a
// flavour that gives no bytes is left out) and answers a restore that offers them again, in
// the same order, through the clipboard installed at launch. Nothing when the clipboard is
// empty or nothing could be read (a Wayland compositor answers only a focused window). Main
// thread.
[[nodiscard]] kf::Task<std::optional<std::function<void()>>> snapshotDisplayClipboard();

}  // namespace kestrow::exporting::ui
