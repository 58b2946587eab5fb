// Name handling shared by table formulas: normalisation, plain names, words of a header, the
// column lookup and the "did you mean" suggestion.
#include <algorithm>

#include "core/math/TableFormula.h"
#include "core/math/UnitRegistry.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CharClass.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::math {

namespace {

// Cuts the text at the boundaries kf::GraphemeCursor reports, so a letter and its combining accent
// stay in one element. Empty text gives an empty vector.
std::vector<kf::Text> graphemes(kf::TextView text) {
  std::vector<kf::Text> result;
  kf::GraphemeCursor cursor(text);
  int64_t at = 0;
  const auto size = static_cast<int64_t>(text.size());
  while (at < size) {
    // The clamp keeps each step at one code unit or more and inside the text, so the loop ends and
    // substr stays in range whatever the cursor returns.
    const int64_t next = std::min(size, std::max(at + 1, cursor.next(at)));
    result.emplace_back(text.substr(static_cast<size_t>(at), static_cast<size_t>(next - at)));
    at = next;
  }
  return result;
}

bool isNameCharacter(kf::TextView grapheme) {
  return grapheme == u"_" || kf::isLetter(grapheme) || kf::isNumeric(grapheme);
}

// Characters compared by their canonical composition, so "é" and "e\u0301" are one character.
std::vector<kf::Text> comparableCharacters(std::string_view utf8) {
  std::vector<kf::Text> characters = graphemes(kf::toUtf16(utf8));
  for (kf::Text& character : characters) character = kf::nfc(character);
  return characters;
}

}  // namespace

// Gives the key under which headers and typed names meet, so both sides must pass through it
// before they are compared. Only the ends are trimmed: "  Unit Price " becomes "unit price", with
// its inner space kept.
std::string TableFormulaEvaluator::normalizedColumnName(std::string_view name) {
  // Nearly every name is ASCII: trim and lower it directly, the same as the folding below.
  if (std::all_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t begin = 0;
    size_t end = name.size();
    while (begin < end && isSpace(name[begin])) ++begin;
    while (end > begin && isSpace(name[end - 1])) --end;
    std::string result(name.substr(begin, end - begin));
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
  }
  const kf::Text wide = kf::toUtf16(name);
  return kf::toUtf8(kf::foldCasePosix(kf::trimmedWhitespaceAndNewlinesView(wide)));
}

// Tells whether a name could be read as a single identifier: "q1_total" passes, while "1st" fails
// on its first character and "unit price" on the space. The empty check must come first, as
// front() and begin() + 1 need an element.
bool isPlainName(std::string_view text) {
  const std::vector<kf::Text> characters = graphemes(kf::toUtf16(text));
  if (characters.empty()) return false;
  if (characters.front() != u"_" && !kf::isLetter(characters.front())) return false;
  return std::all_of(characters.begin() + 1, characters.end(),
                     [](const kf::Text& c) { return isNameCharacter(c); });
}

// Splits at every character that can't be part of a name and normalises the pieces, so "Unit Price
// (net)" gives "net", "price" and "unit". Repeated words collapse in the set.
std::set<std::string> identifierWords(std::string_view text) {
  std::set<std::string> words;
  std::string piece;
  const auto flush = [&] {
    if (!piece.empty()) words.insert(TableFormulaEvaluator::normalizedColumnName(piece));
    piece.clear();
  };
  for (const kf::Text& character : graphemes(kf::toUtf16(text))) {
    if (isNameCharacter(character)) {
      piece += kf::toUtf8(character);
    } else {
      flush();
    }
  }
  // The last word has no separator after it; without this call "price" would be lost from "unit
  // price".
  flush();
  words.erase(std::string());
  return words;
}

// Levenshtein distance over whole characters, with insertion, deletion and substitution costing 1
// each. The limit caps the result only when one side is empty; otherwise the full distance is
// returned and may exceed it, so the caller still has to compare.
int64_t editDistance(std::string_view a, std::string_view b, int64_t limit) {
  const std::vector<kf::Text> x = comparableCharacters(a);
  const std::vector<kf::Text> y = comparableCharacters(b);
  if (x.empty()) return std::min(static_cast<int64_t>(y.size()), limit + 1);
  if (y.empty()) return std::min(static_cast<int64_t>(x.size()), limit + 1);
  std::vector<int64_t> previous(y.size() + 1);
  std::vector<int64_t> current(y.size() + 1);
  // Row zero: building the first j characters of b from nothing takes j insertions.
  for (size_t j = 0; j <= y.size(); ++j) previous[j] = static_cast<int64_t>(j);
  for (size_t i = 1; i <= x.size(); ++i) {
    current[0] = static_cast<int64_t>(i);
    for (size_t j = 1; j <= y.size(); ++j) {
      const int64_t substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
      // In order: drop a character of a, insert one of b, or carry on from the diagonal, which is
      // free when the characters match.
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    // After the swap the finished row is in previous, which is why the result is read from there.
    // The old row left in current is overwritten from index 0.
    std::swap(previous, current);
  }
  return previous[y.size()];
}

// Returns the nearest candidate in its trimmed original spelling, though distances are measured on
// normalised names. Nothing is suggested for names under four characters.
std::optional<std::string> closestCandidate(std::string_view name,
                                            const std::vector<std::string>& candidates) {
  const std::string q = TableFormulaEvaluator::normalizedColumnName(name);
  const auto qCount = static_cast<int64_t>(graphemes(kf::toUtf16(q)).size());
  if (qCount < 4) return std::nullopt;
  std::optional<std::pair<std::string, int64_t>> kept;
  for (const std::string& candidate : candidates) {
    const std::string t = kf::toUtf8(kf::trimmedWhitespaceAndNewlinesView(kf::toUtf16(candidate)));
    if (t.empty() || t.find('"') != std::string::npos) continue;
    const std::string n = TableFormulaEvaluator::normalizedColumnName(t);
    if (n == q) continue;
    const auto nCount = static_cast<int64_t>(graphemes(kf::toUtf16(n)).size());
    const int64_t longer = std::max(qCount, nCount);
    // A quarter of the longer name, rounded down, capped at 3. As the name has at least four
    // characters here, 4 to 7 allow one edit, 8 to 11 two, and 12 or more three.
    const int64_t limit = longer > 3 ? std::min<int64_t>(longer / 4, 3) : 1;
    // Each edit changes the length by at most one, so a larger difference already rules the
    // candidate out without filling the distance table.
    if (std::abs(qCount - nCount) > limit) continue;
    const int64_t d = editDistance(q, n, limit);
    // The strict comparison lets the earliest candidate win a tie.
    if (d <= limit && (!kept || d < kept->second)) kept.emplace(t, d);
  }
  if (!kept) return std::nullopt;
  return kept->first;
}

std::string appendingSuggestion(std::string error, std::string_view name,
                                const std::vector<std::string>& candidates) {
  if (const auto candidate = closestCandidate(name, candidates)) {
    error += " \u2014 did you mean \"" + *candidate + "\"?";
  }
  return error;
}

ColumnLookup::ColumnLookup(const std::vector<std::string>& headerNames)
    : candidateNames(headerNames) {
  for (size_t i = 0; i < headerNames.size(); ++i) {
    const std::string k = TableFormulaEvaluator::normalizedColumnName(headerNames[i]);
    // A blank header can't be referenced, but it still uses up its position, so later columns keep
    // their true index.
    if (k.empty()) continue;
    if (!isPlainName(k)) headersRequiringQuotes.push_back(k);
    // For "Price", "PRICE" and "price" at 0, 1 and 2, the first is stored, the second removes it
    // and marks the key ambiguous, and the third is kept out by that mark. A key is therefore
    // never in both containers.
    if (const auto found = columns.find(k); found != columns.end()) {
      columns.erase(found);
      ambiguous.insert(k);
    } else if (!ambiguous.contains(k)) {
      columns.emplace(k, static_cast<int64_t>(i));
    }
  }
}

// The order of checks picks the message: an ambiguous name fails without a suggestion, and a word
// taken from a longer header gets the multi-word error before any spelling suggestion is tried.
MathResult<int64_t> ColumnLookup::resolve(std::string_view name) const {
  const std::string k = TableFormulaEvaluator::normalizedColumnName(name);
  if (const auto found = columns.find(k); found != columns.end()) return found->second;
  if (ambiguous.contains(k))
    return mathError(std::string(TableFormulaEvaluator::unknownColumnError));
  for (const std::string& header : headersRequiringQuotes) {
    // With a header "unit price", the bare name "price" ends up here.
    if (identifierWords(header).contains(k)) {
      return mathError(std::string(TableFormulaEvaluator::multiWordColumnError));
    }
  }
  return mathError(appendingSuggestion(std::string(TableFormulaEvaluator::unknownColumnError), name,
                                       candidateNames));
}

// Scans the text without parsing it or knowing the headers, and answers true when in doubt. False
// means that each word found was a constant, a unit after a number or closing parenthesis, or a
// function name outside the two lists.
bool TableFormulaEvaluator::expressionMayReferenceColumn(std::string_view expression) {
  const std::vector<kf::Text> characters = graphemes(kf::toUtf16(expression));
  const auto isSpace = [](const kf::Text& c) { return kf::isWhitespaceCharacter(c); };
  size_t i = 0;
  while (i < characters.size()) {
    const kf::Text& c = characters[i];
    if (c == u"\"") return true;
    if (c != u"_" && !kf::isLetter(c)) {
      ++i;
      continue;
    }
    const size_t start = i;
    kf::Text name;
    while (i < characters.size() && isNameCharacter(characters[i])) name += characters[i++];
    size_t after = i;
    while (after < characters.size() && isSpace(characters[after])) ++after;
    const std::string normalized = normalizedColumnName(kf::toUtf8(name));
    // A word before "(" is a function name. Outside the two lists it is skipped alone, and the
    // scan goes on into its arguments, so a column inside the parentheses is still found.
    if (after < characters.size() && characters[after] == u"(") {
      const auto& context = contextFunctionNames();
      const auto& conditional = conditionalAggregateFunctionNames();
      if (std::find(context.begin(), context.end(), normalized) != context.end() ||
          std::find(conditional.begin(), conditional.end(), normalized) != conditional.end()) {
        return true;
      }
      continue;
    }
    if (MathContext::constants().contains(normalized)) continue;
    if (!UnitRegistry::lookup(kf::TextView(name))) return true;
    // A unit name counts as a unit only after a number or ")". In "5 km" the look back from "km"
    // skips the space and meets "5", so the scan goes on; in "km + 5" nothing precedes it, so it
    // may be a column.
    size_t before = start;
    while (before > 0 && isSpace(characters[before - 1])) --before;
    if (before == 0) return true;
    const kf::Text& previous = characters[before - 1];
    if (previous == u")" || kf::isNumeric(previous)) continue;
    return true;
  }
  return false;
}

}  // namespace kestrow::math
