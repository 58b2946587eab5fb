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
// the dialog was cancelled or the choice has no local path. The dialog hides once answered.
kf::Task<std::optional<std::filesystem::path>> chosenPath(
    Glib::RefPtr<Gtk::FileChooserNative> chooser);

}  // namespace kestrow::platform
