#pragma once

#include "platform/base/Text.h"

namespace kestrow::search::FindReplaceEngine {

// Whether the search-folded form (kf::searchFoldedForm) of the display of `source` may hold
// `unit`, told from the source alone. `unit` is an ASCII unit that is no letter, digit or space;
// the display is deriveDisplayText's with settings as EngineSettings::engineBuilt makes them
// (any prefix mapping and item type, inline formatting on or off). False is certain; true may
// still be a display without the unit; it is the answer for a source holding the unit or a
// character that folding may change or join to its neighbours.
[[nodiscard]] bool foldedDisplayMayHold(kf::TextView source, char16_t unit);

}  // namespace kestrow::search::FindReplaceEngine
