#pragma once

#include <string>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "platform/base/Number.h"
#include "platform/base/Text.h"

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
