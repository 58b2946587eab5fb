/*
 * Turns items, named blocks, note titles and headings into ordered autocomplete suggestions. The
 * query and the candidate texts are handed to FuzzyMatcher, and the index of each match is then
 * used to find its candidate again, so the list that is ranked and the list that is looked up must
 * stay parallel. An empty query skips the ranking and lists candidates in a fixed order, except in
 * rankedItems, which then returns nothing. The methods work from their arguments alone and keep
 * nothing between calls. A limit of zero or less gives an empty list.
 */
#include "app/editor/assist/SuggestionSources.h"

#include <algorithm>
#include <set>

#include "core/formatting/InlineFormatter.h"
#include "core/markup/Tokenizer.h"
#include "core/search/FuzzyCandidateIndex.h"
#include "platform/base/CaseFold.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor::assist {

namespace {

using autocomplete::Suggestion;
using autocomplete::SuggestionKind;
using search::FuzzyMatcher;
using search::WordList;

// Goes through plainText first, so marker characters do not end up in the words while inline
// formatting is on.
WordList plainWords(kf::TextView text, bool inlineFormattingDisabled) {
  return markup::Tokenizer::foldedWords(plainText(text, inlineFormattingDisabled));
}

SuggestionKind fuzzyTargetKind(markup::ItemType type) {
  return {SuggestionKind::FuzzyTarget{type}};
}

// The sign is tested before the cast because a negative limit would turn into a huge size_t: -1
// gives 0 here, while a limit of 5 with 3 available gives 3.
size_t countFor(int64_t limit, size_t available) {
  return limit <= 0 ? 0 : std::min(available, static_cast<size_t>(limit));
}

// Returns a copy of the placed text, or nullopt when the line has none, which lets callers fall
// back with value_or.
std::optional<kf::Text> displayTextOf(const PlacedDisplayContent& placed, int64_t line) {
  const kf::SharedText* found = placed.find(line);
  if (found == nullptr) return std::nullopt;
  return *found;
}

}  // namespace

kf::Text plainText(kf::TextView text, bool inlineFormattingDisabled) {
  if (inlineFormattingDisabled) return kf::Text(text);
  return formatting::InlineFormatter::parse(text)->text();
}

int64_t lastHorizontalRuleLine(const std::vector<markup::ProcessedItem>& items, int64_t line) {
  int64_t last = -1;
  for (const auto& item : items) {
    if (item.type == markup::ItemType::horizontalRule && item.lineNumber < line) {
      last = std::max(last, item.lineNumber);
    }
  }
  return last;
}

// --- items and named blocks --------------------------------------------------------------

std::vector<FuzzyMatcher::RankedMatch> FuzzyTargetSource::rankedItems(
    kf::TextView query, const std::vector<markup::ProcessedItem>& items, int64_t limit,
    const PlacedDisplayContent& displayContentByLine, bool inlineFormattingDisabled) const {
  // The query loses its inline markers under the same flag as the item texts, so both sides are
  // compared in the same form.
  const kf::Text plainQuery = plainText(query, inlineFormattingDisabled);
  const WordList queryWords = markup::Tokenizer::foldedWords(plainQuery);
  // A query can be non-empty and still hold no words. This return also guarantees that
  // queryWords.front() exists for the index lookup below.
  if (queryWords.empty() || limit <= 0) return {};

  // Words already stored on an item are reused; the content is parsed and split only for an item
  // that has none.
  const auto candidateWords = [&](const markup::ProcessedItem& item) {
    return item.foldedWords ? item.foldedWords->words()
                            : plainWords(item.content, inlineFormattingDisabled);
  };
  // nullopt means that the line shows no replacement text, which is different from a replacement
  // without words.
  const auto displayWords = [&](const markup::ProcessedItem& item) -> std::optional<WordList> {
    const auto display = displayTextOf(displayContentByLine, item.lineNumber);
    if (!display) return std::nullopt;
    return plainWords(*display, inlineFormattingDisabled);
  };

  // The positions in `items` that are ranked.
  std::vector<size_t> positions;
  // Below the threshold each position is ranked directly: 128 items take this branch and 129 build
  // the index.
  if (items.size() < indexThreshold) {
    positions.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) positions[i] = i;
  } else {
    using Index = search::FuzzyCandidateIndex<int64_t>;
    std::vector<Index::Candidate> indexed;
    indexed.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      // The id is the position in `items`, not the line number, so a candidate can be traced back
      // to its item.
      indexed.push_back({.id = static_cast<int64_t>(i),
                         .line = items[i].lineNumber,
                         .words = candidateWords(items[i]),
                         .displayWords = displayWords(items[i])});
    }
    const Index index(std::move(indexed));
    // Only the first query word narrows the set. The result may hold items that do not match the
    // whole query; the ranking below decides on those.
    for (const auto* candidate : index.superset(queryWords.front(), std::nullopt)) {
      positions.push_back(static_cast<size_t>(candidate->id));
    }
    // Puts the preselected positions back in the order of `items`, so the matcher sees candidates
    // in the same relative order as it does without the index.
    std::sort(positions.begin(), positions.end());
    if (positions.empty()) return {};
  }

  std::vector<WordList> words;
  words.reserve(positions.size());
  for (size_t position : positions) words.push_back(candidateWords(items[position]));
  std::vector<FuzzyMatcher::RankedMatch> ranked;
  // Without placed content there is nothing to add per line, so the list of display words is not
  // built.
  if (displayContentByLine.empty()) {
    ranked = FuzzyMatcher::rankedMatches(plainQuery, words, limit);
  } else {
    std::vector<std::optional<WordList>> display;
    display.reserve(positions.size());
    for (size_t position : positions) display.push_back(displayWords(items[position]));
    ranked = FuzzyMatcher::rankedMatches(plainQuery, words, display, limit);
  }
  // The matcher numbers its matches within the preselected list, while callers expect positions in
  // `items`. With positions {4, 9, 130}, a match index of 1 becomes 9.
  for (auto& match : ranked)
    match.index = static_cast<int64_t>(positions[static_cast<size_t>(match.index)]);
  return ranked;
}

// The score stays 0 because the item arrives without its rank; the score of a match is in the
// RankedMatch that rankedItems returned.
Suggestion FuzzyTargetSource::suggestion(const markup::ProcessedItem& item,
                                         const PlacedDisplayContent& displayContentByLine) const {
  kf::Text text = displayTextOf(displayContentByLine, item.lineNumber).value_or(item.content);
  return {.insertText = text,
          .displayLabel = text,
          .secondaryText = std::nullopt,
          .kind = fuzzyTargetKind(item.type),
          .score = 0};
}

// Works in three steps: items in scope are grouped into blocks, blocks with nothing left to act on
// are dropped, and the rest is listed or ranked by name. A block is identified by type and exact
// name together, so a task block and another type of block with the same name stay separate.
std::vector<Suggestion> FuzzyTargetSource::namedBlockSuggestions(
    kf::TextView query, const std::vector<markup::ProcessedItem>& items,
    markup::ItemTypeSet allowedTypes, bool forRemoval, int64_t scopeStartLine,
    int64_t directiveLine, int64_t limit, bool inlineFormattingDisabled) const {
  struct Group {
    NamedBlock block;
    bool anyLeft = false;
  };
  std::vector<Group> groups;
  for (const auto& item : items) {
    if (item.lineNumber <= scopeStartLine || item.lineNumber >= directiveLine) continue;
    if (item.isBlockDelimiter || !allowedTypes.contains(item.type)) continue;
    if (!item.blockName() || item.blockName()->empty()) continue;
    const bool removed = item.removedByLine() && *item.removedByLine() < directiveLine;
    const bool completed = item.completedByLine() && *item.completedByLine() < directiveLine;
    // A completed item can still be removed, so completion does not use it up when forRemoval is
    // set.
    const bool consumed = removed || (!forRemoval && completed);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.block.type == item.type && g.block.name == *item.blockName();
    });
    if (group == groups.end()) {
      groups.push_back({.block = {.type = item.type, .name = *item.blockName()}});
      // push_back may reallocate the vector and invalidate the iterator, so it is set again to the
      // new last group.
      group = groups.end() - 1;
    }
    // A single item that is not consumed keeps the whole block on offer.
    group->anyLeft = group->anyLeft || !consumed;
  }
  std::vector<NamedBlock> blocks;
  for (auto& group : groups) {
    group.block.allConsumed = !group.anyLeft;
    if (!group.block.allConsumed) blocks.push_back(group.block);
  }

  const auto toSuggestion = [](const NamedBlock& block, double score) {
    return Suggestion{.insertText = block.name,
                      .displayLabel = block.name,
                      .secondaryText = std::nullopt,
                      .kind = fuzzyTargetKind(block.type),
                      .score = score};
  };
  std::vector<Suggestion> result;
  // Without a query the block whose first item comes last in `items` is listed first: blocks A, B,
  // C with a limit of 2 give C, then B.
  if (query.empty()) {
    const size_t count = countFor(limit, blocks.size());
    for (size_t i = 0; i < count; ++i)
      result.push_back(toSuggestion(blocks[blocks.size() - 1 - i], 0));
    return result;
  }
  const kf::Text plainQuery = plainText(query, inlineFormattingDisabled);
  // A query that has characters but no words gives no suggestions; it is not treated like an empty
  // query.
  if (markup::Tokenizer::foldedWords(plainQuery).empty() || limit <= 0) return {};
  // One entry per block in the same order, since match.index is used on `blocks` below.
  std::vector<WordList> names;
  names.reserve(blocks.size());
  for (const auto& block : blocks)
    names.push_back(plainWords(block.name, inlineFormattingDisabled));
  for (const auto& match : FuzzyMatcher::rankedMatches(plainQuery, names, limit)) {
    result.push_back(toSuggestion(blocks[static_cast<size_t>(match.index)], match.score));
  }
  return result;
}

// --- note titles and headings ------------------------------------------------------------

std::vector<Suggestion> NoteTitleSource::suggestions(kf::TextView query,
                                                     const std::vector<Candidate>& candidates,
                                                     bool closeBrackets, int64_t limit) const {
  if (candidates.empty() || limit <= 0) return {};
  const kf::Text suffix = closeBrackets ? u"]]" : u"";
  const auto toSuggestion = [&](const Candidate& candidate, double score) {
    const kf::Text path = kf::nfc(candidate.vaultPath);
    std::optional<kf::Text> folder;
    // The folder is everything before the last slash: "Work/Plans/Q3.md" gives "Work/Plans". A
    // path without a slash, or with its only slash at the start, gets no secondary text.
    if (const auto slash = path.rfind(u'/'); slash != kf::Text::npos && slash > 0) {
      folder = path.substr(0, slash);
    }
    // The closing brackets go into the inserted text only; the label shows the bare title.
    return Suggestion{.insertText = candidate.title + suffix,
                      .displayLabel = candidate.title,
                      .secondaryText = std::move(folder),
                      .kind = {SuggestionKind::NoteLink{}},
                      .score = score};
  };
  std::vector<Suggestion> result;
  if (!query.empty()) {
    std::vector<kf::Text> titles;
    titles.reserve(candidates.size());
    for (const auto& candidate : candidates) titles.push_back(candidate.title);
    for (const auto& match : FuzzyMatcher::rankedMatches(query, titles, limit)) {
      result.push_back(toSuggestion(candidates[static_cast<size_t>(match.index)], match.score));
    }
    return result;
  }
  // Without a query the candidates keep the order in which the caller passed them.
  const size_t count = countFor(limit, candidates.size());
  for (size_t i = 0; i < count; ++i) result.push_back(toSuggestion(candidates[i], 0));
  return result;
}

std::vector<Suggestion> NoteHeadingSource::suggestions(kf::TextView query,
                                                       const std::vector<kf::Text>& headings,
                                                       bool closeBrackets, int64_t limit) const {
  std::vector<kf::Text> unique;
  std::set<kf::Text> seen;
  for (const auto& heading : headings) {
    // The folded form serves only as the key for spotting duplicates. The first spelling is kept
    // unchanged, so " Goals" followed by "goals" leaves " Goals", with its space.
    if (seen.insert(kf::lowerDefault(kf::nfc(kf::trimmedWhitespaceAndNewlines(heading)))).second) {
      unique.push_back(heading);
    }
  }
  if (unique.empty() || limit <= 0) return {};
  const kf::Text suffix = closeBrackets ? u"]]" : u"";
  const auto toSuggestion = [&](const kf::Text& heading, double score) {
    return Suggestion{.insertText = heading + suffix,
                      .displayLabel = heading,
                      .secondaryText = std::nullopt,
                      .kind = fuzzyTargetKind(markup::ItemType::heading),
                      .score = score};
  };
  std::vector<Suggestion> result;
  if (!query.empty()) {
    // Ranks the deduplicated list, so match.index must be used on `unique` and not on `headings`.
    for (const auto& match : FuzzyMatcher::rankedMatches(query, unique, limit)) {
      result.push_back(toSuggestion(unique[static_cast<size_t>(match.index)], match.score));
    }
    return result;
  }
  const size_t count = countFor(limit, unique.size());
  for (size_t i = 0; i < count; ++i) result.push_back(toSuggestion(unique[i], 0));
  return result;
}

std::vector<Suggestion> NoteHeadingSource::directiveHeadingSuggestions(
    kf::TextView query,
    const std::vector<autocomplete::DirectiveHeadingIndex::Candidate>& candidates,
    const PlacedDisplayContent& displayContentByLine, bool inlineFormattingDisabled,
    int64_t limit) const {
  // A limit of at least 1 makes the cast to size_t below valid, and together with a non-empty list
  // it makes rankLimit start at 1 or more.
  if (limit < 1 || candidates.empty()) return {};
  const auto displayOf = [&](const autocomplete::DirectiveHeadingIndex::Candidate& candidate)
      -> std::optional<kf::Text> {
    if (!candidate.displayLine) return std::nullopt;
    return displayTextOf(displayContentByLine, *candidate.displayLine);
  };
  const auto toSuggestion = [&](const autocomplete::DirectiveHeadingIndex::Candidate& candidate,
                                double score) {
    // The text shown on the heading's line wins over its own text, and it is also what gets
    // inserted and compared for duplicates.
    kf::Text text = displayOf(candidate).value_or(candidate.text);
    return Suggestion{.insertText = text,
                      .displayLabel = text,
                      .secondaryText = std::nullopt,
                      .kind = fuzzyTargetKind(markup::ItemType::heading),
                      .score = score};
  };
  const size_t wanted = static_cast<size_t>(limit);

  std::vector<Suggestion> result;
  if (query.empty()) {
    std::set<kf::Text> seen;
    for (const auto& candidate : candidates) {
      // Counts distinct texts and not candidates visited, so duplicates do not use up the limit.
      if (result.size() >= wanted) break;
      Suggestion suggestion = toSuggestion(candidate, 0);
      if (seen.insert(suggestion.insertText).second) result.push_back(std::move(suggestion));
    }
    return result;
  }

  std::vector<WordList> words;
  std::vector<std::optional<WordList>> display;
  words.reserve(candidates.size());
  display.reserve(candidates.size());
  for (const auto& candidate : candidates) {
    // Both word forms are stored on the candidate, so the flag picks one and the heading text is
    // not parsed here.
    words.push_back(inlineFormattingDisabled ? candidate.rawWords : candidate.markerStrippedWords);
    const auto shown = displayOf(candidate);
    display.push_back(shown ? std::optional(plainWords(*shown, inlineFormattingDisabled))
                            : std::nullopt);
  }
  // Several candidates may show the same text: widen the ranking until enough distinct texts
  // are found or every candidate was ranked.
  size_t rankLimit = std::min(wanted, candidates.size());
  while (true) {
    const auto ranked =
        displayContentByLine.empty()
            ? FuzzyMatcher::rankedMatches(query, words, static_cast<int64_t>(rankLimit))
            : FuzzyMatcher::rankedMatches(query, words, display, static_cast<int64_t>(rankLimit));
    // Each pass ranks again from the top, so the results and the set of seen texts start afresh.
    result.clear();
    std::set<kf::Text> seen;
    for (const auto& match : ranked) {
      if (result.size() >= wanted) break;
      Suggestion suggestion =
          toSuggestion(candidates[static_cast<size_t>(match.index)], match.score);
      if (seen.insert(suggestion.insertText).second) result.push_back(std::move(suggestion));
    }
    // A ranking that comes back shorter than rankLimit has run out of matches, so widening it
    // could not add any. Example: a limit of 3 with 10 candidates ranks 3, two of which show
    // "Goals"; that leaves 2 distinct texts, so the next pass ranks 6.
    if (result.size() < wanted && ranked.size() == rankLimit && rankLimit < candidates.size()) {
      // The limit grows on each retry and is capped at the number of candidates, so the loop ends:
      // 3, 6, 10 for ten candidates.
      rankLimit = std::min(std::max(rankLimit + 1, 2 * rankLimit), candidates.size());
      continue;
    }
    return result;
  }
}

}  // namespace kestrow::editor::assist
