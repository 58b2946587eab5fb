#pragma once

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "core/formatting/InlineSegment.h"
#include "platform/base/Text.h"

namespace kestrow::rendered::tables {

// One failed formula of a table cell: where its source text stands in the cell's projected
// source (UTF-16) and the sentence its tooltip and accessibility element give.
struct TableFormulaErrorPresentation {
  kf::Range sourceRange;
  kf::Text sentence;
  bool operator==(const TableFormulaErrorPresentation&) const = default;
};

// The sentence for the evaluator's terse `message` about the formula `source` (the math embed's
// content). Never fails: an unknown message keeps the evaluator's words.
[[nodiscard]] kf::Text formulaErrorSentence(std::string_view message, kf::TextView source);

// The sentence for an unknown column or row, naming what is known of it.
[[nodiscard]] kf::Text unknownReferenceSentence(bool isRow, const std::optional<kf::Text>& name,
                                                const std::optional<kf::Text>& suggestion);
// The name the evaluator suggests after `kind` (" — did you mean \"…\"?"), if any.
[[nodiscard]] std::optional<kf::Text> suggestionFromEvaluatorMessage(std::string_view message,
                                                                     std::string_view kind);
// The column a formula names: before "[", inside the outer "(" ")", or the whole formula.
[[nodiscard]] std::optional<kf::Text> columnNameFromFormula(kf::TextView source);
// The row key between the first "[" and the last "]".
[[nodiscard]] std::optional<kf::Text> rowKeyFromFormula(kf::TextView source);
// A reference name: trimmed, unquoted, letters, numbers, "_" and white space only.
[[nodiscard]] std::optional<kf::Text> normalizedReferenceName(kf::TextView text);
// The first character upper-cased and a full stop added unless the text ends in one of ".?!".
[[nodiscard]] kf::Text sentenceCased(kf::TextView text);

// A cell's failed formulas by source range, as the cell's text builders look them up.
using FormulaErrorMap = std::map<std::pair<int64_t, int64_t>, kf::Text>;
[[nodiscard]] FormulaErrorMap formulaErrorMap(
    const std::vector<TableFormulaErrorPresentation>& errors);
// The sentence for a formula span of the cell's text: location and length must both match.
[[nodiscard]] std::optional<kf::Text> formulaErrorSentenceAt(const FormulaErrorMap& map,
                                                             kf::Range spanRange);

// The content texts of the math embeds among `segments`, in order.
[[nodiscard]] std::vector<kf::Text> mathEmbedContents(
    const std::vector<formatting::InlineSegment>& segments);

}  // namespace kestrow::rendered::tables
