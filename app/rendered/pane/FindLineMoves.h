#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "app/rendered/pane/SectionSlicePlanner.h"
#include "core/markup/FindDirective.h"

namespace kestrow::rendered {

// Whether two lists of find directives are the same directives in the same order, some of them
// on other lines: what an edit above a directive does to the list.
[[nodiscard]] bool sameDirectivesOnOtherLines(const std::vector<markup::FindDirective>& before,
                                              const std::vector<markup::FindDirective>& after);

// The indexes of the directives that `current` holds on other lines than `built`, in order; none
// when the lists are not the same directives (see `sameDirectivesOnOtherLines`). What
// `drawsTheSameUnderMovedDirectives` finds of the two lists before it looks at a unit, for a
// caller that asks of many units built under one list.
[[nodiscard]] std::optional<std::vector<size_t>> movedDirectives(
    const std::vector<markup::FindDirective>& built,
    const std::vector<markup::FindDirective>& current);

// `drawsTheSameUnderMovedDirectives` for lists of the same directives, given `moved`, what
// `movedDirectives` found of them.
[[nodiscard]] bool drawsTheSameWithDirectivesMoved(
    const RenderedFlatUnit& unit, const std::vector<markup::FindDirective>& built,
    const std::vector<markup::FindDirective>& current, const std::vector<size_t>& moved);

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
