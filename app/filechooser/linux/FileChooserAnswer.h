#pragma once

#include <filesystem>
#include <optional>

#include <glibmm/refptr.h>

#include "platform/base/Task.h"

namespace Gtk {
class FileChooserNative;
}

namespace kestrow::platform {

// Shows `chooser` and waits for the user's answer: the chosen file's local path, or none when
// the dialog was cancelled or the choice has no local path. A chooser without a parent window
// is made modal to the application's active window. Once answered, the dialog hides and the
// chooser is let go of in the same turn, which destroys its dialog: the toolkit answers an
// accessibility question about a window beyond its shown ones (asked with a count from before
// the dialog closed) with the window made last, and a hidden one has nothing to answer with.
kf::Task<std::optional<std::filesystem::path>> chosenPath(
    Glib::RefPtr<Gtk::FileChooserNative> chooser);

}  // namespace kestrow::platform
