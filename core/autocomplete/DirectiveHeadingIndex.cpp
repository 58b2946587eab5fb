/*
 * Walks the document once and collects its headings, the headings that write-to directives will
 * create, and a timeline of which horizontal rule bars destination clauses from which line on.
 * After the walk it derives a line map and a word index from each heading list. A lookup first
 * turns the clause into a range of lines, using the timeline for destinations, then either slices
 * the lists or queries the word indexes and maps the hits back to candidates. The binary searches
 * rely on the walk delivering items in ascending line order.
 */
#include "core/autocomplete/DirectiveHeadingIndex.h"

#include <algorithm>
#include <unordered_map>
#include <variant>

#include "core/document/DocumentNode.h"
#include "core/document/NodeRef.h"
#include "core/formatting/InlineFormatter.h"
#include "core/markup/Tokenizer.h"
#include "platform/base/MainThread.h"

namespace kestrow::autocomplete {

using markup::ItemType;

namespace {

// The words are taken before `text` and `rawWords` are moved into the result, so the order of
// these steps matters. When removing markers changes nothing, the raw words are copied instead of
// tokenizing again.
DirectiveHeadingIndex::Candidate makeCandidate(kf::Text text, int64_t line,
                                               std::optional<int64_t> displayLine) {
  auto rawWords = markup::Tokenizer::foldedWords(text);
  const kf::Text display = formatting::InlineFormatter::stripMarkers(text);
  auto stripped = display == text ? rawWords : markup::Tokenizer::foldedWords(display);
  return DirectiveHeadingIndex::Candidate{.text = std::move(text),
                                          .line = line,
                                          .displayLine = displayLine,
                                          .rawWords = std::move(rawWords),
                                          .markerStrippedWords = std::move(stripped)};
}

// The node of the first reference of the wanted kind whose target is resolved.
template <class Kind>
std::optional<document::NodeID> firstResolved(const std::vector<document::NodeRef>& references) {
  // An unresolved reference of the wanted kind does not end the search; a later resolved one can
  // still be returned.
  for (const auto& reference : references) {
    if (!std::holds_alternative<Kind>(reference.kind.value)) continue;
    const auto* resolved =
        std::get_if<document::NodeRef::Resolution::Resolved>(&reference.target.value);
    if (resolved != nullptr) return resolved->id;
  }
  return std::nullopt;
}

}  // namespace

// The empty Lookup tag selects the private constructor that does the work. The lambda hands out
// pointers into the caller's map, which are used only while the index is being built.
DirectiveHeadingIndex::DirectiveHeadingIndex(
    const document::DocumentNode& document,
    const kf::FlatMap<int64_t, kf::SharedText>& displayContentByLine)
    : DirectiveHeadingIndex(document, Lookup{}, [&displayContentByLine](int64_t line) {
        const auto found = displayContentByLine.find(line);
        return found != displayContentByLine.end() ? &found->second : nullptr;
      }) {}

DirectiveHeadingIndex DirectiveHeadingIndex::withDisplays(const document::DocumentNode& document,
                                                          const DisplayOf& displayOf) {
  return DirectiveHeadingIndex(document, Lookup{}, displayOf);
}

DirectiveHeadingIndex::DirectiveHeadingIndex(const document::DocumentNode& document, Lookup,
                                             const DisplayOf& displayOf) {
  kf::assertMain();
  std::vector<int64_t> barrierStack;  // the rules in force, oldest first
  // Filled as the walk goes, so a removal can only find rules that came before it.
  std::unordered_map<document::NodeID, int64_t> ruleLineByID;
  document.forEachItem([&](document::ItemNode& item) {
    const int64_t line = item.range().start.line;
    const kf::Text& text = item.content().rawText;
    const ItemType type = item.type();
    if (type == ItemType::heading) {
      // A source heading names its own line as display line, so what that line shows adds search
      // words. An injected heading passes none, and is found by its raw and marker-stripped words
      // alone.
      sourceHeadings_.push_back(makeCandidate(text, line, line));
    } else if (type == ItemType::writeTo && item.completionTarget() == ItemType::heading &&
               firstResolved<document::NodeRef::Kind::WriteToDestination>(item.references())) {
      injectedDestinationHeadings_.push_back(makeCandidate(text, line, std::nullopt));
    }
    if (type == ItemType::horizontalRule) {
      barrierStack.push_back(line);
      ruleLineByID[item.id()] = line;
      // A rule takes effect on the line after it, and so does its removal.
      recordBarrierTransition(line + 1, barrierStack);
    } else if (type == ItemType::removal && item.completionTarget() == ItemType::horizontalRule) {
      // Only the first resolved reference counts, and only when it names a rule above.
      const auto target = firstResolved<document::NodeRef::Kind::Removal>(item.references());
      const auto rule = target ? ruleLineByID.find(*target) : ruleLineByID.end();
      if (rule != ruleLineByID.end()) {
        // Erases by value, wherever the rule sits in the stack. Lifting an older rule leaves the
        // newest one in force, so no transition is recorded; lifting the same rule twice changes
        // nothing.
        std::erase(barrierStack, rule->second);
        recordBarrierTransition(line + 1, barrierStack);
      }
    }
  });
  // emplace keeps the first position if two candidates share a line.
  for (std::size_t i = 0; i < sourceHeadings_.size(); ++i) {
    sourceHeadingByLine_.emplace(sourceHeadings_[i].line, i);
  }
  for (std::size_t i = 0; i < injectedDestinationHeadings_.size(); ++i) {
    injectedDestinationByLine_.emplace(injectedDestinationHeadings_[i].line, i);
  }
  // The word indexes come last because they are built from the finished lists.
  sourceIndex_ = makeFuzzyIndex(sourceHeadings_, displayOf);
  injectedDestinationIndex_ = makeFuzzyIndex(injectedDestinationHeadings_, displayOf);
}

void DirectiveHeadingIndex::recordBarrierTransition(int64_t startingLine,
                                                    const std::vector<int64_t>& barrierStack) {
  const int64_t barrier = barrierStack.empty() ? -1 : barrierStack.back();
  if (barrierTransitions_.back().barrierLine == barrier) return;
  barrierTransitions_.push_back({.startingLine = startingLine, .barrierLine = barrier});
}

DirectiveHeadingIndex::WordIndex DirectiveHeadingIndex::makeFuzzyIndex(
    const std::vector<Candidate>& candidates, const DisplayOf& displayOf) {
  kf::assertMain();
  std::vector<WordIndex::Candidate> entries;
  entries.reserve(candidates.size());
  for (const auto& candidate : candidates) {
    // Stays unset, as opposed to empty, when the candidate has no display line or the caller knows
    // no display for it.
    std::optional<std::vector<kf::Text>> displayWords;
    if (candidate.displayLine) {
      if (const kf::SharedText* found = displayOf(*candidate.displayLine)) {
        displayWords = markup::Tokenizer::foldedWords(found->text());
        const kf::Text stripped = formatting::InlineFormatter::stripMarkers(found->text());
        if (stripped != *found) {
          auto more = markup::Tokenizer::foldedWords(stripped);
          displayWords->insert(displayWords->end(), more.begin(), more.end());
        }
      }
    }
    // Raw and marker-stripped words are joined so that a query can match either form; the same
    // word may appear twice.
    std::vector<kf::Text> words = candidate.rawWords;
    words.insert(words.end(), candidate.markerStrippedWords.begin(),
                 candidate.markerStrippedWords.end());
    // The line doubles as the id, which is how a hit finds its way back through the line maps.
    entries.push_back({.id = candidate.line,
                       .line = candidate.line,
                       .words = std::move(words),
                       .displayWords = std::move(displayWords)});
  }
  return WordIndex(std::move(entries));
}

// Finds the first transition that starts after `line`; the one before it is in force. The first
// transition starts at 0, so only a negative line has none before it.
int64_t DirectiveHeadingIndex::barrierLine(int64_t line) const {
  const auto next = std::upper_bound(
      barrierTransitions_.begin(), barrierTransitions_.end(), line,
      [](int64_t value, const BarrierTransition& entry) { return value < entry.startingLine; });
  if (next == barrierTransitions_.begin()) return -1;
  return std::prev(next)->barrierLine;
}

std::vector<DirectiveHeadingIndex::Candidate> DirectiveHeadingIndex::headings(
    const std::vector<Candidate>& list, int64_t afterLine, int64_t beforeLine) {
  const auto byLine = [](const Candidate& candidate, int64_t line) {
    return candidate.line < line;
  };
  const auto first = std::partition_point(list.begin(), list.end(),
                                          [&](const Candidate& c) { return c.line <= afterLine; });
  const auto last = std::lower_bound(first, list.end(), beforeLine, byLine);
  if (last <= first) return {};
  return {first, last};
}

std::vector<DirectiveHeadingIndex::Candidate> DirectiveHeadingIndex::candidates(
    DirectiveHeadingClause clause, int64_t line, kf::TextView query,
    bool inlineFormattingDisabled) const {
  if (line < 1) return {};
  const bool destination = clause == DirectiveHeadingClause::destination;
  // A location clause uses -1, which puts every line above the directive in reach.
  const int64_t barrier = destination ? barrierLine(line) : -1;
  // This tests the query as typed. One that is not empty but folds to no words goes on and returns
  // nothing below, instead of listing everything.
  if (query.empty()) {
    auto result = headings(sourceHeadings_, barrier, line);
    if (destination) {
      auto injected = headings(injectedDestinationHeadings_, barrier, line);
      result.insert(result.end(), injected.begin(), injected.end());
    }
    return result;
  }
  const kf::Text text =
      inlineFormattingDisabled ? kf::Text(query) : formatting::InlineFormatter::stripMarkers(query);
  const auto words = markup::Tokenizer::foldedWords(text);
  if (words.empty()) return {};
  const search::LineWindow window{.lowerBound = barrier + 1, .upperBound = line};
  std::vector<Candidate> result;
  const auto collect = [&](const WordIndex& index, const std::map<int64_t, std::size_t>& byLine,
                           const std::vector<Candidate>& list) {
    for (const auto* hit : index.superset(words, window)) {
      const auto found = byLine.find(hit->id);
      if (found != byLine.end()) result.push_back(list[found->second]);
    }
  };
  // Source headings are collected first, so they precede the injected ones whatever their lines.
  collect(sourceIndex_, sourceHeadingByLine_, sourceHeadings_);
  if (destination) {
    collect(injectedDestinationIndex_, injectedDestinationByLine_, injectedDestinationHeadings_);
  }
  return result;
}

}  // namespace kestrow::autocomplete
