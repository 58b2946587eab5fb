#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Text.h"

namespace kf {
inline void PrintTo(const Range& range, std::ostream* out) {
  *out << "(" << range.location << "," << range.length << ")";
}
}  // namespace kf

namespace kestrow::search::testing {

using Ranges = std::vector<kf::Range>;

inline kf::Range range(int64_t location, int64_t length) {
  return {.location = location, .length = length};
}

// A find directive on `line` for `term`, replacing it when `replacement` is given.
inline markup::FindDirective findDirective(kf::Text term, int64_t line,
                                           std::optional<kf::Text> replacement = std::nullopt) {
  return {.searchTerm = std::move(term), .replacement = std::move(replacement), .lineNumber = line};
}

// Default prefixes, no typography, the engine's default renderers.
inline FindReplaceEngine::EngineSettings defaultSettings() {
  return {.prefixMapping = markup::PrefixMapping::defaultMapping()};
}

// An item of `type` on line 0, below every directive of the tests.
inline FindReplaceEngine::ItemScope scopeOf(std::optional<markup::ItemType> type) {
  return {.itemType = type, .lineNumber = 0};
}

}  // namespace kestrow::search::testing
