#include "core/formatting/TypographicTransforms.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/base/CaseFold.h"
#include "platform/base/CharClass.h"
#include "platform/base/Regex.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::formatting::TextStylizer {

namespace {

constexpr char16_t ellipsis = u'\u2026';
constexpr char16_t emDash = u'\u2014';
constexpr char16_t enDash = u'\u2013';
constexpr char16_t multiplicationSign = u'\u00D7';
constexpr char16_t minusSign = u'\u2212';

// The three fixed patterns, compiled once per process (a function-local static is initialised
// once, under the language's own guard). They are constants: failing to compile one is a
// programming error, so it stops the process.
kf::Regex mustCompile(kf::TextView pattern) {
  auto compiled = kf::Regex::compile(pattern);
  if (!compiled) std::abort();
  return std::move(*compiled);
}

const kf::Regex& multiplicationPattern() {
  static const kf::Regex pattern = mustCompile(u"(\\d)\\s*x\\s*(\\d)");
  return pattern;
}

const kf::Regex& minusPattern() {
  static const kf::Regex pattern = mustCompile(u"(\\d) - (\\d)");
  return pattern;
}

const kf::Regex& colorCodePattern() {
  static const kf::Regex pattern = mustCompile(u"#[0-9A-Fa-f]{6}\\b|#[0-9A-Fa-f]{3}\\b");
  return pattern;
}

bool isBlankUnit(char16_t unit) { return unit == u' ' || unit == u'\t'; }

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Whether `unit` may be a decimal digit or part of one: the ASCII digits, and every unit from the
// first other one (U+0660) up, surrogates included.
bool mayBeDigitUnit(char16_t unit) { return (unit >= u'0' && unit <= u'9') || unit >= 0x0660; }

kf::TextView slice(kf::TextView text, kf::Range range) {
  return text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

std::vector<kf::TextView> characterViews(kf::TextView text) {
  std::vector<kf::TextView> characters;
  const std::vector<kf::Range> ranges = kf::graphemeRanges(text);
  characters.reserve(ranges.size());
  for (const kf::Range& range : ranges) characters.push_back(slice(text, range));
  return characters;
}

// Records a walking transform's length changes. Their offsets are offsets of the transform's
// input, so they are converted to the source through the map as it stood before the walk, and
// only then added (rising positions, so no addition moves a later one).
struct PendingShift {
  int64_t inputOffset = 0;
  int64_t extra = 0;  // added to the converted source offset
  int64_t delta = 0;
};

void commitWalk(RangeMap& map, const std::vector<PendingShift>& shifts,
                std::vector<ReplacementRecord> replacements) {
  std::vector<std::pair<int64_t, int64_t>> changes;
  changes.reserve(shifts.size());
  for (const PendingShift& shift : shifts) {
    changes.emplace_back(map.sourceOffset(shift.inputOffset) + shift.extra, shift.delta);
  }
  map.addShifts(changes);
  map.applyReplacements(std::move(replacements));
}

// Replaces the given matches (ranges of `text`, rising and apart), leaving alone those `keep`
// accepts, and records the changes in one batch, as a walk does: a match's offset in the input
// of this pass converts to the source through the map as it stood before the pass, which is
// exact because the pass's own earlier changes lie before it. `keep` sees the current text:
// what is written so far followed by the rest of the input.
template <typename Keep>
kf::Text replaceMatches(kf::TextView text, const std::vector<kf::Range>& matches,
                        kf::TextView replacement, RangeMap& map, Keep keep) {
  if (matches.empty()) return kf::Text(text);
  kf::Text output;
  output.reserve(text.size());
  std::vector<PendingShift> shifts;
  std::vector<ReplacementRecord> replacements;
  int64_t cursor = 0;  // in `text`
  const auto m = static_cast<int64_t>(replacement.size());
  for (const kf::Range& match : matches) {
    output.append(slice(text, {.location = cursor, .length = match.location - cursor}));
    cursor = match.location;
    if (keep(output, text.substr(static_cast<size_t>(match.location)))) continue;
    if (m != match.length) {
      shifts.push_back({.inputOffset = match.location, .extra = 0, .delta = m - match.length});
    }
    replacements.push_back(
        {.location = match.location, .length = match.length, .replacementLength = m});
    output.append(replacement);
    cursor = match.end();
  }
  output.append(text.substr(static_cast<size_t>(cursor)));
  commitWalk(map, shifts, std::move(replacements));
  return output;
}

// The case-insensitive, character-aligned matches of each pair, replaced pair after pair.
template <size_t N, typename Keep>
kf::Text replacePairs(kf::TextView text, const std::array<TextReplacementPair, N>& pairs,
                      RangeMap& map, Keep keep) {
  kf::Text current(text);
  for (const TextReplacementPair& pair : pairs) {
    // The common case: most texts hold no unit that could start the pair, or not followed by
    // the rest of it, as "(see above)" or "HOME-12".
    if (!mayMatchIgnoringCase(current, pair.text)) continue;
    current =
        replaceMatches(current, kf::findAllCi(current, pair.text), pair.replacement, map, keep);
  }
  return current;
}

char16_t asciiLower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit; }

bool isDigitUnit(char16_t unit) { return !isSurrogate(unit) && kf::isDecimalDigit(unit); }

// The scalar that ends just before `offset` (U+FFFD for a lone surrogate).
char32_t scalarBefore(kf::TextView text, size_t offset) {
  const char16_t unit = text[offset - 1];
  if (unit >= 0xDC00 && unit <= 0xDFFF && offset >= 2) {
    return kf::scalarAt(text, static_cast<int64_t>(offset - 2));
  }
  return kf::scalarAt(text, static_cast<int64_t>(offset - 1));
}

bool isLetterCharacter(const ContextCharacter& character) {
  return character && kf::isLetter(*character);
}

}  // namespace

// Only the term's first unit folds to a text holding it, and an ASCII unit folds to itself
// lowered: a match starts at that unit and goes on with the term's units in either case, or with
// a non-ASCII unit, which may fold to anything (then the search decides).
bool mayMatchIgnoringCase(kf::TextView text, kf::TextView term) {
  for (size_t at = text.find(term.front()); at != kf::TextView::npos;
       at = text.find(term.front(), at + 1)) {
    size_t k = 1;
    while (k < term.size() && at + k < text.size() && text[at + k] < 0x80 &&
           asciiLower(text[at + k]) == asciiLower(term[k])) {
      ++k;
    }
    if (k == term.size() || (at + k < text.size() && text[at + k] >= 0x80)) return true;
  }
  return false;
}

kf::Text collapseWhitespace(kf::TextView text, RangeMap& map) {
  // Only a run of blanks changes, and such a run stands side by side in the units too: a line
  // without one is read once, without a character walk.
  const auto blankPair = std::ranges::adjacent_find(
      text, [](char16_t a, char16_t b) { return isBlankUnit(a) && isBlankUnit(b); });
  if (blankPair == text.end()) return kf::Text(text);
  kf::Text output;
  output.reserve(text.size());
  std::vector<PendingShift> shifts;
  std::vector<ReplacementRecord> replacements;
  const std::vector<kf::Range> characters = kf::graphemeRanges(text);
  const auto isBlank = [&](size_t i) {
    return characters[i].length == 1 && isBlankUnit(text[size_t(characters[i].location)]);
  };
  size_t i = 0;
  while (i < characters.size()) {
    if (!isBlank(i)) {
      output.append(slice(text, characters[i]));
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < characters.size() && isBlank(j)) ++j;
    const auto n = static_cast<int64_t>(j - i);
    if (n == 1) {
      output.push_back(text[size_t(characters[i].location)]);
    } else {
      const int64_t start = characters[i].location;
      output.push_back(u' ');
      shifts.push_back({.inputOffset = start, .extra = 1, .delta = 1 - n});
      replacements.push_back({.location = start, .length = n, .replacementLength = 1});
    }
    i = j;
  }
  commitWalk(map, shifts, std::move(replacements));
  return output;
}

kf::Text trimTrailingWhitespace(kf::TextView text, RangeMap& map) {
  size_t end = text.size();
  while (end > 0 && isBlankUnit(text[end - 1])) --end;
  const auto removed = static_cast<int64_t>(text.size() - end);
  if (removed == 0) return kf::Text(text);
  const auto start = static_cast<int64_t>(end);
  commitWalk(map, {{.inputOffset = start, .extra = 0, .delta = -removed}},
             {{.location = start, .length = removed, .replacementLength = 0}});
  return kf::Text(text.substr(0, end));
}

kf::Text replaceArrows(kf::TextView text, RangeMap& map) {
  // An arrow near "://" belongs to a web address: the ten units around the match's start
  // (five before it) must not hold one.
  const auto nearScheme = [](const kf::Text& written, kf::TextView rest) {
    const auto location = static_cast<int64_t>(written.size());
    const int64_t start = std::max<int64_t>(0, location - 5);
    const auto textLength = location + static_cast<int64_t>(rest.size());
    const int64_t length = std::min<int64_t>(textLength - start, 10);
    kf::Text window(kf::TextView(written).substr(static_cast<size_t>(start)));
    const int64_t fromRest = std::max<int64_t>(0, length - (location - start));
    window.append(rest.substr(0, static_cast<size_t>(fromRest)));
    window.resize(static_cast<size_t>(std::max<int64_t>(length, 0)));
    return window.find(u"://") != kf::Text::npos;
  };
  return replacePairs(text, arrowReplacements, map, nearScheme);
}

kf::Text replaceSymbols(kf::TextView text, RangeMap& map) {
  return replacePairs(text, symbolReplacements, map,
                      [](const kf::Text&, kf::TextView) { return false; });
}

kf::Text replaceStandalone(kf::TextView text, kf::TextView find, kf::TextView replacement,
                           RangeMap& map) {
  if (find.empty()) return kf::Text(text);
  std::vector<kf::Range> matches;
  kf::GraphemeCursor characters(text);
  int64_t from = 0;
  while (true) {
    const kf::Range match = kf::findLiteral(text, find, from);
    if (!match.isFound()) break;
    from = match.end();
    const bool digitBefore = match.location > 0 && isDigitUnit(text[size_t(match.location - 1)]);
    const bool digitAfter =
        match.end() < std::ssize(text) && isDigitUnit(text[size_t(match.end())]);
    // A match that cuts a character apart ("1/2" of "1/2" and a combining mark) is no match.
    const bool whole = characters.isBoundary(match.location) && characters.isBoundary(match.end());
    if (!digitBefore && !digitAfter && whole) matches.push_back(match);
  }
  return replaceMatches(text, matches, replacement, map,
                        [](const kf::Text&, kf::TextView) { return false; });
}

kf::Text enDashNumberRanges(kf::TextView text, RangeMap& /*map*/) {
  kf::Text output(text);
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != u'-') continue;
    const char32_t before = scalarBefore(text, i);
    const char32_t after = kf::scalarAt(text, static_cast<int64_t>(i + 1));
    if (kf::isNumericScalar(before) && kf::isNumericScalar(after) &&
        !kf::isWhitespaceOrNewline(before) && !kf::isWhitespaceOrNewline(after)) {
      output[i] = enDash;
    }
  }
  return output;
}

kf::Text mathOperators(kf::TextView text, RangeMap& /*map*/) {
  kf::Text output(text);
  // Each search starts a matcher of its own, and most lines hold no digit, or neither the "x" nor
  // the " - " either pattern needs: those lines skip them.
  if (!std::ranges::any_of(text, mayBeDigitUnit)) return output;
  if (text.find(u'x') != kf::TextView::npos) {
    for (const kf::RegexMatch& match : multiplicationPattern().allMatches(output)) {
      for (int64_t k = match.range.location; k < match.range.end(); ++k) {
        if (output[size_t(k)] == u'x') output[size_t(k)] = multiplicationSign;
      }
    }
  }
  if (text.find(u" - ") == kf::TextView::npos) return output;
  for (const kf::RegexMatch& match : minusPattern().allMatches(output)) {
    // The hyphen follows the first digit and its space; a digit may take two units.
    const int64_t hyphen = match.group(1).end() + 1;
    if (hyphen < std::ssize(output) && output[size_t(hyphen)] == u'-') {
      output[size_t(hyphen)] = minusSign;
    }
  }
  return output;
}

bool isOpeningContext(const std::vector<kf::TextView>& characters, size_t index,
                      const ContextCharacter& precedingChar) {
  kf::TextView deciding;
  if (index > 0 && index <= characters.size()) {
    deciding = characters[index - 1];
  } else if (index == 0 && precedingChar) {
    deciding = *precedingChar;
  } else {
    return true;
  }
  if (kf::isWhitespaceCharacter(deciding)) return true;
  static constexpr std::u16string_view openers[] = {u"(", u"[", u"{", u"\u2014", u"\u2013"};
  return std::find(std::begin(openers), std::end(openers), deciding) != std::end(openers);
}

kf::Text smartPunctuation(kf::TextView text, const TypographyLocale& locale, RangeMap& map,
                          const ContextCharacter& precedingChar,
                          const ContextCharacter& followingChar) {
  // Only quotes, three dots and two hyphens change, as characters of their own and so as units
  // side by side: a line without any is read once, without a character walk.
  if (text.find_first_of(u"\"'") == kf::TextView::npos && text.find(u"...") == kf::TextView::npos &&
      text.find(u"--") == kf::TextView::npos) {
    return kf::Text(text);
  }
  const std::vector<kf::TextView> characters = characterViews(text);
  const size_t count = characters.size();
  const auto is = [&](size_t i, kf::TextView what) { return i < count && characters[i] == what; };
  kf::Text output;
  output.reserve(text.size());
  std::vector<PendingShift> shifts;
  std::vector<ReplacementRecord> replacements;
  int64_t q = 0;  // input offset of character i
  size_t i = 0;
  const auto advance = [&](size_t by) {
    for (size_t k = 0; k < by; ++k) q += static_cast<int64_t>(characters[i + k].size());
    i += by;
  };
  while (i < count) {
    if (is(i, u".") && is(i + 1, u".") && is(i + 2, u".")) {
      output.push_back(ellipsis);
      shifts.push_back({.inputOffset = q, .extra = 0, .delta = -2});
      replacements.push_back({.location = q, .length = 3, .replacementLength = 1});
      advance(3);
    } else if (is(i, u"-") && is(i + 1, u"-")) {
      if (is(i + 2, u"-")) {
        output.push_back(u'-');  // of a longer run only the last two hyphens join
        advance(1);
        continue;
      }
      output.push_back(emDash);
      shifts.push_back({.inputOffset = q, .extra = 0, .delta = -1});
      replacements.push_back({.location = q, .length = 2, .replacementLength = 1});
      advance(2);
    } else if (is(i, u"\"")) {
      // Quotes keep the length (one unit each): nothing to record.
      output.push_back(isOpeningContext(characters, i, precedingChar) ? locale.openDoubleQuote
                                                                      : locale.closeDoubleQuote);
      advance(1);
    } else if (is(i, u"'")) {
      const bool letterBefore =
          i > 0 ? kf::isLetter(characters[i - 1]) : isLetterCharacter(precedingChar);
      const bool letterAfter =
          i + 1 < count ? kf::isLetter(characters[i + 1]) : isLetterCharacter(followingChar);
      if (letterBefore && letterAfter) {
        output.push_back(u'\u2019');  // an apostrophe inside a word, in every language
      } else {
        output.push_back(isOpeningContext(characters, i, precedingChar) ? locale.openSingleQuote
                                                                        : locale.closeSingleQuote);
      }
      advance(1);
    } else {
      output.append(characters[i]);
      advance(1);
    }
  }
  commitWalk(map, shifts, std::move(replacements));
  return output;
}

std::vector<StylizationAnnotation> colorSwatches(kf::TextView text,
                                                 const std::vector<kf::Range>& excluded) {
  std::vector<StylizationAnnotation> annotations;
  if (text.find(u'#') == kf::TextView::npos) return annotations;
  for (const kf::RegexMatch& match : colorCodePattern().allMatches(text)) {
    const int64_t start = match.range.location;
    const bool isExcluded = std::any_of(excluded.begin(), excluded.end(), [&](kf::Range range) {
      return start >= range.location && start < range.end();
    });
    if (isExcluded) continue;
    if (const auto color = parseHexColor(slice(text, match.range))) {
      annotations.push_back(StylizationAnnotation::colorSwatch(match.range, *color));
    }
  }
  return annotations;
}

std::optional<StylizationColor> parseHexColor(kf::TextView code) {
  if (!code.empty() && code.front() == u'#') code.remove_prefix(1);
  kf::Text digits;
  if (code.size() == 3) {
    for (const char16_t unit : code) digits.append(2, unit);
  } else if (code.size() == 6) {
    digits = code;
  } else {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (const char16_t unit : digits) {
    uint32_t digit = 0;
    if (unit >= u'0' && unit <= u'9') {
      digit = unit - u'0';
    } else if (unit >= u'a' && unit <= u'f') {
      digit = unit - u'a' + 10;
    } else if (unit >= u'A' && unit <= u'F') {
      digit = unit - u'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return StylizationColor{.red = double((value >> 16) & 255) / 255,
                          .green = double((value >> 8) & 255) / 255,
                          .blue = double(value & 255) / 255};
}

}  // namespace kestrow::formatting::TextStylizer

namespace kestrow::formatting {

kf::Text StylizationColor::hexString() const {
  const auto component = [](double value) {
    return static_cast<int>(std::clamp(value, 0.0, 1.0) * 255);  // truncated toward zero
  };
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  kf::Text hex = u"#";
  for (const int value : {component(red), component(green), component(blue)}) {
    hex.push_back(digits[value / 16]);
    hex.push_back(digits[value % 16]);
  }
  return hex;
}

kf::Text foldedForFuzzyMatch(kf::TextView text) { return kf::foldWordsKey(text); }

}  // namespace kestrow::formatting
