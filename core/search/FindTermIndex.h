#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/markup/FindDirective.h"
#include "platform/base/Text.h"

// Which of many find terms can occur in one text, in one pass over the text: an Aho-Corasick
// automaton over the terms' search-folded forms (kf::searchFoldedForm). A term it leaves out
// cannot match the text (findCi finds nothing); a term it names may still not match, since a
// match must also fall between characters of the text. Immutable once built; any thread.
namespace kestrow::search {

class FindTermIndex {
 public:
  // One term per position, in the given order; empty terms are never named.
  explicit FindTermIndex(std::span<const kf::Text> terms);
  // The search terms of `directives`, position for position.
  [[nodiscard]] static FindTermIndex ofDirectives(
      std::span<const markup::FindDirective> directives);

  // The number of positions the index was built with.
  [[nodiscard]] std::size_t size() const { return termCount_; }
  // A unit the folded form of every term holds, when one of them is no letter, digit or space:
  // a text whose folded form lacks it names no term.
  [[nodiscard]] std::optional<char16_t> requiredUnit() const { return requiredUnit_; }

  // The positions of the terms whose folded form occurs in `foldedText` (a text already in
  // kf::searchFoldedForm), ascending, each once.
  [[nodiscard]] std::vector<uint32_t> candidatesInFolded(kf::TextView foldedText) const;
  // The same for a text as written.
  [[nodiscard]] std::vector<uint32_t> candidates(kf::TextView text) const;

  // Whether the folded form of `text` (as written) may hold the term of a position that
  // `positions` names (bit i % 64 of word i / 64; a position past its words counts as named):
  // false only when it holds none of them. An ASCII text is read in one pass, lowered as it
  // goes, with no copy, and the pass ends at the first such term; any other text is taken to
  // hold them all (unless the index has no term at all).
  //
  // With `skipped`, the same for every text made from `text` by taking out some of its units
  // that are in `skipped` (any of them, all or none): the text is walked with all of them left
  // out, which finds every such term where no term's form holds a skipped unit; where one does,
  // the answer is true.
  [[nodiscard]] bool mayHoldAnyOf(kf::TextView text, std::span<const uint64_t> positions,
                                  kf::TextView skipped = {}) const;

  // The terms of `candidatesInFolded(foldedText)` kept apart by folded form, each form with the
  // ascending positions of its terms: a text that holds one term of many directives costs one
  // entry rather than one per directive. Read through `firstFrom`.
  struct Found {
    std::vector<uint32_t> forms;  // states of the automaton that end terms, each once
  };
  [[nodiscard]] Found foundInFolded(kf::TextView foldedText) const;
  // The least position of `found` at or after `from`; nothing when there is none. Stepping on
  // from one past each answer lists exactly `candidatesInFolded`.
  [[nodiscard]] std::optional<uint32_t> firstFrom(const Found& found, uint32_t from) const;
  // `found` for a text whose folded form is now `foldedText`, where only the ranges `changed`
  // (ascending, not overlapping; an empty one where units were taken out) hold other units than
  // the text `found` was made for. Every form of `foundInFolded(foldedText)` is in the answer;
  // a form found before stays even when its term is gone, so the answer reads "may occur", as
  // the index's answers do. Walks only the changed ranges and a term's length on either side.
  [[nodiscard]] Found foundAfterChange(Found found, kf::TextView foldedText,
                                       std::span<const kf::Range> changed) const;
  // `found` without the form of the term at `position`, and so without every term of the same
  // folded form: for a caller that searched that term in the text and found no match, which
  // every term of the form would find no more.
  [[nodiscard]] Found withoutFormOf(Found found, uint32_t position) const;

  // The most cells the ASCII transition table may have (one per state and class of ASCII unit),
  // and the most states it may name (a cell holds a state in 16 bits); an index with more
  // states reads every unit through its edges and failure links, with the same answers.
  static constexpr std::size_t maxAsciiTableCells = std::size_t{1} << 18;
  static constexpr std::size_t maxAsciiTableStates = std::size_t{1} << 16;
  [[nodiscard]] bool hasAsciiTable() const { return !asciiNext_.empty(); }

 private:
  struct Edge {
    char16_t unit = 0;
    int32_t target = 0;
  };
  struct State {
    uint32_t edgeBegin = 0;  // into `edges_`, sorted by unit
    uint32_t edgeEnd = 0;
    int32_t failure = 0;
    int32_t outputLink = -1;   // the nearest state on the failure chain with terms, or -1
    uint32_t outputBegin = 0;  // into `outputs_`: the terms ending exactly here
    uint32_t outputEnd = 0;
  };

  [[nodiscard]] int32_t child(int32_t state, char16_t unit) const;
  // The state after `state` reads `unit`, following failure links as far as needed.
  [[nodiscard]] int32_t next(int32_t state, char16_t unit) const;
  // The positions of the terms found in `text` read through `unitAt` (the folding of one unit),
  // ascending, each once.
  // Appends the states that end terms met while reading `foldedText` from the root, with
  // repeats.
  void addForms(kf::TextView foldedText, std::vector<uint32_t>& forms) const;
  // A stretch of a changed text to walk for the terms across its changes: [start, end), holding
  // the changes from `firstChange` to `lastChangeEnd` and a term's length less one on each side.
  struct Window {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t firstChange = 0;
    std::size_t lastChangeEnd = 0;
  };
  // Appends the states that end terms met while reading `window` from the root, from those
  // that end at its first change on; stops once nothing read further can begin at or before its
  // last change's end.
  void addFormsAcross(kf::TextView foldedText, Window window, std::vector<uint32_t>& forms) const;
  template <typename Unit>
  [[nodiscard]] std::vector<uint32_t> walk(kf::TextView text, Unit unitAt) const;

  // The state after `state` reads `unit`, through the ASCII table where it has the unit.
  [[nodiscard]] int32_t step(int32_t state, char16_t unit) const {
    if (unit < rootTableSize && !asciiNext_.empty()) {
      return asciiNext_[std::size_t(state) * asciiClasses_ + asciiClass_[unit]];
    }
    return next(state, unit);
  }
  // Fills `asciiNext_` when it fits in `maxAsciiTableCells`; `order` lists the states breadth
  // first, so that each state's failure comes before it.
  void buildAsciiTable(const std::vector<int32_t>& order);

  // Units below this have the root's transitions in a table: most units of a text are read at
  // the root or fall back to it, and the root has the most edges to search.
  static constexpr char16_t rootTableSize = 128;

  std::size_t termCount_ = 0;
  std::size_t longestForm_ = 0;  // the length of the longest folded term
  // A unit that the folded form of every term holds, kept only when it is no letter, digit or
  // space (the " @ " that every clause-as-text reading holds): a text without it names no term,
  // so it is not walked.
  std::optional<char16_t> requiredUnit_;
  std::array<int32_t, rootTableSize> rootNext_{};  // 0 where the root has no edge
  // The ASCII units by class: 0 for a unit no term holds (it leads every state to the root),
  // else 1 + the unit's rank among the ASCII units the terms hold.
  std::array<uint8_t, rootTableSize> asciiClass_{};
  std::size_t asciiClasses_ = 1;
  // `next` for every state and ASCII class, row by state, made once from the failure links, so
  // that reading an ASCII unit costs one lookup. Empty past `maxAsciiTableCells` or
  // `maxAsciiTableStates`. A program's index lives as long as its note is open, and its table is
  // most of it: a state in 16 bits halves it.
  std::vector<uint16_t> asciiNext_;
  std::vector<State> states_;
  // By state, the first state of its output chain: itself when it ends terms, else its output
  // link (-1 for none, as for the root).
  std::vector<int32_t> firstReport_;
  std::vector<Edge> edges_;
  std::vector<uint32_t> outputs_;
  // By position, the state its term ends in (-1 for an empty term): its form.
  std::vector<int32_t> formOf_;
  // By state, the length of its path from the root.
  std::vector<uint32_t> depth_;
};

}  // namespace kestrow::search
