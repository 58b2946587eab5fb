/*
 * Answers the word and line questions the closure templates ask while tracing which directives an
 * edit reaches. The prefix lookups share one template for both index forms, and overload
 * resolution on `appendFiled` picks how filed lines are read. Their result is deliberately coarse,
 * as it tests a directive's first word alone, so `linesTargeting` narrows it with
 * `isPrefixOrderMatch` and `directiveReaches`.
 */
#include "core/resolution/incremental/ConvergenceClosure.h"

#include "core/search/FuzzyMatcher.h"

namespace kestrow::resolution::ResolutionCore {

kf::Text exactWordsKey(const std::vector<kf::Text>& words) { return detail::joinedWordsKey(words); }

bool isPrefixOrderMatch(const std::vector<kf::Text>& query, const markup::SharedWordList& words,
                        const markup::OptionalSharedWordList& displayWords) {
  if (search::FuzzyMatcher::isOrderedPrefixMatch(query, words)) return true;
  // The two lists are never combined: a query whose first word fits `words` and whose second fits
  // just `displayWords` does not match.
  return displayWords && search::FuzzyMatcher::isOrderedPrefixMatch(query, *displayWords);
}

bool directiveReaches(int64_t directiveLine, int64_t candidateLine,
                      const std::vector<int64_t>& ruleLines) {
  return candidateLine < directiveLine && candidateLine > ruleLineAbove(directiveLine, ruleLines);
}

namespace {

// The lines filed under `prefix`, appended to `lines`; false when it has none.
bool appendFiled(const std::unordered_map<kf::Text, std::vector<int64_t>>& linkByFirstWord,
                 const kf::Text& prefix, std::vector<int64_t>& lines) {
  const auto filed = linkByFirstWord.find(prefix);
  if (filed == linkByFirstWord.end()) return false;
  lines.insert(lines.end(), filed->second.begin(), filed->second.end());
  return true;
}

bool appendFiled(const WordLineLists& linkByFirstWord, const kf::Text& prefix,
                 std::vector<int64_t>& lines) {
  return linkByFirstWord.appendLinesOf(prefix, lines);
}

template <class Map, class Words>
std::vector<int64_t> filedUnderPrefixes(const Map& linkByFirstWord,
                                        const std::vector<const Words*>& wordLists) {
  std::vector<int64_t> lines;
  if (linkByFirstWord.empty()) return lines;
  // Words often share beginnings: after "buy", the word "bus" adds just the lookup of "bus".
  // Without this set, the lines under "b" and "bu" would be appended twice.
  std::unordered_set<kf::Text> looked;
  for (const auto* words : wordLists) {
    for (const kf::TextView word : *words) {
      // The index is keyed by what a directive typed, possibly an abbreviation, so "buy" must be
      // looked up as "b", "bu" and "buy".
      for (std::size_t length = 1; length <= word.size(); ++length) {
        // A prefix never ends between the two halves of a surrogate pair.
        if (length < word.size() && (word[length - 1] & 0xFC00) == 0xD800) continue;
        kf::Text prefix(word.substr(0, length));
        if (looked.contains(prefix)) continue;
        appendFiled(linkByFirstWord, prefix, lines);
        // The move comes last because the lookup above still reads the prefix.
        looked.insert(std::move(prefix));
      }
    }
  }
  return lines;
}

}  // namespace

std::vector<int64_t> linesUnderPrefixes(
    const std::unordered_map<kf::Text, std::vector<int64_t>>& linkByFirstWord,
    const std::vector<const std::vector<kf::Text>*>& wordLists) {
  return filedUnderPrefixes(linkByFirstWord, wordLists);
}

std::vector<int64_t> linesUnderPrefixes(
    const WordLineLists& linkByFirstWord,
    const std::vector<const std::vector<kf::Text>*>& wordLists) {
  return filedUnderPrefixes(linkByFirstWord, wordLists);
}

std::vector<int64_t> linesUnderPrefixes(
    const std::unordered_map<kf::Text, std::vector<int64_t>>& linkByFirstWord,
    const std::vector<const markup::SharedWordList*>& wordLists) {
  return filedUnderPrefixes(linkByFirstWord, wordLists);
}

std::vector<int64_t> linesUnderPrefixes(
    const WordLineLists& linkByFirstWord,
    const std::vector<const markup::SharedWordList*>& wordLists) {
  return filedUnderPrefixes(linkByFirstWord, wordLists);
}

}  // namespace kestrow::resolution::ResolutionCore
