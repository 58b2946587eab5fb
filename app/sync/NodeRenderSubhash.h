#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/document/SharedItem.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}  // namespace kestrow::document

// Per-item digests of what the rendered pane draws, and their folds. The values come from the
// process-keyed hasher: they are compared within one run only and never stored.
namespace kestrow::sync {

// Whether one of the item's inline segments is a note link. Main thread.
[[nodiscard]] bool containsNoteLinkSegment(const document::ItemNode& item);

// The lines a row's place words read: its own and its section heading's (none when it has no
// section).
struct RowLines {
  int64_t line = 0;
  std::optional<int64_t> headingLine;

  bool operator==(const RowLines&) const = default;
};
[[nodiscard]] RowLines rowLinesOf(const document::ItemNode& item);

// A row's place enters its subhashes relative to the row before it, so that rows that only moved
// together with their neighbours (all rows below a Return) keep their subhashes bit for bit. The
// absolute lines are the running sums of the relative ones, so a fold over the rows in order
// tells lists apart as well as absolute words would. The words are added to the hash of the
// other fields rather than fed to it, so that a row whose place alone changed takes the new words
// in exchange for the old ones without being hashed again.
[[nodiscard]] inline uint64_t spreadWord(uint64_t z) {
  // The SplitMix64 finalizer: a bijection that spreads neighbouring numbers apart.
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
// The word of a row's lines: its own line less the previous row's (its absolute line for the
// first row, `previous` null), and its heading's line less the previous row's heading line when
// both have one (nothing when they share the heading, the common case), else less its own line;
// a row without a heading adds nothing. Each kind of heading word has a tag of its own.
[[nodiscard]] inline uint64_t linesWord(RowLines own, const RowLines* previous) {
  const int64_t step = previous != nullptr ? own.line - previous->line : own.line;
  uint64_t word = spreadWord(static_cast<uint64_t>(step) + 0x9e3779b97f4a7c15ULL);
  if (own.headingLine) {
    if (previous != nullptr && previous->headingLine) {
      const auto headingStep = static_cast<uint64_t>(*own.headingLine - *previous->headingLine);
      word += spreadWord(headingStep ^ 0x5851f42d4c957f2dULL);
    } else {
      const auto headingOffset = static_cast<uint64_t>(*own.headingLine - own.line);
      word += spreadWord(headingOffset ^ 0x14057b7ef767814fULL);
    }
  }
  return word;
}
// The word of a row's block group: a group the block parser named ("block-<line>-<type>") by its
// type text and its opening line less the row's line, which a block that moved whole keeps; any
// other text by the text.
[[nodiscard]] uint64_t groupWord(const std::optional<kf::Text>& groupId, int64_t line);
// The group word of the item on its own line.
[[nodiscard]] uint64_t groupPlaceWord(const document::ItemNode& item);
// All that an item's place adds to each of its subhashes after `previous` (null for the first
// row): its lines word and its group word. Main thread.
[[nodiscard]] uint64_t nodePlaceWord(const document::ItemNode& item,
                                     const document::ItemNode* previous);

// How `sameButPlace` compares two items' contents: by identity, where two items holding equal
// contents of their own read as different (cheap, and enough where a copy shares its item's
// content), or by value, where an item the tree parsed again from the same words reads as the
// one it replaced.
enum class ContentCompared { byIdentity, byValue };

// Whether the two items agree in every field their subhashes read but their place (their
// lines and block group): then each subhash of `b` after a row is that of `a` after a row less
// the place word of `a` plus that of `b`. Main thread.
[[nodiscard]] bool sameButPlace(const document::ItemNode& a, const document::ItemNode& b,
                                ContentCompared contents = ContentCompared::byIdentity);

// The hash of the item's render snapshot (type, flags, section and block fields, hints,
// indentation, callout, display content and a content signature that keeps only what of the
// text can change the drawn structure), then, when the item holds a footnote sentinel, of its
// whole inline content, whose numbering changes while the text stays, and when it holds a note
// link, of how its content is put together (`formatting::hashStructureInto`: the links'
// targets and resolutions, not the words around them); its place after `previous` (null for
// the first row) added. Main thread.
[[nodiscard]] uint64_t nodeRenderSubhash(const document::ItemNode& item,
                                         const document::ItemNode* previous);
// The render subhash the item has as the first row: two items on the same lines compare by it.
[[nodiscard]] uint64_t nodeRenderSubhash(const document::ItemNode& item);

// A fresh hash of the item's own content (the fields `ItemNode::hashContent` reads), its place
// after `previous` (null for the first row) added. Main thread.
[[nodiscard]] uint64_t nodeContentSubhash(const document::ItemNode& item,
                                          const document::ItemNode* previous);

// The subhashes of each row of `rows` in order, each after the row before it. Main thread.
[[nodiscard]] std::vector<uint64_t> contentSubhashesOf(std::span<const document::ItemPtr> rows);
[[nodiscard]] std::vector<uint64_t> renderSubhashesOf(std::span<const document::ItemPtr> rows);

// The start of the items hash and of the render structure fold (one less, so that the two
// digests of an empty note differ).
inline constexpr uint64_t nodesHashBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t renderFoldBasis = 0xcbf29ce484222324ULL;

// A list of subhashes folds to a polynomial in a fixed point of the field of integers modulo
// the Mersenne prime 2^61 - 1: the state starts at the basis and takes each subhash as
// state * x + subhash (the subhash reduced modulo the prime), and the final state is spread over
// 64 bits together with the list's length (an empty list folds to the basis). Two lists of one
// length and the same first difference collide only where a nonzero polynomial of that degree
// vanishes at x (a chance of about length / 2^61), and a fold of a list splits into folds of its
// runs: a run folded from 0 with its power x^length joins the fold before it as fold * power + run.
[[nodiscard]] uint64_t foldSubhashes(std::span<const uint64_t> subhashes, uint64_t basis);

// The render structure fold of a note's render subhashes in document order.
[[nodiscard]] int64_t foldRenderSubhashes(std::span<const uint64_t> subhashes);
// The items hash of a note's content subhashes in document order.
[[nodiscard]] int64_t foldContentSubhashes(std::span<const uint64_t> subhashes);

// Both folds of one note's rows: `foldContentSubhashes(content)` and
// `foldRenderSubhashes(render)`. Each fold is a chain of dependent steps; the two chains are run
// side by side, so that one's steps fill the other's wait.
struct NoteFolds {
  int64_t content = 0;
  int64_t render = 0;

  bool operator==(const NoteFolds&) const = default;
};
[[nodiscard]] NoteFolds foldNoteSubhashes(std::span<const uint64_t> content,
                                          std::span<const uint64_t> render);

// The folds of one note's two subhash lists kept by runs of rows, so that an edit refolds only
// the runs it touched and joins the others' folds: the result is `foldNoteSubhashes` of the
// lists. The caller tells it each change it makes to the lists (rows replaced, a row's subhash
// written) before asking for the folds; a row whose subhashes stay need not be told. Main thread.
class ChunkedNoteFolds {
 public:
  // Folds the lists afresh.
  void rebuild(std::span<const uint64_t> content, std::span<const uint64_t> render);
  // The rows [first, last) of both lists were replaced by `count` rows.
  void splice(std::size_t first, std::size_t last, std::size_t count);
  // Either subhash of the row at `row` (an index into the lists as they are now) changed.
  void touch(std::size_t row) { touched_.push_back(row); }
  // The folds of the lists, which hold `rows()` rows each, refolding the runs touched since
  // the last call.
  [[nodiscard]] NoteFolds fold(std::span<const uint64_t> content, std::span<const uint64_t> render);
  [[nodiscard]] std::size_t rows() const { return rows_; }

 private:
  // A run of rows folded from 0, with x to the power of its length.
  struct Chunk {
    std::size_t size = 0;
    uint64_t content = 0;
    uint64_t render = 0;
    uint64_t power = 1;
    bool stale = false;
  };
  void refold(std::size_t at, std::size_t from, std::span<const uint64_t> content,
              std::span<const uint64_t> render);
  void markTouched();
  void rebalance(std::span<const uint64_t> content, std::span<const uint64_t> render);

  std::vector<Chunk> chunks_;
  std::vector<std::size_t> touched_;
  std::size_t rows_ = 0;
};

}  // namespace kestrow::sync
