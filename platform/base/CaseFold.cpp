#include "platform/base/CaseFold.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include <unicode/brkiter.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "platform/base/CaseFoldSearch.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"

namespace kf {
namespace {

constexpr const char* rootLocale = "";
constexpr const char* posixLocale = "en_US_POSIX";
constexpr char16_t capitalSigma = 0x03A3;
constexpr char16_t finalSigma = 0x03C2;
constexpr char16_t sigma = 0x03C3;

bool isAscii(TextView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

char16_t asciiLower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
}

char16_t asciiUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
}

Text asciiLowered(TextView text) {
  Text out(text);
  for (char16_t& unit : out) unit = asciiLower(unit);
  return out;
}

// Runs one of ICU's CaseMap functions into a Text, growing the buffer once if it was short.
// On an ICU failure the input is returned unchanged.
template <typename Mapper>
Text mapCase(TextView text, Mapper mapper) {
  if (text.empty()) return Text();
  Text out(text.size() + text.size() / 2 + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = mapper(text.data(), static_cast<int32_t>(text.size()), out.data(),
                          static_cast<int32_t>(out.size()), status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = mapper(text.data(), static_cast<int32_t>(text.size()), out.data(),
                    static_cast<int32_t>(out.size()), status);
  }
  if (U_FAILURE(status)) return Text(text);
  out.resize(static_cast<size_t>(length));
  return out;
}

Text toLower(TextView text, const char* locale) {
  return mapCase(text, [locale](const char16_t* source, int32_t sourceLength, char16_t* dest,
                                int32_t capacity, UErrorCode& status) {
    return icu::CaseMap::toLower(locale, 0, source, sourceLength, dest, capacity, nullptr, status);
  });
}

Text toUpper(TextView text, const char* locale) {
  return mapCase(text, [locale](const char16_t* source, int32_t sourceLength, char16_t* dest,
                                int32_t capacity, UErrorCode& status) {
    return icu::CaseMap::toUpper(locale, 0, source, sourceLength, dest, capacity, nullptr, status);
  });
}

Text foldCase(TextView text, uint32_t options) {
  return mapCase(text, [options](const char16_t* source, int32_t sourceLength, char16_t* dest,
                                 int32_t capacity, UErrorCode& status) {
    return icu::CaseMap::fold(options, source, sourceLength, dest, capacity, nullptr, status);
  });
}

// The full title-case mapping of one scalar, without looking for words.
Text titleScalar(TextView scalar) {
  return mapCase(scalar, [](const char16_t* source, int32_t sourceLength, char16_t* dest,
                            int32_t capacity, UErrorCode& status) {
    return icu::CaseMap::toTitle(
        rootLocale,
        U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT,
        nullptr, source, sourceLength, dest, capacity, nullptr, status);
  });
}

bool isTurkic(const icu::Locale& locale) {
  const std::string_view language = locale.getLanguage();
  return language == "tr" || language == "az";
}

// ---- Search --------------------------------------------------------------------------------

// A text folded character by character, with the folded and original offsets of every
// character boundary, so matches in the folded text map back to the original.
struct FoldedText {
  Text folded;
  // ICU offsets are 32-bit; half the memory of int64_t matters on long notes.
  std::vector<int32_t> foldedBoundaries;
  std::vector<int32_t> originalBoundaries;
};

bool isNfcCodePoint(char16_t unit) {
  return !U16_IS_SURROGATE(unit) && u_getIntPropertyValue(unit, UCHAR_NFC_QUICK_CHECK) == UNORM_YES;
}

// Changes_When_Casefolded is defined on the decomposed form, so a text without such scalars
// may still fold to another spelling, but never to one that is not canonically equivalent.
// The Turkic I mappings only concern scalars that change under the default folding too.
bool changesWhenCaseFolded(TextView text) {
  const auto size = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < size;) {
    UChar32 c;
    U16_NEXT(text.data(), i, size, c);
    if (u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEFOLDED)) return true;
  }
  return false;
}

void appendFoldedCharacter(TextView character, uint32_t options, Text& out) {
  // ASCII folds to ASCII lower case, except the Turkic capital I (to dotless i).
  if (character.size() == 1 && character[0] < 0x80 &&
      (options == U_FOLD_CASE_DEFAULT || character[0] != u'I')) {
    out.push_back(asciiLower(character[0]));
    return;
  }
  // A lone code point that is NFC by itself and folds to one such code point needs neither
  // normalisation: the common case for accented Latin, Greek and Cyrillic letters.
  if (character.size() == 1 && isNfcCodePoint(character[0])) {
    char16_t buffer[4];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        icu::CaseMap::fold(options, character.data(), 1, buffer, 4, nullptr, status);
    if (U_SUCCESS(status) && length == 1 && isNfcCodePoint(buffer[0])) {
      out.push_back(buffer[0]);
      return;
    }
  }
  // NFC before folding so "I\u0307" folds as "İ" does; NFC after so equivalent spellings meet.
  // Most clusters (emoji, marks on a lower-case letter, CJK) do not change when folded.
  Text composed = nfc(character);
  if (!changesWhenCaseFolded(composed)) {
    out += composed;
    return;
  }
  out += nfc(foldCase(composed, options));
}

FoldedText foldByCharacter(TextView text, uint32_t options) {
  FoldedText result;
  result.folded.reserve(text.size());
  result.foldedBoundaries.reserve(text.size() + 1);
  result.originalBoundaries.reserve(text.size() + 1);
  GraphemeCursor cursor(text);
  const auto size = static_cast<int64_t>(text.size());
  // An ASCII unit followed by another ASCII unit is a character of its own, except CR before
  // LF, and folds to itself lowered, except the capital I under the Turkic folding: such runs,
  // most of a text that is not all ASCII, are folded here without stepping character by
  // character.
  const auto foldsAlone = [&](int64_t offset) {
    const char16_t unit = text[static_cast<size_t>(offset)];
    return offset + 1 < size && unit < 0x80 && text[static_cast<size_t>(offset) + 1] < 0x80 &&
           unit != u'\r' && (options == U_FOLD_CASE_DEFAULT || unit != u'I');
  };
  for (int64_t offset = 0; offset < size;) {
    if (foldsAlone(offset)) {
      result.originalBoundaries.push_back(static_cast<int32_t>(offset));
      result.foldedBoundaries.push_back(static_cast<int32_t>(result.folded.size()));
      result.folded.push_back(asciiLower(text[static_cast<size_t>(offset)]));
      ++offset;
      continue;
    }
    const int64_t end = cursor.next(offset);
    result.originalBoundaries.push_back(static_cast<int32_t>(offset));
    result.foldedBoundaries.push_back(static_cast<int32_t>(result.folded.size()));
    appendFoldedCharacter(
        text.substr(static_cast<size_t>(offset), static_cast<size_t>(end - offset)), options,
        result.folded);
    offset = end;
  }
  result.originalBoundaries.push_back(static_cast<int32_t>(size));
  result.foldedBoundaries.push_back(static_cast<int32_t>(result.folded.size()));
  return result;
}

Text foldTerm(TextView term, uint32_t options) { return foldByCharacter(term, options).folded; }

// Index of `foldedOffset` among the folded boundaries, or -1 when it falls inside the folding
// of one character.
int64_t boundaryIndex(const FoldedText& text, int64_t foldedOffset) {
  const auto& boundaries = text.foldedBoundaries;
  const auto it = std::lower_bound(boundaries.begin(), boundaries.end(), foldedOffset);
  if (it == boundaries.end() || *it != foldedOffset) return -1;
  return it - boundaries.begin();
}

// Whether the ASCII `term` occurs in the ASCII `text` ignoring case, at a match that cuts no
// CR-LF pair: what searchFolded(text, term, U_FOLD_CASE_DEFAULT, true) finds, without folding
// copies of either.
bool asciiContainsCi(TextView text, TextView term) {
  const size_t length = term.size();
  if (length == 0 || length > text.size()) return false;
  const auto cutsCrLf = [text](size_t at) {
    return at > 0 && at < text.size() && text[at - 1] == u'\r' && text[at] == u'\n';
  };
  const char16_t first = asciiLower(term[0]);
  for (size_t at = 0; at + length <= text.size(); ++at) {
    if (asciiLower(text[at]) != first) continue;
    size_t matched = 1;
    while (matched < length && asciiLower(text[at + matched]) == asciiLower(term[matched])) {
      ++matched;
    }
    if (matched == length && !cutsCrLf(at) && !cutsCrLf(at + length)) return true;
  }
  return false;
}

// The matches of the ASCII-lowered `needle` in the ASCII-lowered `folded`, whose offsets are the
// text's own; only a CR-LF pair may not be cut.
std::vector<Range> asciiMatches(TextView folded, TextView needle, bool firstOnly) {
  std::vector<Range> matches;
  const auto cutsCrLf = [&folded](size_t at) {
    return at > 0 && at < folded.size() && folded[at - 1] == u'\r' && folded[at] == u'\n';
  };
  size_t at = folded.find(needle);
  while (at != Text::npos) {
    if (!cutsCrLf(at) && !cutsCrLf(at + needle.size())) {
      matches.push_back(Range{.location = static_cast<int64_t>(at),
                              .length = static_cast<int64_t>(needle.size())});
      if (firstOnly) break;
      at = folded.find(needle, at + needle.size());
    } else {
      at = folded.find(needle, at + 1);
    }
  }
  return matches;
}

// The matches of the folded `needle` in `folded` that start and end between characters, as
// ranges of the original text.
std::vector<Range> foldedMatches(const FoldedText& folded, TextView needle, bool firstOnly) {
  std::vector<Range> matches;
  if (needle.empty()) return matches;
  size_t at = folded.folded.find(needle);
  while (at != Text::npos) {
    const int64_t start = boundaryIndex(folded, static_cast<int64_t>(at));
    const int64_t end =
        start < 0 ? -1 : boundaryIndex(folded, static_cast<int64_t>(at + needle.size()));
    if (start >= 0 && end >= 0) {
      const int64_t location = folded.originalBoundaries[static_cast<size_t>(start)];
      matches.push_back(
          Range{.location = location,
                .length = folded.originalBoundaries[static_cast<size_t>(end)] - location});
      if (firstOnly) break;
      at = folded.folded.find(needle, at + needle.size());
    } else {
      at = folded.folded.find(needle, at + 1);
    }
  }
  return matches;
}

std::vector<Range> searchFolded(TextView text, TextView term, uint32_t options, bool firstOnly) {
  if (term.empty() || text.empty()) return {};
  const bool ascii = options == U_FOLD_CASE_DEFAULT && isAscii(text) && isAscii(term);
  if (ascii) return asciiMatches(asciiLowered(text), asciiLowered(term), firstOnly);
  const Text needle = foldTerm(term, options);
  if (needle.empty()) return {};
  return foldedMatches(foldByCharacter(text, options), needle, firstOnly);
}

// ---- Collation ------------------------------------------------------------------------------

// Collators take a while to open; each thread keeps the two it uses for the current default
// locale and reopens them when the default locale changes.
struct ThreadCollators {
  std::string localeName;
  std::unique_ptr<icu::Collator> secondary;
  std::unique_ptr<icu::Collator> numeric;
};

thread_local ThreadCollators threadCollators;

// The user's locale as the whole base layer sees it (tests can fix it with ScopedCurrentLocale),
// with what is derived from it. The id is read on every call (it may change at any time), but
// parsing it into an icu::Locale costs far more than the comparisons that usually follow, so
// each thread keeps the parse of the last id it saw.
struct LocaleFacts {
  std::string id;
  icu::Locale locale;
  bool turkic = false;
};

const LocaleFacts& currentLocaleFacts() {
  thread_local LocaleFacts facts;
  thread_local bool parsed = false;
  std::string id = currentLocaleId();
  if (!parsed || id != facts.id) {
    facts.locale = icu::Locale(id.c_str());
    facts.turkic = isTurkic(facts.locale);
    facts.id = std::move(id);
    parsed = true;
  }
  return facts;
}

const icu::Locale& currentLocale() { return currentLocaleFacts().locale; }

std::unique_ptr<icu::Collator> openCollator(const icu::Locale& locale, bool numeric) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status)) return nullptr;
  collator->setStrength(icu::Collator::SECONDARY);
  if (numeric) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  if (U_FAILURE(status)) return nullptr;
  return collator;
}

icu::Collator* defaultCollator(bool numeric) {
  auto& collators = threadCollators;
  const icu::Locale& locale = currentLocale();
  if (collators.localeName != locale.getName()) {
    collators.localeName = locale.getName();
    collators.secondary = openCollator(locale, false);
    collators.numeric = openCollator(locale, true);
  }
  return numeric ? collators.numeric.get() : collators.secondary.get();
}

int collate(TextView a, TextView b, bool numeric) {
  icu::Collator* collator = defaultCollator(numeric);
  if (collator == nullptr) return textCompare(foldCasePosix(a), foldCasePosix(b));
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = collator->compare(
      a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  if (U_FAILURE(status)) return textCompare(foldCasePosix(a), foldCasePosix(b));
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

// A word break iterator for localizedCapitalized, per thread and default locale.
struct ThreadWordBreaker {
  std::string localeName;
  std::unique_ptr<icu::BreakIterator> iterator;
};

thread_local ThreadWordBreaker threadWordBreaker;

icu::BreakIterator* defaultWordIterator() {
  auto& breaker = threadWordBreaker;
  const icu::Locale& locale = currentLocale();
  if (breaker.localeName != locale.getName() || !breaker.iterator) {
    breaker.localeName = locale.getName();
    UErrorCode status = U_ZERO_ERROR;
    breaker.iterator.reset(icu::BreakIterator::createWordInstance(locale, status));
    if (U_FAILURE(status)) breaker.iterator.reset();
  }
  return breaker.iterator.get();
}

}  // namespace

Text lowerDefault(TextView text) {
  if (isAscii(text)) return asciiLowered(text);
  // In the root locale only capital sigma maps by context (Final_Sigma). Mapping the runs
  // between capital sigmas as wholes and each capital sigma on its own is exactly a mapping
  // one scalar at a time.
  Text out;
  out.reserve(text.size());
  size_t start = 0;
  while (start <= text.size()) {
    const size_t sigmaAt = text.find(capitalSigma, start);
    const size_t end = sigmaAt == TextView::npos ? text.size() : sigmaAt;
    out += toLower(text.substr(start, end - start), rootLocale);
    if (sigmaAt == TextView::npos) break;
    out.push_back(sigma);
    start = sigmaAt + 1;
  }
  return out;
}

Text upperDefault(TextView text) {
  if (isAscii(text)) {
    Text out(text);
    for (char16_t& unit : out) unit = asciiUpper(unit);
    return out;
  }
  // Root upper-casing has no context rules, so the whole text maps as its scalars would.
  return toUpper(text, rootLocale);
}

Text lowerPosix(TextView text) {
  if (isAscii(text)) return asciiLowered(text);
  return toLower(text, posixLocale);
}

Text foldCasePosix(TextView text) {
  if (isAscii(text)) return asciiLowered(text);
  return foldCase(text, U_FOLD_CASE_DEFAULT);
}

Text stripDiacritics(TextView text) {
  // Below U+00C0 nothing decomposes and nothing is a mark.
  if (std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0xC0; })) {
    return Text(text);
  }
  const Text decomposed = nfd(text);
  Text kept;
  kept.reserve(decomposed.size());
  const auto size = static_cast<int32_t>(decomposed.size());
  for (int32_t i = 0; i < size;) {
    const int32_t start = i;
    UChar32 c;
    U16_NEXT(decomposed.data(), i, size, c);
    if (u_charType(c) != U_NON_SPACING_MARK) {
      kept.append(decomposed, static_cast<size_t>(start), static_cast<size_t>(i - start));
    }
  }
  if (kept.empty()) return Text(text);
  return nfc(kept);
}

Text foldWordsKey(TextView text) {
  if (isAscii(text)) return asciiLowered(text);
  Text key = stripDiacritics(lowerPosix(text));
  std::replace(key.begin(), key.end(), finalSigma, sigma);
  return key;
}

Text foldCiDi(TextView text) {
  if (isAscii(text)) return asciiLowered(text);
  return stripDiacritics(foldCasePosix(text));
}

Range findCi(TextView text, TextView term, int64_t from) {
  if (from < 0 || from > static_cast<int64_t>(text.size())) return Range{};
  const std::vector<Range> matches =
      searchFolded(text.substr(static_cast<size_t>(from)), term, U_FOLD_CASE_DEFAULT, true);
  if (matches.empty()) return Range{};
  return Range{.location = matches.front().location + from, .length = matches.front().length};
}

Text searchFoldedForm(TextView text) {
  // The same two spellings searchFolded compares: ASCII lowered (which is what folding each
  // ASCII character, or a CR-LF pair, on its own gives), otherwise folded character by character.
  if (isAscii(text)) return asciiLowered(text);
  return foldByCharacter(text, U_FOLD_CASE_DEFAULT).folded;
}

std::vector<Range> findAllCi(TextView text, TextView term) {
  return searchFolded(text, term, U_FOLD_CASE_DEFAULT, false);
}

struct FoldedSearchText::Folding : FoldedText {};

FoldedSearchText::FoldedSearchText(TextView text, Unfolded) : text_(text) {}

FoldedSearchText::FoldedSearchText(TextView text) : text_(text), ascii_(isAscii(text)) {
  if (ascii_) {
    lowered_ = asciiLowered(text);
  } else {
    folding_ = std::make_unique<Folding>(Folding{foldByCharacter(text, U_FOLD_CASE_DEFAULT)});
  }
}

FoldedSearchText::~FoldedSearchText() = default;
FoldedSearchText::FoldedSearchText(FoldedSearchText&&) noexcept = default;
FoldedSearchText& FoldedSearchText::operator=(FoldedSearchText&&) noexcept = default;

TextView FoldedSearchText::folded() const {
  return ascii_ ? TextView(lowered_) : TextView(folding_->folded);
}

namespace {

// How a search term folds, told in one pass over it: an ASCII term folds to itself lowered.
enum class TermForm { notAscii, lowered, withCapitals };

TermForm termFormOf(TextView term) {
  bool capitals = false;
  for (const char16_t unit : term) {
    if (unit >= 0x80) return TermForm::notAscii;
    capitals |= unit >= u'A' && unit <= u'Z';
  }
  return capitals ? TermForm::withCapitals : TermForm::lowered;
}

}  // namespace

std::vector<Range> FoldedSearchText::findAll(TextView term) const {
  // The two routes of searchFolded, with the text's side made once. An ASCII term folds to
  // itself lowered, as searchFoldedForm says, which most terms already are: those are searched
  // as they stand, with no lowered copy.
  if (term.empty() || text_.empty()) return {};
  const TermForm form = termFormOf(term);
  if (ascii_) {
    if (form == TermForm::notAscii) return searchFolded(text_, term, U_FOLD_CASE_DEFAULT, false);
    if (form == TermForm::lowered) return asciiMatches(lowered_, term, false);
    return asciiMatches(lowered_, asciiLowered(term), false);
  }
  // So the common term of a text with accents or emoji is not walked cluster by cluster each
  // time it is looked for.
  if (form == TermForm::lowered) return foldedMatches(*folding_, term, false);
  const Text needle =
      form == TermForm::withCapitals ? asciiLowered(term) : foldTerm(term, U_FOLD_CASE_DEFAULT);
  return foldedMatches(*folding_, needle, false);
}

namespace {

// Whether characters end at `offset` of `text`, whatever stands on either side beyond its two
// neighbours: at an end of the text, or between two ASCII units other than CR before LF. No
// grapheme rule joins two such units, and none that looks further back passes an ASCII unit.
bool isSpliceEdge(TextView text, size_t offset) {
  if (offset == 0 || offset >= text.size()) return true;
  const char16_t before = text[offset - 1];
  const char16_t after = text[offset];
  return before < 0x80 && after < 0x80 && !(before == u'\r' && after == u'\n');
}

}  // namespace

FoldedSearchText FoldedSearchText::copy() const {
  FoldedSearchText out(text_, Unfolded{});
  out.ascii_ = ascii_;
  out.lowered_ = lowered_;
  if (folding_) out.folding_ = std::make_unique<Folding>(*folding_);
  return out;
}

std::optional<FoldedSplice> FoldedSearchText::spliced(TextView newText,
                                                      std::span<const Range> replaced,
                                                      TextView replacement) const {
  FoldedSplice result{.text = copy()};
  std::optional<std::vector<Range>> ranges = result.text.splice(newText, replaced, replacement);
  if (!ranges) return std::nullopt;
  result.foldedReplacements = std::move(*ranges);
  return result;
}

namespace {

// Appends `text` lowered: the search fold of ASCII.
void appendAsciiLowered(Text& out, TextView text) {
  const size_t at = out.size();
  out.append(text);
  std::transform(out.begin() + std::ptrdiff_t(at), out.end(), out.begin() + std::ptrdiff_t(at),
                 asciiLower);
}

// Appends the offsets [from, to) of `offsets`, each moved by `by`.
void appendShifted(std::vector<int32_t>& out, const std::vector<int32_t>& offsets, size_t from,
                   size_t to, int64_t by) {
  const size_t at = out.size();
  out.resize(at + (to - from));
  const auto shift = static_cast<int32_t>(by);
  std::transform(offsets.begin() + std::ptrdiff_t(from), offsets.begin() + std::ptrdiff_t(to),
                 out.begin() + std::ptrdiff_t(at),
                 [shift](int32_t offset) { return offset + shift; });
}

}  // namespace

std::optional<std::vector<Range>> FoldedSearchText::splice(TextView newText,
                                                           std::span<const Range> replaced,
                                                           TextView replacement) {
  const auto oldSize =
      ascii_ ? static_cast<int64_t>(lowered_.size()) : int64_t(folding_->originalBoundaries.back());
  const auto replacementSize = static_cast<int64_t>(replacement.size());
  int64_t expected = oldSize;
  int64_t previousEnd = 0;
  for (const Range range : replaced) {
    if (range.location < previousEnd || range.length < 0 || range.end() > oldSize) {
      return std::nullopt;
    }
    previousEnd = range.end();
    expected += replacementSize - range.length;
  }
  if (expected != static_cast<int64_t>(newText.size())) return std::nullopt;

  std::vector<Range> foldedReplacements;
  foldedReplacements.reserve(replaced.size());
  if (ascii_) {
    // ASCII folds unit by unit, with no boundaries to keep: the lowered pieces are the fold.
    if (!isAscii(replacement)) return std::nullopt;
    Text& out = spareLowered_;
    out.clear();
    out.reserve(newText.size());
    int64_t from = 0;
    for (const Range range : replaced) {
      out.append(lowered_, size_t(from), size_t(range.location - from));
      foldedReplacements.push_back(
          {.location = static_cast<int64_t>(out.size()), .length = replacementSize});
      appendAsciiLowered(out, replacement);
      from = range.end();
    }
    out.append(lowered_, size_t(from));
    std::swap(lowered_, spareLowered_);
    text_ = newText;
    return foldedReplacements;
  }
  if (isAscii(newText)) {
    // A text that no longer holds anything but ASCII is searched through its lowered form.
    int64_t shift = 0;
    for (const Range range : replaced) {
      foldedReplacements.push_back({.location = range.location + shift, .length = replacementSize});
      shift += replacementSize - range.length;
    }
    lowered_.clear();
    appendAsciiLowered(lowered_, newText);
    ascii_ = true;
    spareFolding_ = std::move(folding_);
    text_ = newText;
    return foldedReplacements;
  }
  if (!spliceFolding(newText, replaced, replacement, foldedReplacements)) return std::nullopt;
  std::swap(folding_, spareFolding_);
  text_ = newText;
  return foldedReplacements;
}

bool FoldedSearchText::spliceFolding(TextView newText, std::span<const Range> replaced,
                                     TextView replacement, std::vector<Range>& foldedReplacements) {
  const FoldedText& old = *folding_;
  const auto replacementSize = static_cast<int64_t>(replacement.size());
  // An ASCII replacement without CR is one character a unit, each folded to itself lowered: it
  // is written as it stands rather than folded by character.
  const bool plainPiece = isAscii(replacement) && replacement.find(u'\r') == TextView::npos;
  const FoldedText piece =
      plainPiece ? FoldedText{} : foldByCharacter(replacement, U_FOLD_CASE_DEFAULT);
  const size_t pieceCharacters =
      plainPiece ? replacement.size() : piece.originalBoundaries.size() - 1;
  const size_t pieceFolded = plainPiece ? replacement.size() : piece.folded.size();
  if (!spareFolding_) spareFolding_ = std::make_unique<Folding>();
  FoldedText& folding = *spareFolding_;
  folding.folded.clear();
  folding.originalBoundaries.clear();
  folding.foldedBoundaries.clear();
  folding.folded.reserve(old.folded.size() + replaced.size() * pieceFolded);
  folding.originalBoundaries.reserve(old.originalBoundaries.size() +
                                     replaced.size() * pieceCharacters);
  folding.foldedBoundaries.reserve(folding.originalBoundaries.capacity());
  const auto boundaryOf = [&](int64_t offset) -> std::optional<size_t> {
    const auto& boundaries = old.originalBoundaries;
    const auto it = std::lower_bound(boundaries.begin(), boundaries.end(), offset);
    if (it == boundaries.end() || *it != offset) return std::nullopt;
    return size_t(it - boundaries.begin());
  };
  // Copies the unchanged characters [from, to) of the old folding, moved by the splices so far.
  int64_t originalShift = 0;
  const auto copyCharacters = [&](size_t from, size_t to) {
    const int64_t foldedShift =
        static_cast<int64_t>(folding.folded.size()) - old.foldedBoundaries[from];
    appendShifted(folding.originalBoundaries, old.originalBoundaries, from, to, originalShift);
    appendShifted(folding.foldedBoundaries, old.foldedBoundaries, from, to, foldedShift);
    folding.folded.append(old.folded, size_t(old.foldedBoundaries[from]),
                          size_t(old.foldedBoundaries[to] - old.foldedBoundaries[from]));
  };
  size_t from = 0;  // the old character the unchanged stretch starts at
  for (const Range range : replaced) {
    const auto start = boundaryOf(range.location);
    const auto end = boundaryOf(range.end());
    if (!start || !end || *start < from) return false;
    const int64_t newStart = range.location + originalShift;
    if (!isSpliceEdge(newText, size_t(newStart)) ||
        !isSpliceEdge(newText, size_t(newStart + replacementSize))) {
      return false;
    }
    copyCharacters(from, *start);
    const auto foldedStart = static_cast<int64_t>(folding.folded.size());
    for (size_t k = 0; k < pieceCharacters; ++k) {
      const int64_t original = plainPiece ? int64_t(k) : piece.originalBoundaries[k];
      const int64_t folded = plainPiece ? int64_t(k) : piece.foldedBoundaries[k];
      folding.originalBoundaries.push_back(static_cast<int32_t>(original + newStart));
      folding.foldedBoundaries.push_back(static_cast<int32_t>(folded + foldedStart));
    }
    if (plainPiece) {
      appendAsciiLowered(folding.folded, replacement);
    } else {
      folding.folded += piece.folded;
    }
    foldedReplacements.push_back(
        {.location = foldedStart, .length = static_cast<int64_t>(pieceFolded)});
    originalShift += replacementSize - range.length;
    from = *end;
  }
  const size_t last = old.originalBoundaries.size() - 1;
  copyCharacters(from, last);
  // The closing boundary: the end of both texts.
  folding.originalBoundaries.push_back(static_cast<int32_t>(newText.size()));
  folding.foldedBoundaries.push_back(static_cast<int32_t>(folding.folded.size()));
  return true;
}

bool FoldedSearchText::mayFind(TextView term) const {
  if (term.empty() || text_.empty()) return false;
  if (!isAscii(term)) return true;
  // An ASCII term folds to itself lowered, in either form of the text.
  const TextView folded = this->folded();
  return std::search(folded.begin(), folded.end(), term.begin(), term.end(),
                     [](char16_t unit, char16_t termUnit) {
                       return unit == asciiLower(termUnit);
                     }) != folded.end();
}

bool localizedCiContains(TextView text, TextView term) {
  if (term.empty() || text.empty()) return false;
  const bool turkic = currentLocaleFacts().turkic;
  if (!turkic && isAscii(text) && isAscii(term)) return asciiContainsCi(text, term);
  return !searchFolded(text, term, turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT,
                       true)
              .empty();
}

int localizedCiCompare(TextView a, TextView b) { return collate(a, b, false); }

int localizedStandardCompare(TextView a, TextView b) {
  const int result = collate(a, b, true);
  return result != 0 ? result : textCompare(a, b);
}

bool ciEqual(TextView a, TextView b) {
  if (a == b) return true;
  const Text aNfc = nfc(a);
  const Text bNfc = nfc(b);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t result =
      u_strCaseCompare(aNfc.data(), static_cast<int32_t>(aNfc.size()), bNfc.data(),
                       static_cast<int32_t>(bNfc.size()), U_FOLD_CASE_DEFAULT, &status);
  return U_SUCCESS(status) && result == 0;
}

Text capitalized(TextView text) {
  Text out;
  out.reserve(text.size());
  bool lastCased = false;
  const auto size = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < size;) {
    const int32_t start = i;
    UChar32 c;
    U16_NEXT_OR_FFFD(text.data(), i, size, c);
    const TextView scalar = text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start));
    if (c < 0x80) {
      const auto unit = static_cast<char16_t>(c);
      const bool letter = asciiLower(unit) != asciiUpper(unit);
      if (letter) {
        out.push_back(lastCased ? asciiLower(unit) : asciiUpper(unit));
        lastCased = true;
      } else {
        out.push_back(unit);
        if (!u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) lastCased = false;
      }
      continue;
    }
    if (u_hasBinaryProperty(c, UCHAR_CASED)) {
      out += lastCased ? lowerDefault(scalar) : titleScalar(scalar);
      lastCased = true;
    } else {
      appendScalar(out, static_cast<char32_t>(c));
      if (!u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) lastCased = false;
    }
  }
  return out;
}

Text localizedCapitalized(TextView text) {
  icu::UnicodeString string(text.data(), static_cast<int32_t>(text.size()));
  string.toTitle(defaultWordIterator(), currentLocale());
  return Text(string.getBuffer(), static_cast<size_t>(string.length()));
}

}  // namespace kf
