#pragma once

#include <optional>
#include <set>
#include <unordered_map>

#include "platform/base/Text.h"

namespace kestrow::highlighting {

// The languages whose code blocks go to highlight.js: the hints that name them and which need a
// language file of their own. Fixed tables, built once; readable from any thread.
namespace HighlightJSRegistry {

// Lower-case hint to highlight.js language identifier (55 hints).
[[nodiscard]] const std::unordered_map<kf::Text, kf::Text>& languageAliases();
// The 24 identifiers.
[[nodiscard]] const std::set<kf::Text>& canonicalIDs();
// The identifiers loaded from a language file of their own on first use.
[[nodiscard]] const std::set<kf::Text>& perLanguagePacks();

// Exact, case-sensitive lookup: callers lower-case the hint first.
[[nodiscard]] std::optional<kf::Text> canonicalize(kf::TextView hint);

}  // namespace HighlightJSRegistry

}  // namespace kestrow::highlighting
