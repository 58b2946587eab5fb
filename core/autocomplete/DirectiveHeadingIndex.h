#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/autocomplete/AutocompleteModel.h"
#include "core/search/FuzzyCandidateIndex.h"
#include "platform/base/FlatMap.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
}

namespace kestrow::autocomplete {

// The headings a directive's heading clause may name, for one version of a note. Only headings
// above the directive count; a destination clause also sees the headings that write-to
// directives above it will create, and cannot reach past the nearest horizontal rule in force
// above it (a removal directive aimed at a rule lifts that rule's barrier below it). A location
// clause ignores rules. Built on the main thread from the tree; afterwards a plain value that
// any thread may read.
class DirectiveHeadingIndex {
 public:
  struct Candidate {
    kf::Text text;  // the item's raw inline text
    int64_t line = 0;
    std::optional<int64_t> displayLine;  // the line whose display content adds words
    std::vector<kf::Text> rawWords;
    // The words of the text with its inline markers removed; the raw words when that changes
    // nothing.
    std::vector<kf::Text> markerStrippedWords;
    bool operator==(const Candidate&) const = default;
  };

  using WordIndex = search::FuzzyCandidateIndex<int64_t>;

  // `displayContentByLine`: what each line shows, where the caller knows it; missing lines
  // add no display words. Main thread only.
  DirectiveHeadingIndex(const document::DocumentNode& document,
                        const kf::FlatMap<int64_t, kf::SharedText>& displayContentByLine);
  // What a line shows, where the caller knows it: null for a line that adds no display words.
  using DisplayOf = std::function<const kf::SharedText*(int64_t line)>;
  // The same, with what each line shows told by `displayOf` (called during the call only).
  [[nodiscard]] static DirectiveHeadingIndex withDisplays(const document::DocumentNode& document,
                                                          const DisplayOf& displayOf);

  // The candidates a clause on `line` may name, matching `query` (every query word begins one
  // of a candidate's words): the note's headings first, then (destination only) the injected
  // ones, each in line order. An empty query lists every candidate in reach; a query without
  // words, or a line below 1, lists none. `inlineFormattingDisabled`: take the query as typed
  // instead of removing its inline markers first.
  [[nodiscard]] std::vector<Candidate> candidates(DirectiveHeadingClause clause, int64_t line,
                                                  kf::TextView query,
                                                  bool inlineFormattingDisabled) const;

  [[nodiscard]] const std::vector<Candidate>& sourceHeadings() const { return sourceHeadings_; }
  [[nodiscard]] const std::vector<Candidate>& injectedDestinationHeadings() const {
    return injectedDestinationHeadings_;
  }
  [[nodiscard]] const WordIndex& sourceIndex() const { return sourceIndex_; }
  [[nodiscard]] const WordIndex& injectedDestinationIndex() const {
    return injectedDestinationIndex_;
  }
  // The horizontal rule that bars a destination clause on `line`; -1 for none.
  [[nodiscard]] int64_t barrierLine(int64_t line) const;

 private:
  // From `startingLine` on, the rule at `barrierLine` (or -1) bars destination clauses.
  struct BarrierTransition {
    int64_t startingLine = 0;
    int64_t barrierLine = -1;
  };

  struct Lookup {};
  DirectiveHeadingIndex(const document::DocumentNode& document, Lookup, const DisplayOf& displayOf);

  void recordBarrierTransition(int64_t startingLine, const std::vector<int64_t>& barrierStack);
  static WordIndex makeFuzzyIndex(const std::vector<Candidate>& candidates,
                                  const DisplayOf& displayOf);
  // The candidates with after < line < before.
  static std::vector<Candidate> headings(const std::vector<Candidate>& list, int64_t afterLine,
                                         int64_t beforeLine);

  std::vector<Candidate> sourceHeadings_;
  std::vector<Candidate> injectedDestinationHeadings_;
  // Line -> position in the list: positions, unlike pointers, survive copying the index.
  std::map<int64_t, std::size_t> sourceHeadingByLine_;
  std::map<int64_t, std::size_t> injectedDestinationByLine_;
  WordIndex sourceIndex_;
  WordIndex injectedDestinationIndex_;
  std::vector<BarrierTransition> barrierTransitions_{{.startingLine = 0, .barrierLine = -1}};
};

}  // namespace kestrow::autocomplete
