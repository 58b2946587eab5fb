#pragma once

#include <functional>
#include <memory>

#include "app/window/MainWindowActions.h"
#include "app/window/WindowServices.h"

namespace Gtk {
class Window;
}  // namespace Gtk

namespace kestrow::window::ui {

// The application's automation service as a window's automation hooks (looked up on each call,
// so a window made before the container still reaches it). Its requests to select a note or to
// open the note browser reach every window through the program's window requests.
[[nodiscard]] std::shared_ptr<AutomationWindowHooks> programAutomationHooks();

// Today's note through the application's automation service, shown through the container's
// in-app navigator.
[[nodiscard]] std::shared_ptr<DailyNoteOpening> programDailyNotes();

// The Import Note command of a window: the desktop's open dialog, modal to the window `parent`
// gives, then the application's import service over the automation's file import.
[[nodiscard]] std::shared_ptr<NoteImporting> programNoteImporting(
    std::function<Gtk::Window*()> parent);

}  // namespace kestrow::window::ui
