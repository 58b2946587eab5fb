#include "core/search/FuzzyMatcher.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <functional>

#include "core/search/SearchableText.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CaseFoldSearch.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::search {
namespace {

bool isAsciiText(kf::TextView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

char16_t asciiLowerUnit(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
}

// The cursor walk shared by the plain and the folded ordered prefix tests: each query word takes
// the first candidate word at or after the cursor that it begins, and the cursor moves past it.
// `begins(candidateWord, queryWord)` is the prefix test; a template, as the walk runs for every
// candidate of a pool.
template <class PrefixTest>
bool orderedPrefixWalk(size_t queryCount, size_t candidateCount, const PrefixTest& begins) {
  if (queryCount == 0 || candidateCount == 0) return false;
  size_t cursor = 0;
  for (size_t q = 0; q < queryCount; ++q) {
    while (cursor < candidateCount && !begins(cursor, q)) ++cursor;
    if (cursor == candidateCount) return false;
    ++cursor;
  }
  return true;
}

bool foldedOrderedPrefix(const WordList& queryWords, const WordList& candidateWords) {
  WordList foldedQuery;
  foldedQuery.reserve(queryWords.size());
  for (const auto& word : queryWords) foldedQuery.push_back(FuzzyMatcher::fold(word));
  // A candidate word is folded once, when the walk first reaches it.
  std::vector<std::optional<kf::Text>> foldedCandidate(candidateWords.size());
  return orderedPrefixWalk(queryWords.size(), candidateWords.size(), [&](size_t c, size_t q) {
    if (!foldedCandidate[c]) foldedCandidate[c] = FuzzyMatcher::fold(candidateWords[c]);
    return kf::hasPrefix(*foldedCandidate[c], foldedQuery[q]);
  });
}

// The plain ordered prefix test over any list read by index as texts or views.
template <class Words>
bool plainOrderedPrefix(const WordList& queryWords, const Words& candidateWords) {
  return orderedPrefixWalk(queryWords.size(), candidateWords.size(), [&](size_t c, size_t q) {
    return kf::hasPrefix(candidateWords[c], queryWords[q]);
  });
}

template <class Words>
bool sameWords(const Words& a, const WordList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](kf::TextView x, kf::TextView y) { return kf::textEqual(x, y); });
}

// The decision once the prefix matches are known: a lone exact match settles a tie, two exact
// matches (identical candidates) stay ambiguous like any other tie.
MatchResult decide(const std::vector<int64_t>& prefixMatches,
                   const std::function<bool(int64_t)>& isExact) {
  if (prefixMatches.empty()) return MatchResult::noMatch();
  if (prefixMatches.size() == 1) return MatchResult::matched(prefixMatches.front());
  std::optional<int64_t> onlyExact;
  int exactCount = 0;
  for (int64_t index : prefixMatches) {
    if (!isExact(index)) continue;
    onlyExact = index;
    if (++exactCount > 1) break;
  }
  if (exactCount == 1) return MatchResult::matched(*onlyExact);
  return MatchResult::ambiguous(prefixMatches);
}

std::vector<FuzzyMatcher::RankedMatch> rank(
    size_t candidateCount, int64_t limit,
    const std::function<std::optional<double>(size_t)>& scoreOf) {
  const size_t cap = static_cast<size_t>(std::max<int64_t>(limit, 0));
  std::vector<FuzzyMatcher::RankedMatch> ranked;
  // A small limit over many candidates must not reserve for all of them.
  ranked.reserve(std::min(cap > SIZE_MAX / 2 ? SIZE_MAX : cap * 2, candidateCount));
  for (size_t i = 0; i < candidateCount; ++i) {
    if (auto score = scoreOf(i)) {
      ranked.push_back({.index = static_cast<int64_t>(i), .score = *score});
    }
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.index < b.index;
  });
  if (ranked.size() > cap) ranked.resize(cap);
  return ranked;
}

// The display words of candidate `i`. A display list shorter than the word list (a caller's
// mistake) reads as absent display words rather than past its end.
const std::optional<WordList>& displayAt(const std::vector<std::optional<WordList>>& display,
                                         size_t i) {
  static const std::optional<WordList> none;
  return i < display.size() ? display[i] : none;
}

std::optional<double> greater(std::optional<double> a, std::optional<double> b) {
  if (!a) return b;
  if (!b) return a;
  return std::max(*a, *b);
}

// The decision over `count` candidates whose words are `wordsAt(i)` and whose display words are
// `*displayOf(i)` when that is not null: the body every display-aware `match` shares, whether
// its caller holds the lists or borrows them.
template <class WordsAt, class DisplayOf>
MatchResult matchWithDisplay(kf::TextView query, size_t count, const WordsAt& wordsAt,
                             const DisplayOf& displayOf) {
  const WordList queryWords = FuzzyMatcher::words(query);
  if (queryWords.empty()) return MatchResult::noMatch();
  std::vector<int64_t> prefixMatches;
  for (size_t i = 0; i < count; ++i) {
    const auto* display = displayOf(i);
    if (FuzzyMatcher::isOrderedPrefixMatch(queryWords, wordsAt(i)) ||
        (display != nullptr && FuzzyMatcher::isOrderedPrefixMatch(queryWords, *display))) {
      prefixMatches.push_back(static_cast<int64_t>(i));
    }
  }
  return decide(prefixMatches, [&](int64_t i) {
    const auto index = static_cast<size_t>(i);
    const auto* display = displayOf(index);
    return sameWords(wordsAt(index), queryWords) ||
           (display != nullptr && sameWords(*display, queryWords));
  });
}

}  // namespace

MatchResult FuzzyMatcher::match(kf::TextView query, const std::vector<WordList>& candidateWords) {
  const WordList queryWords = words(query);
  if (queryWords.empty()) return MatchResult::noMatch();
  std::vector<int64_t> prefixMatches;
  for (size_t i = 0; i < candidateWords.size(); ++i) {
    if (isOrderedPrefixMatch(queryWords, candidateWords[i])) {
      prefixMatches.push_back(static_cast<int64_t>(i));
    }
  }
  return decide(prefixMatches, [&](int64_t i) {
    return sameWords(candidateWords[static_cast<size_t>(i)], queryWords);
  });
}

MatchResult FuzzyMatcher::match(kf::TextView query, const std::vector<WordList>& candidateWords,
                                const std::vector<std::optional<WordList>>& displayCandidateWords) {
  return matchWithDisplay(
      query, candidateWords.size(), [&](size_t i) -> const WordList& { return candidateWords[i]; },
      [&](size_t i) -> const WordList* {
        const auto& display = displayAt(displayCandidateWords, i);
        return display ? &*display : nullptr;
      });
}

MatchResult FuzzyMatcher::match(kf::TextView query, std::span<const WordList* const> candidateWords,
                                std::span<const WordList* const> displayCandidateWords) {
  assert(candidateWords.size() == displayCandidateWords.size());
  return matchWithDisplay(
      query, candidateWords.size(), [&](size_t i) -> const WordList& { return *candidateWords[i]; },
      [&](size_t i) { return displayCandidateWords[i]; });
}

MatchResult FuzzyMatcher::match(
    kf::TextView query, std::span<const markup::SharedWordList* const> candidateWords,
    std::span<const markup::SharedWordList* const> displayCandidateWords) {
  assert(candidateWords.size() == displayCandidateWords.size());
  return matchWithDisplay(
      query, candidateWords.size(),
      [&](size_t i) -> const markup::SharedWordList& { return *candidateWords[i]; },
      [&](size_t i) { return displayCandidateWords[i]; });
}

MatchResult FuzzyMatcher::settleAmongMatches(
    kf::TextView query, std::span<const WordList* const> candidateWords,
    std::span<const WordList* const> displayCandidateWords) {
  return settleAmongMatchesOfWords(words(query), candidateWords, displayCandidateWords);
}

namespace {

// The body of both settles, over borrowed lists of either kind.
template <class Words>
MatchResult settleOfWords(const WordList& queryWords, std::span<const Words* const> candidateWords,
                          std::span<const Words* const> displayCandidateWords) {
  assert(candidateWords.size() == displayCandidateWords.size());
  if (queryWords.empty()) return MatchResult::noMatch();
  std::vector<int64_t> prefixMatches(candidateWords.size());
  for (size_t i = 0; i < prefixMatches.size(); ++i) {
    assert((FuzzyMatcher::isOrderedPrefixMatch(queryWords, *candidateWords[i]) ||
            (displayCandidateWords[i] != nullptr &&
             FuzzyMatcher::isOrderedPrefixMatch(queryWords, *displayCandidateWords[i]))) &&
           "every candidate handed in matches");
    prefixMatches[i] = static_cast<int64_t>(i);
  }
  return decide(prefixMatches, [&](int64_t i) {
    const auto index = static_cast<size_t>(i);
    const Words* display = displayCandidateWords[index];
    return sameWords(*candidateWords[index], queryWords) ||
           (display != nullptr && sameWords(*display, queryWords));
  });
}

}  // namespace

MatchResult FuzzyMatcher::settleAmongMatchesOfWords(
    const WordList& queryWords, std::span<const WordList* const> candidateWords,
    std::span<const WordList* const> displayCandidateWords) {
  return settleOfWords(queryWords, candidateWords, displayCandidateWords);
}

MatchResult FuzzyMatcher::settleAmongMatches(
    kf::TextView query, std::span<const markup::SharedWordList* const> candidateWords,
    std::span<const markup::SharedWordList* const> displayCandidateWords) {
  return settleAmongMatchesOfWords(words(query), candidateWords, displayCandidateWords);
}

MatchResult FuzzyMatcher::settleAmongMatchesOfWords(
    const WordList& queryWords, std::span<const markup::SharedWordList* const> candidateWords,
    std::span<const markup::SharedWordList* const> displayCandidateWords) {
  return settleOfWords(queryWords, candidateWords, displayCandidateWords);
}

MatchResult FuzzyMatcher::match(kf::TextView query, const std::vector<kf::Text>& candidates) {
  const WordList queryWords = words(query);
  if (queryWords.empty()) return MatchResult::noMatch();
  std::vector<WordList> candidateWords;
  candidateWords.reserve(candidates.size());
  std::vector<int64_t> prefixMatches;
  for (size_t i = 0; i < candidates.size(); ++i) {
    candidateWords.push_back(words(candidates[i]));
    if (foldedOrderedPrefix(queryWords, candidateWords.back())) {
      prefixMatches.push_back(static_cast<int64_t>(i));
    }
  }
  return decide(prefixMatches, [&](int64_t i) {
    return sameWords(candidateWords[static_cast<size_t>(i)], queryWords);
  });
}

bool FuzzyMatcher::isOrderedPrefixMatch(const WordList& queryWords,
                                        const WordList& candidateWords) {
  return plainOrderedPrefix(queryWords, candidateWords);
}

bool FuzzyMatcher::isOrderedPrefixMatch(const WordList& queryWords,
                                        const markup::SharedWordList& candidateWords) {
  return plainOrderedPrefix(queryWords, candidateWords);
}

bool FuzzyMatcher::matches(const WordList& queryWords, kf::TextView target) {
  return foldedOrderedPrefix(queryWords, words(target));
}

std::optional<double> FuzzyMatcher::score(const WordList& queryWords,
                                          const WordList& candidateWords) {
  const size_t n = candidateWords.size();
  if (n == 0) return std::nullopt;
  double position = 0;
  double coverage = 0;
  size_t cursor = 0;
  for (const auto& queryWord : queryWords) {
    const kf::Text foldedQuery = fold(queryWord);
    while (cursor < n && !kf::hasPrefix(fold(candidateWords[cursor]), foldedQuery)) ++cursor;
    if (cursor == n) return std::nullopt;
    // Lengths are those of the words as given, not of their folded forms.
    const auto candidateLength = std::max<int64_t>(kf::charCount(candidateWords[cursor]), 1);
    coverage +=
        static_cast<double>(kf::charCount(queryWord)) / static_cast<double>(candidateLength);
    position += 1.0 / static_cast<double>(cursor + 1);
    ++cursor;
  }
  return 1.0 / static_cast<double>(n) + position + coverage;
}

std::vector<FuzzyMatcher::RankedMatch> FuzzyMatcher::rankedMatches(
    kf::TextView query, const std::vector<WordList>& candidateWords, int64_t limit) {
  const WordList queryWords = words(query);
  if (queryWords.empty()) return {};
  return rank(candidateWords.size(), limit,
              [&](size_t i) { return score(queryWords, candidateWords[i]); });
}

std::vector<FuzzyMatcher::RankedMatch> FuzzyMatcher::rankedMatches(
    kf::TextView query, const std::vector<WordList>& candidateWords,
    const std::vector<std::optional<WordList>>& displayCandidateWords, int64_t limit) {
  const WordList queryWords = words(query);
  if (queryWords.empty()) return {};
  return rank(candidateWords.size(), limit, [&](size_t i) {
    const auto& display = displayAt(displayCandidateWords, i);
    return greater(score(queryWords, candidateWords[i]),
                   display ? score(queryWords, *display) : std::nullopt);
  });
}

std::vector<FuzzyMatcher::RankedMatch> FuzzyMatcher::rankedMatches(
    kf::TextView query, const std::vector<kf::Text>& candidates, int64_t limit) {
  const WordList queryWords = words(query);
  if (queryWords.empty()) return {};
  return rank(candidates.size(), limit,
              [&](size_t i) { return score(queryWords, words(candidates[i])); });
}

bool FuzzyMatcher::adaptiveMatch(kf::TextView query, kf::TextView target) {
  return AdaptiveQuery(query).matches(target);
}

FuzzyMatcher::AdaptiveQuery::AdaptiveQuery(kf::TextView query) {
  // Spaces and tabs only: a line break typed into the query is kept.
  const kf::TextView trimmed = kf::trimmedView(query);
  if (trimmed.empty()) return;
  trimmed_ = kf::Text(trimmed);
  isAscii_ = isAsciiText(trimmed);
  hasLineBreak_ = std::any_of(trimmed.begin(), trimmed.end(),
                              [](char16_t unit) { return kf::isNewline(unit); });
  // One or two letters would hit almost everything as a substring: they must begin words.
  if (kf::charCount(trimmed) > 2) {
    mode_ = Mode::contains;
    // The localized containment folds capital I to dotless i exactly when the locale's folding
    // is not the default one.
    foldsByDefault_ = !kf::localizedCiContains(u"I", u"\u0131");
    if (foldsByDefault_) foldedTrimmed_ = kf::searchFoldedForm(trimmed_);
    return;
  }
  mode_ = Mode::wordStarts;
  // Folded already: on ASCII the lower case.
  words_ = words(trimmed);
  foldedWords_.reserve(words_.size());
  for (const kf::Text& word : words_) foldedWords_.push_back(fold(word));
}

bool FuzzyMatcher::AdaptiveQuery::matches(kf::TextView target) const {
  switch (mode_) {
    case Mode::nothing:
      return false;
    case Mode::contains:
      return kf::localizedCiContains(target, trimmed_);
    case Mode::wordStarts:
      if (isAscii_ && isAsciiText(target)) return asciiWordStarts(target, false);
      return foldedOrderedPrefix(words_, words(target));
  }
  return false;
}

bool FuzzyMatcher::AdaptiveQuery::matchesSomeLine(kf::TextView text) const {
  if (mode_ == Mode::nothing) return false;
  if (isAscii_ && isAsciiText(text)) {
    // A match inside a line is one of the whole text; and one of the whole text that holds no
    // line break lies inside a single (non-empty) line.
    if (mode_ == Mode::contains && !hasLineBreak_) return kf::localizedCiContains(text, trimmed_);
    if (mode_ == Mode::wordStarts) return asciiWordStarts(text, true);
  }
  const std::vector<kf::TextView> lines = nonEmptyLines(text);
  return std::any_of(lines.begin(), lines.end(),
                     [this](kf::TextView line) { return matches(line); });
}

bool FuzzyMatcher::AdaptiveQuery::matchesSomeLine(SearchableText& text) const {
  if (mode_ == Mode::nothing) return false;
  if (text.isAscii()) return matchesSomeLine(kf::TextView(text.text()));
  if (mode_ == Mode::wordStarts) return foldedLineWordStarts(text);
  // Line breaks are characters of their own and fold to themselves, and the folded query holds
  // none: a match in the whole folded text lies inside one line, at the same character
  // boundaries as in that line folded alone.
  if (hasLineBreak_ || !foldsByDefault_) return matchesSomeLine(kf::TextView(text.text()));
  return text.holdsFolded(foldedTrimmed_);
}

bool FuzzyMatcher::AdaptiveQuery::foldedLineWordStarts(SearchableText& text) const {
  // The walk of `orderedPrefixWalk` over each line's words, starting again on every line.
  if (foldedWords_.empty()) return false;
  const SearchableText::LineWords& lines = text.lineWords();
  const kf::TextView units(lines.units);
  size_t word = 0;
  for (const uint32_t lineEnd : lines.lineEnds) {
    size_t next = 0;
    for (; word < lineEnd; ++word) {
      const uint32_t start = word == 0 ? 0 : lines.wordEnds[word - 1];
      const kf::TextView candidate = units.substr(start, lines.wordEnds[word] - start);
      if (kf::hasPrefix(candidate, foldedWords_[next]) && ++next == foldedWords_.size()) {
        return true;
      }
    }
  }
  return false;
}

namespace {

// Which ASCII characters end a word (`FuzzyMatcher::isWordBreak` of each) and which end a line.
struct AsciiClasses {
  std::array<bool, 128> wordBreak{};
  std::array<bool, 128> lineBreak{};
  AsciiClasses() {
    for (char16_t unit = 0; unit < 128; ++unit) {
      const kf::TextView character(&unit, 1);
      wordBreak[unit] = FuzzyMatcher::isWordBreak(character);
      lineBreak[unit] = kf::isNewline(unit);
    }
  }
};

const AsciiClasses& asciiClasses() {
  static const AsciiClasses classes;
  return classes;
}

// Whether the ASCII `word` begins with the lower-case ASCII `prefix`, case-insensitively (the
// folded form of an ASCII word is its lower case).
bool asciiBeginsWith(kf::TextView word, kf::TextView prefix) {
  if (prefix.size() > word.size()) return false;
  for (size_t index = 0; index < prefix.size(); ++index) {
    if (asciiLowerUnit(word[index]) != prefix[index]) return false;
  }
  return true;
}

}  // namespace

bool FuzzyMatcher::AdaptiveQuery::asciiWordStarts(kf::TextView text, bool perLine) const {
  // The walk of `orderedPrefixWalk` over the words as `words` cuts them: on ASCII every unit is
  // a character of its own but CR LF, and both of those break words.
  if (words_.empty()) return false;
  const AsciiClasses& classes = asciiClasses();
  size_t next = 0;
  size_t wordStart = 0;
  for (size_t index = 0; index <= text.size(); ++index) {
    const bool atEnd = index == text.size();
    if (!atEnd && !classes.wordBreak[text[index]]) continue;
    if (index > wordStart &&
        asciiBeginsWith(text.substr(wordStart, index - wordStart), words_[next])) {
      if (++next == words_.size()) return true;
    }
    wordStart = index + 1;
    if (perLine && !atEnd && classes.lineBreak[text[index]]) next = 0;
  }
  return false;
}

std::vector<kf::TextView> FuzzyMatcher::nonEmptyLines(kf::TextView text) {
  std::vector<kf::TextView> lines;
  size_t start = 0;
  for (size_t index = 0; index <= text.size(); ++index) {
    if (index < text.size() && !kf::isNewline(text[index])) continue;
    if (index > start) lines.push_back(text.substr(start, index - start));
    start = index + 1;
  }
  return lines;
}

bool FuzzyMatcher::isWordBreak(kf::TextView character) {
  if (character.size() == 1 &&
      std::find(delimiters.begin(), delimiters.end(), character.front()) != delimiters.end()) {
    return true;
  }
  return kf::isWhitespaceCharacter(character);
}

WordList FuzzyMatcher::words(kf::TextView text) {
  WordList result;
  kf::GraphemeCursor characters(text);
  size_t pieceStart = 0;
  size_t offset = 0;
  while (offset < text.size()) {
    const auto next = static_cast<size_t>(characters.next(static_cast<int64_t>(offset)));
    if (isWordBreak(text.substr(offset, next - offset))) {
      if (offset > pieceStart) result.push_back(fold(text.substr(pieceStart, offset - pieceStart)));
      pieceStart = next;
    }
    offset = next;
  }
  if (text.size() > pieceStart) result.push_back(fold(text.substr(pieceStart)));
  return result;
}

WordList FuzzyMatcher::wordsPreLowered(kf::TextView text,
                                       std::unordered_map<kf::Text, WordList>& cache) {
  kf::Text key(text);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  WordList result = words(text);
  cache.emplace(std::move(key), result);
  return result;
}

kf::Text FuzzyMatcher::fold(kf::TextView word) { return kf::foldWordsKey(word); }

}  // namespace kestrow::search
