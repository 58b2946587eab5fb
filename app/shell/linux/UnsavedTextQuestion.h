#pragma once

#include <functional>
#include <vector>

#include "platform/base/Text.h"

namespace Gtk {
class Window;
}  // namespace Gtk

namespace kestrow::platform {

// What the user is about to do that would drop text the editor could not write.
enum class LeavingUnsavedText { quit, closeWindow };

// Asks, in a dialog modal to `parent` (none: free-standing), whether to quit or close although
// the text of the notes titled `titles` could not be saved. `answered` gets true for "Quit
// Anyway" / "Close Anyway", false for Cancel or a dialog closed without an answer.
void askToLeaveUnsavedText(Gtk::Window* parent, LeavingUnsavedText leaving,
                           const std::vector<kf::Text>& titles,
                           std::function<void(bool goOn)> answered);

}  // namespace kestrow::platform
