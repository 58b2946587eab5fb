#pragma once

#include "platform/base/Text.h"

namespace kestrow::shortcuts {
class ShortcutStore;
}

namespace kestrow::exporting {

// The keys of the export command as the screens name them ("Ctrl+E"): its binding in `store`
// (the user's, else the default), or the command's title when it has no keys. Main thread.
[[nodiscard]] kf::Text exportShortcutText(const shortcuts::ShortcutStore& store);
[[nodiscard]] kf::Text exportShortcutText();

}  // namespace kestrow::exporting
