#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/markup/SharedWordList.h"
#include "core/search/MatchResult.h"
#include "platform/base/Text.h"

namespace kestrow::search {

class SearchableText;

// A list of folded words, in text order, duplicates kept.
using WordList = std::vector<kf::Text>;

// Word-based matching of a few typed words against candidates: every query word must begin a
// word of the candidate, in the query's order, each candidate word serving one query word.
// Stateless; every function is pure and may run on any thread.
//
// Word lists handed in are used as they stand (callers cut them with `words`); query texts are cut
// here. Equality and prefix tests compare under canonical equivalence and never split a
// user-perceived character; word lengths count user-perceived characters.
struct FuzzyMatcher {
  struct RankedMatch {
    int64_t index = 0;  // position in the candidate list
    double score = 0;
    bool operator==(const RankedMatch&) const = default;
  };

  // Besides whitespace, these separate words.
  static constexpr std::array<char16_t, 5> delimiters = {u'/', u'.', u'@', u'_', u'-'};

  // The decision over word lists. The query is cut into folded words; candidate words are
  // compared as given, without folding. Several prefix matches are settled only by a single
  // candidate whose words equal the query words; otherwise all of them are ambiguous.
  static MatchResult match(kf::TextView query, const std::vector<WordList>& candidateWords);

  // As above; a candidate also matches through its display words when its own words do not.
  // `displayCandidateWords` must have as many entries as `candidateWords`.
  static MatchResult match(kf::TextView query, const std::vector<WordList>& candidateWords,
                           const std::vector<std::optional<WordList>>& displayCandidateWords);

  // The same decision over lists the caller keeps elsewhere: `candidateWords[i]` borrows the
  // words of candidate `i` and `displayCandidateWords[i]` its display words (null for none), so
  // a pool is matched without copying its lists. Both spans have one entry per candidate and
  // no null words.
  static MatchResult match(kf::TextView query, std::span<const WordList* const> candidateWords,
                           std::span<const WordList* const> displayCandidateWords);
  // The same over shared lists, as the resolution's candidates hold them.
  static MatchResult match(kf::TextView query,
                           std::span<const markup::SharedWordList* const> candidateWords,
                           std::span<const markup::SharedWordList* const> displayCandidateWords);

  // The decision of the borrowed form over candidates the caller has already found to match:
  // each takes the query words in order through its words or its display words (the test of
  // `isOrderedPrefixMatch` with `words(query)`), so only a tie is left to settle.
  static MatchResult settleAmongMatches(kf::TextView query,
                                        std::span<const WordList* const> candidateWords,
                                        std::span<const WordList* const> displayCandidateWords);
  // The same with the query already cut: `queryWords` is `words(query)`.
  static MatchResult settleAmongMatchesOfWords(
      const WordList& queryWords, std::span<const WordList* const> candidateWords,
      std::span<const WordList* const> displayCandidateWords);
  // The two settles over shared lists.
  static MatchResult settleAmongMatches(
      kf::TextView query, std::span<const markup::SharedWordList* const> candidateWords,
      std::span<const markup::SharedWordList* const> displayCandidateWords);
  static MatchResult settleAmongMatchesOfWords(
      const WordList& queryWords, std::span<const markup::SharedWordList* const> candidateWords,
      std::span<const markup::SharedWordList* const> displayCandidateWords);

  // The decision over candidate texts, matched with the folded prefix test.
  static MatchResult match(kf::TextView query, const std::vector<kf::Text>& candidates);

  // Every query word begins a later candidate word than the previous one did (plain prefix,
  // no folding). False when either list is empty.
  static bool isOrderedPrefixMatch(const WordList& queryWords, const WordList& candidateWords);
  static bool isOrderedPrefixMatch(const WordList& queryWords,
                                   const markup::SharedWordList& candidateWords);

  // The ordered prefix test against the words of `target`, both sides folded.
  static bool matches(const WordList& queryWords, kf::TextView target);

  // Higher for shorter candidates, earlier placements and better-covered words; absent when the
  // candidate does not match (or has no words). An empty query scores 1 / word count.
  static std::optional<double> score(const WordList& queryWords, const WordList& candidateWords);

  // The matching candidates, best score first, ties by ascending index, at most `limit` of them.
  // `limit` must be at most half the largest int64_t.
  static std::vector<RankedMatch> rankedMatches(kf::TextView query,
                                                const std::vector<WordList>& candidateWords,
                                                int64_t limit);

  // As above; a candidate scores the better of its words and its display words.
  // `displayCandidateWords` must have as many entries as `candidateWords`.
  static std::vector<RankedMatch> rankedMatches(
      kf::TextView query, const std::vector<WordList>& candidateWords,
      const std::vector<std::optional<WordList>>& displayCandidateWords, int64_t limit);

  // As above over candidate texts, each cut into folded words first.
  static std::vector<RankedMatch> rankedMatches(kf::TextView query,
                                                const std::vector<kf::Text>& candidates,
                                                int64_t limit);

  // The note-list filter: a query of three or more characters is looked for anywhere in the
  // target, case-insensitively in the user's locale; a shorter one must begin words of the target.
  static bool adaptiveMatch(kf::TextView query, kf::TextView target);

  // `adaptiveMatch` with the query trimmed, measured and cut once, for testing one query against
  // many texts (every line of every note while the note list filters).
  class AdaptiveQuery {
   public:
    explicit AdaptiveQuery(kf::TextView query);
    // `adaptiveMatch(query, target)`.
    [[nodiscard]] bool matches(kf::TextView target) const;
    // Whether one of the non-empty lines of `text` (see `nonEmptyLines`) matches. On ASCII text
    // one pass over the whole text decides it, without cutting it into lines.
    [[nodiscard]] bool matchesSomeLine(kf::TextView text) const;
    // The same answer over a text whose folded forms are kept with it: a text holding other
    // than ASCII is searched in them, made the first time and reused by every later query,
    // rather than cut into lines and folded again. Under a locale that folds I otherwise
    // (Turkish, Azerbaijani) a search of three or more characters goes line by line.
    [[nodiscard]] bool matchesSomeLine(SearchableText& text) const;

   private:
    enum class Mode { nothing, contains, wordStarts };
    // The word-start test over an ASCII text, line by line when `perLine` (the walk starts anew
    // after every line break), else over the text as one candidate.
    [[nodiscard]] bool asciiWordStarts(kf::TextView text, bool perLine) const;
    // The word-start test over the folded words of every line.
    [[nodiscard]] bool foldedLineWordStarts(SearchableText& text) const;
    Mode mode_ = Mode::nothing;
    kf::Text trimmed_;
    WordList words_;
    // `words_` folded once more, as the folded prefix test compares them.
    WordList foldedWords_;
    // The user's locale folds as `kf::findAllCi` does (checked when the query is made), and
    // then the trimmed query's `kf::searchFoldedForm`.
    bool foldsByDefault_ = false;
    kf::Text foldedTrimmed_;
    bool isAscii_ = false;
    // The trimmed query holds a line break character: a match may then span lines.
    bool hasLineBreak_ = false;
  };

  // The non-empty lines of a text, cut at every line break character (line feed, carriage
  // return, vertical tab, form feed, next line and the line and paragraph separators).
  static std::vector<kf::TextView> nonEmptyLines(kf::TextView text);

  // True when the user-perceived character `character` separates words.
  static bool isWordBreak(kf::TextView character);

  // The folded words of `text`: cut at whitespace and `delimiters`, each piece folded.
  static WordList words(kf::TextView text);

  // `words(text)`, memoised in the caller's `cache` (which it fills on a miss).
  static WordList wordsPreLowered(kf::TextView text, std::unordered_map<kf::Text, WordList>& cache);

  // One word lower-cased without a language's rules, stripped of diacritics, final sigma made
  // medial, so that case, accents and sigma forms do not decide a match.
  static kf::Text fold(kf::TextView word);
};

}  // namespace kestrow::search
