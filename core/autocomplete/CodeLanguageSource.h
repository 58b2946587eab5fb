#pragma once

#include <cstdint>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "core/autocomplete/SuggestionRanking.h"
#include "platform/base/Text.h"

namespace kestrow::autocomplete {

// Completes the language hint glued to a code block's prefix. The language table belongs to
// autocomplete alone: the highlighter keeps its own registry and alias rules. Stateless; any
// thread.
struct CodeLanguageSource {
  // `canonical` is what goes into the note; both it and the aliases are lower case.
  using Language = VocabularyName;

  // The 57 languages, alphabetical by canonical name. Built once, read-only.
  static const std::vector<Language>& languages();

  // Best first, at most `limit` (the vocabulary ranking of SuggestionRanking.h).
  [[nodiscard]] std::vector<Suggestion> suggestions(kf::TextView query, int64_t limit) const;
};

}  // namespace kestrow::autocomplete
