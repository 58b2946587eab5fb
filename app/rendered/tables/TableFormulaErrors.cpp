/*
 * Turns the evaluator's terse messages into translatable sentences and finds them again by source
 * range. formulaErrorSentence tries the unknown and ambiguous reference messages first, then whole
 * messages, then known prefixes, and ends in a general sentence. For a reference message the name
 * at fault is read from the formula's source, not from the message, and normalizedReferenceName
 * decides whether it can be shown. The functions keep no state between calls.
 */
#include "app/rendered/tables/TableFormulaErrors.h"

#include <array>

#include "core/markup/InlineSpanScanner.h"
#include "core/markup/ItemType.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CharClass.h"
#include "platform/base/L10n.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::rendered::tables {

namespace {

// A message the evaluator writes whole, and its sentence.
struct FixedSentence {
  std::string_view message;
  const char* sentence;
  const char* comment;
};

// Messages are compared whole and byte for byte, so case counts: "Circular" would miss the first
// entry. A sentence need not be its message plus a full stop: "Can't raise unit to a power" gains
// an "a".
constexpr std::array fixedSentences = {
    FixedSentence{"circular", "Circular reference.",
                  "Table formula error for a circular cell dependency"},
    FixedSentence{"not a number", "Not a number.",
                  "Table formula error when a referenced cell is not numeric"},
    FixedSentence{"no cell above", "No cell above.",
                  "Table formula error when above() is used in the first data row"},
    FixedSentence{"multi-word column references must be quoted, for example \"Unit Price\"",
                  "Multi-word column references must be quoted, for example \"Unit Price\".",
                  "Table formula error explaining how to quote a multi-word column name"},
    FixedSentence{"column reference outside an aggregate", "Column reference outside an aggregate.",
                  "Table formula error when a whole-column series escapes an aggregate function"},
    FixedSentence{"Invalid expression", "Invalid expression.", "Formula error"},
    FixedSentence{"Empty expression", "Empty expression.", "Formula error"},
    FixedSentence{"Incompatible units", "Incompatible units.", "Formula error"},
    FixedSentence{"Can't multiply units", "Can't multiply units.", "Formula error"},
    FixedSentence{"Division by zero", "Division by zero.", "Formula error"},
    FixedSentence{"Can't divide by a unit", "Can't divide by a unit.", "Formula error"},
    FixedSentence{"Can't raise unit to a power", "Can't raise a unit to a power.", "Formula error"},
    FixedSentence{"Can't add dates", "Can't add dates.", "Formula date arithmetic error"},
    FixedSentence{"Date arithmetic requires a duration", "Date arithmetic requires a duration.",
                  "Formula date arithmetic error"},
    FixedSentence{"Date arithmetic requires a whole number of days",
                  "Date arithmetic requires a whole number of days.",
                  "Formula date arithmetic error"},
    FixedSentence{"Multiplication is not defined for dates",
                  "Multiplication is not defined for dates.", "Formula date arithmetic error"},
    FixedSentence{"Division is not defined for dates", "Division is not defined for dates.",
                  "Formula date arithmetic error"},
    FixedSentence{"Power is not defined for dates", "Power is not defined for dates.",
                  "Formula date arithmetic error"},
    FixedSentence{"Negation is not defined for dates", "Negation is not defined for dates.",
                  "Formula date arithmetic error"},
    FixedSentence{"Can't compare dates with numbers", "Can't compare dates with numbers.",
                  "Formula date comparison error"},
    FixedSentence{"Unexpected end of expression", "Unexpected end of expression.", "Formula error"},
    FixedSentence{"Missing closing parenthesis", "Missing closing parenthesis.", "Formula error"},
    FixedSentence{"Invalid number", "Invalid number.", "Formula error"},
    FixedSentence{"Missing row key", "Missing row key.", "Table formula error"},
    FixedSentence{"Row key must be an identifier or quoted name",
                  "Row key must be an identifier or quoted name.", "Table formula error"},
    FixedSentence{"Missing closing bracket", "Missing closing bracket.", "Table formula error"},
    FixedSentence{"Empty quoted name", "Empty quoted name.", "Table formula error"},
    FixedSentence{"Unterminated quoted name", "Unterminated quoted name.", "Table formula error"},
    FixedSentence{"Missing value", "Missing value.", "Formula conversion error"},
    FixedSentence{"No source unit for conversion", "No source unit for conversion.",
                  "Formula conversion error"},
    FixedSentence{"Conversion failed", "Conversion failed.", "Formula conversion error"},
    FixedSentence{"Expected ',' or ')'", "Expected ',' or ')'.", "Formula syntax error"},
    FixedSentence{"Expected ';' or ')'", "Expected ';' or ')'.", "Formula syntax error"},
};

// A message that names what it is about after a prefix.
struct NamingSentence {
  // Ends in a colon and a space, so the rest starts directly with the name: "Unknown unit: kgg"
  // leaves "kgg" and gives "Unknown unit kgg."
  std::string_view prefix;
  const char* sentence;  // "%@" stands for the rest of the message
  const char* comment;
};

constexpr std::array namingSentences = {
    NamingSentence{"Unknown function: ", "Unknown function %@.",
                   "Formula error naming an unknown function"},
    NamingSentence{"Unknown unit: ", "Unknown unit %@.", "Formula error naming an unknown unit"},
    NamingSentence{"Undefined variable: ", "Undefined variable %@.",
                   "Formula error naming an undefined variable"},
    NamingSentence{"Unexpected character: ", "Unexpected character %@.",
                   "Formula syntax error naming an unexpected character"},
    NamingSentence{"Invalid number: ", "Invalid number %@.",
                   "Formula error naming an invalid numeric token"},
};

}  // namespace

kf::Text formulaErrorSentence(std::string_view message, kf::TextView source) {
  // Tested by its beginning because a suggestion may follow in the same message. The name comes
  // from the formula and the suggestion from the message, so either can be missing alone.
  if (message.starts_with("unknown column")) {
    return unknownReferenceSentence(false, columnNameFromFormula(source),
                                    suggestionFromEvaluatorMessage(message, "unknown column"));
  }
  if (message.starts_with("unknown row")) {
    return unknownReferenceSentence(true, rowKeyFromFormula(source),
                                    suggestionFromEvaluatorMessage(message, "unknown row"));
  }
  if (message == "ambiguous row") {
    // For Price[Tea] the key is Tea and the sentence "Ambiguous row Tea."; where no plain key can
    // be read, the sentence goes without one.
    if (const auto key = rowKeyFromFormula(source)) {
      return kf::trf("Ambiguous row %@.",
                     "Table formula error for a row key that matches multiple rows", *key);
    }
    return kf::tr("Ambiguous row.", "Table formula error for a row key that matches multiple rows");
  }
  for (const FixedSentence& fixed : fixedSentences) {
    if (message == fixed.message) return kf::tr(fixed.sentence, fixed.comment);
  }
  for (const NamingSentence& naming : namingSentences) {
    // A message that is the prefix alone names nothing and falls through.
    if (message.size() > naming.prefix.size() && message.starts_with(naming.prefix)) {
      // The length test above leaves at least one character here. "Unknown unit: " alone goes on
      // to the fallback and reads "Formula error: Unknown unit: ."
      return kf::trf(naming.sentence, naming.comment,
                     kf::toUtf16(message.substr(naming.prefix.size())));
    }
  }
  return kf::trf("Formula error: %@",
                 "Fallback table formula tooltip preserving the evaluator's full error",
                 sentenceCased(kf::toUtf16(message)));
}

// Picks one of four whole sentences for a column or for a row, by which of name and suggestion is
// present. The numbered placeholders let a translation put name and suggestion in another order.
kf::Text unknownReferenceSentence(bool isRow, const std::optional<kf::Text>& name,
                                  const std::optional<kf::Text>& suggestion) {
  if (!isRow) {
    if (name && suggestion) {
      return kf::trf("Unknown column %1$@. Did you mean \"%2$@\"?",
                     "Table formula error with a misspelled column and suggested correction", *name,
                     *suggestion);
    }
    if (name) {
      return kf::trf("Unknown column %@.", "Table formula error naming an unknown column", *name);
    }
    if (suggestion) {
      return kf::trf("Unknown column. Did you mean \"%@\"?",
                     "Table formula error with a suggested column correction", *suggestion);
    }
    return kf::tr("Unknown column.", "Table formula error");
  }
  if (name && suggestion) {
    return kf::trf("Unknown row %1$@. Did you mean \"%2$@\"?",
                   "Table formula error with a misspelled row key and suggested correction", *name,
                   *suggestion);
  }
  if (name) {
    return kf::trf("Unknown row %@.", "Table formula error naming an unknown row key", *name);
  }
  if (suggestion) {
    return kf::trf("Unknown row. Did you mean \"%@\"?",
                   "Table formula error with a suggested row correction", *suggestion);
  }
  return kf::tr("Unknown row.", "Table formula error");
}

// Cuts the suggestion out by matching the fixed text on both sides: with kind "unknown column",
// the message unknown column — did you mean "Price"? gives Price. Any other tail, or none, gives
// no suggestion.
std::optional<kf::Text> suggestionFromEvaluatorMessage(std::string_view message,
                                                       std::string_view kind) {
  const std::string opener = std::string(kind) + " \u2014 did you mean \"";
  constexpr std::string_view closer = "\"?";
  // The opener ends in a quote and the closer begins with one, so a message ending in mean "?
  // passes both text tests with one shared quote. Without the length test, the length given to
  // substr below would wrap round and "?" would come back as the suggestion.
  if (!message.starts_with(opener) || !message.ends_with(closer) ||
      message.size() < opener.size() + closer.size()) {
    return std::nullopt;
  }
  return kf::toUtf16(message.substr(opener.size(), message.size() - opener.size() - closer.size()));
}

// Looks for a bracket before parentheses: Price["Tea"] gives Price, sum("Unit Price") gives Unit
// Price and a bare Price gives itself. The piece cut out may still be an expression, such as
// sum(Price) from round(sum(Price)); normalizedReferenceName then refuses it.
std::optional<kf::Text> columnNameFromFormula(kf::TextView source) {
  const kf::Text trimmed = kf::trimmedWhitespaceAndNewlines(source);
  // A view into the local copy, which has to live until the return; the name handed back owns its
  // text.
  const kf::TextView text = trimmed;
  if (const size_t bracket = text.find(u'['); bracket != kf::TextView::npos) {
    return normalizedReferenceName(text.substr(0, bracket));
  }
  const size_t open = text.find(u'(');
  const size_t close = text.rfind(u')');
  if (open != kf::TextView::npos && close != kf::TextView::npos && close > open) {
    return normalizedReferenceName(text.substr(open + 1, close - open - 1));
  }
  return normalizedReferenceName(text);
}

// Takes the widest bracket pair: Price["Tea"] gives Tea, while A[x] + B[y] leaves x] + B[y, which
// is refused for its brackets.
std::optional<kf::Text> rowKeyFromFormula(kf::TextView source) {
  const size_t open = source.find(u'[');
  const size_t close = source.rfind(u']');
  if (open == kf::TextView::npos || close == kf::TextView::npos || close <= open) {
    return std::nullopt;
  }
  return normalizedReferenceName(source.substr(open + 1, close - open - 1));
}

// Trims, takes off one pair of quotes, then checks what remains. One forbidden character refuses
// the whole text, so an expression such as Price * 2 is not shown as if it were a column's name.
std::optional<kf::Text> normalizedReferenceName(kf::TextView text) {
  kf::Text name = kf::trimmedWhitespaceAndNewlines(text);
  if (name.empty()) return std::nullopt;
  // A lone quote is both front and back, so the size test keeps it from counting as a pair; the
  // loop below then refuses it.
  if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') {
    name = name.substr(1, name.size() - 2);
    if (name.empty()) return std::nullopt;
  }
  // Walks whole code points rather than UTF-16 units, so a letter stored as a surrogate pair is
  // judged as one letter and not as two halves.
  for (const char32_t scalar : kf::scalars(name)) {
    const bool allowed = kf::isLetterScalar(scalar) || kf::isNumericScalar(scalar) ||
                         scalar == U'_' || kf::isWhitespaceOrNewline(scalar);
    if (!allowed) return std::nullopt;
  }
  return name;
}

// Upper-cases the first grapheme only, so a letter and its combining marks are handled together,
// and leaves the rest as it came: "no cell" gives "No cell." Empty text returns early because
// back() needs a character.
kf::Text sentenceCased(kf::TextView text) {
  if (text.empty()) return {};
  const auto first = static_cast<size_t>(kf::nextGraphemeBoundary(text, 0));
  kf::Text cased = kf::upperDefault(text.substr(0, first)) + kf::Text(text.substr(first));
  const char16_t last = cased.back();
  if (last != u'.' && last != u'?' && last != u'!') cased += u'.';
  return cased;
}

// Keys each sentence by location and length. emplace does not overwrite, so of two errors with the
// same range the first in the list stays.
FormulaErrorMap formulaErrorMap(const std::vector<TableFormulaErrorPresentation>& errors) {
  FormulaErrorMap map;
  for (const auto& error : errors) {
    map.emplace(std::pair{error.sourceRange.location, error.sourceRange.length}, error.sentence);
  }
  return map;
}

std::optional<kf::Text> formulaErrorSentenceAt(const FormulaErrorMap& map, kf::Range spanRange) {
  const auto found = map.find({spanRange.location, spanRange.length});
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// The result counts math embeds, not segments, and keeps equal contents: its second entry is the
// second math embed, whatever lies between.
std::vector<kf::Text> mathEmbedContents(const std::vector<formatting::InlineSegment>& segments) {
  std::vector<kf::Text> contents;
  for (const auto& segment : segments) {
    const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
    if (embed != nullptr && embed->type == formatting::InlineEmbedType::math) {
      contents.push_back(embed->content.rawText);
    }
  }
  return contents;
}

}  // namespace kestrow::rendered::tables
