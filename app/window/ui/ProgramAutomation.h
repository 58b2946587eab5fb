#pragma once

#include <memory>

#include "app/window/MainWindowActions.h"
#include "app/window/WindowServices.h"

namespace kestrow::window::ui {

// The application's automation service as a window's automation hooks (looked up on each call,
// so a window made before the container still reaches it). Its requests to select a note or to
// open the note browser reach every window through the program's window requests.
[[nodiscard]] std::shared_ptr<AutomationWindowHooks> programAutomationHooks();

// Today's note through the application's automation service, shown through the container's
// in-app navigator.
[[nodiscard]] std::shared_ptr<DailyNoteOpening> programDailyNotes();

}  // namespace kestrow::window::ui
