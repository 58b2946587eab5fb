#pragma once

#include <memory>

#include "app/window/MainWindowActions.h"
#include "app/window/WindowServices.h"

namespace kestrow::window::ui {

// The requests every main window of the program observes. The quick-capture service's pending
// insertion reaches the windows through it: the window whose editor shows the note takes it
// at once; one that no window took is withdrawn, so the service appends it to the file. Its
// settings request is the menus' (the settings router's flag, kept equal both ways).
[[nodiscard]] std::shared_ptr<WindowRequests> programWindowRequests();

// The application's quick-capture service as a window's editor tracking (looked up on each
// report, so a window made before the container still reaches it).
[[nodiscard]] std::shared_ptr<CaptureEditorTracking> programCaptureTracking();

}  // namespace kestrow::window::ui
