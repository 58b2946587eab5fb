#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/FindReplaceEngine.h"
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

// One of `list`, drawn from `random`.
template <class List>
auto pickFrom(std::mt19937& random, const List& list) {
  return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
}

// `count` directives on lines 1000 on that swap words of a long note: each finds one of `words`
// and mostly replaces it by another (sometimes by one of `otherReplacements`, sometimes not at
// all); one in ten is confined to bullets, and with `headings`, one in ten to one of them.
inline std::vector<markup::FindDirective> wordSwapDirectives(
    std::mt19937& random, int count, const std::vector<kf::Text>& words,
    const std::vector<kf::Text>& otherReplacements, const std::vector<kf::Text>& headings = {}) {
  std::vector<markup::FindDirective> directives;
  for (int k = 0; k < count; ++k) {
    std::optional<kf::Text> replacement;
    const auto kind = random() % 10;
    if (kind < 7) replacement = pickFrom(random, words);
    if (kind == 7) replacement = pickFrom(random, otherReplacements);
    markup::FindDirective directive = findDirective(pickFrom(random, words), 1000 + k, replacement);
    if (random() % 10 == 0) directive.targetType = markup::ItemType::bullet;
    if (!headings.empty() && random() % 10 == 0) {
      directive.locationHeading = pickFrom(random, headings);
    }
    directives.push_back(std::move(directive));
  }
  return directives;
}

// One of `templates` with each "{w}" in it replaced by one of `words`.
inline kf::Text filledTemplate(std::mt19937& random, const std::vector<kf::Text>& templates,
                               const std::vector<kf::Text>& words) {
  kf::Text source = pickFrom(random, templates);
  for (auto at = source.find(u"{w}"); at != kf::Text::npos; at = source.find(u"{w}")) {
    source.replace(at, 3, pickFrom(random, words));
  }
  return source;
}

// The reaching bits of `scope` (bit k % 64 of word k / 64 for directive k), as a display pass
// hands them to the engine.
inline std::vector<uint64_t> reachingBits(const std::vector<markup::FindDirective>& directives,
                                          const FindReplaceEngine::ItemScope& scope) {
  std::vector<uint64_t> reaching((directives.size() + 63) / 64, 0);
  for (std::size_t k = 0; k < directives.size(); ++k) {
    if (FindReplaceEngine::directiveApplies(directives[k], scope)) {
      reaching[k / 64] |= uint64_t{1} << (k % 64);
    }
  }
  return reaching;
}

}  // namespace kestrow::search::testing
