#pragma once

#include <cstdint>
#include <vector>

#include "core/formatting/SourceDisplayRangeMap.h"
#include "platform/base/Text.h"

namespace kestrow::search::FindReplaceEngine {

// Appends to `units` one source range per display unit of `outer` (max(displayLength, 0) of
// them), in display order. `outer` maps a display text onto an intermediate text that `inner`
// maps onto a source; a unit's range is the union of the sources of the intermediate units it
// stands for (a linear unit stands for one, an opaque one for its segment's whole source),
// shifted by `shift`, and (notFound, 0) when none of them has a source. Appending to the
// caller's table spares a table per call: a derivation composes two maps for every plain stretch
// of every item it derives.
void appendComposedUnitSources(const formatting::SourceDisplayRangeMap& outer,
                               const formatting::SourceDisplayRangeMap& inner, int64_t shift,
                               std::vector<kf::Range>& units);

}  // namespace kestrow::search::FindReplaceEngine
