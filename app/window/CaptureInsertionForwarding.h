#pragma once

#include <memory>

#include <sigc++/connection.h>

#include "app/window/MainWindowActions.h"

namespace kestrow::capture {
class QuickCaptureService;
}  // namespace kestrow::capture

namespace kestrow::window {

// Hands every insertion the quick-capture service leaves to the windows' requests, where the
// window whose editor shows the note takes it at once. The service learns the outcome within
// the same call: a taken insertion is cleared on its side too; one that no window took is
// withdrawn from the requests and stays pending, so the service appends it to the file.
// Disconnect the connection to stop. Main thread.
[[nodiscard]] sigc::connection forwardCaptureInsertions(
    const std::shared_ptr<WindowRequests>& requests,
    const std::shared_ptr<capture::QuickCaptureService>& service);

}  // namespace kestrow::window
