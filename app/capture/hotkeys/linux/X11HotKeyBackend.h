#pragma once

#include <memory>

#include <gdk/gdk.h>

#include "app/capture/hotkeys/GlobalHotKeyManager.h"

namespace kestrow::platform {

// The hot-key backend of `display`: key grabs on the root window on X11; the desktop portal's
// global shortcuts on Wayland; elsewhere one whose every grab fails (the desktop binds the
// application's actions instead).
[[nodiscard]] std::unique_ptr<capture::hotkeys::HotKeyBackend> makeHotKeyBackend(
    GdkDisplay* display);

}  // namespace kestrow::platform
