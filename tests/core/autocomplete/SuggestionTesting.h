#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "platform/base/Number.h"
#include "platform/base/Text.h"

namespace kestrow::autocomplete {

// Readable failure messages for suggestions.
inline void PrintTo(const Suggestion& suggestion, std::ostream* os) {
  *os << "{insert \"" << kf::toUtf8(suggestion.insertText) << "\", label \""
      << kf::toUtf8(suggestion.displayLabel) << "\", secondary "
      << (suggestion.secondaryText ? "\"" + kf::toUtf8(*suggestion.secondaryText) + "\""
                                   : std::string("none"))
      << ", kind " << suggestion.kind.value.index() << ", score " << suggestion.score << "}";
}

}  // namespace kestrow::autocomplete

namespace kestrow::autocomplete::testing {

// "label score, label score, …" in list order: one readable line to compare a ranking with.
inline std::string labelsAndScores(const std::vector<Suggestion>& suggestions) {
  std::string line;
  for (const Suggestion& suggestion : suggestions) {
    if (!line.empty()) line += ", ";
    line += kf::toUtf8(suggestion.displayLabel) + " " + kf::formatC("%.10g", suggestion.score);
  }
  return line;
}

// The labels alone, in list order, joined by ", ".
inline std::string labels(const std::vector<Suggestion>& suggestions) {
  std::string line;
  for (const Suggestion& suggestion : suggestions) {
    if (!line.empty()) line += ", ";
    line += kf::toUtf8(suggestion.displayLabel);
  }
  return line;
}

}  // namespace kestrow::autocomplete::testing
