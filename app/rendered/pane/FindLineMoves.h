#pragma once

#include <vector>

#include "app/rendered/pane/SectionSlicePlanner.h"
#include "core/markup/FindDirective.h"

namespace kestrow::rendered {

// Whether two lists of find directives are the same directives in the same order, some of them
// on other lines: what an edit above a directive does to the list.
[[nodiscard]] bool sameDirectivesOnOtherLines(const std::vector<markup::FindDirective>& before,
                                              const std::vector<markup::FindDirective>& after);

// Whether a body of `unit` built under the directives `built` draws what one built under
// `current` would. A directive applies to the items above its line, so the lists must be the
// same directives (see `sameDirectivesOnOtherLines`) and each directive that moved must lie, in
// both lists, below every line the unit shows now or at or above all of them: it then applies
// to all of the unit's items or to none of them either way. A directive between the unit's
// lines makes the body built again.
[[nodiscard]] bool drawsTheSameUnderMovedDirectives(
    const RenderedFlatUnit& unit, const std::vector<markup::FindDirective>& built,
    const std::vector<markup::FindDirective>& current);

}  // namespace kestrow::rendered
