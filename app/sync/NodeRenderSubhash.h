#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}  // namespace kestrow::document

// Per-item digests of what the rendered pane draws, and their folds. The values come from the
// process-keyed hasher: they are compared within one run only and never stored.
namespace kestrow::sync {

// Whether one of the item's inline segments is a note link. Main thread.
[[nodiscard]] bool containsNoteLinkSegment(const document::ItemNode& item);

// The word an item's place adds to each of its subhashes: the words of its lines (its own and
// its section heading's) and of its block group (which names the block's opening line). It is
// added to the hash of the other fields rather than fed to it, so that a subhash of an item that
// only moved is made again by taking the old words off and putting the new ones on. Main thread.
[[nodiscard]] uint64_t nodePlaceWord(const document::ItemNode& item);
// The words of an item's own line and of its section heading's line, which `linesWord` adds:
// a shift that keeps the heading where it was changes only the first. Inline, for the walks
// that move every row below an edit.
[[nodiscard]] inline uint64_t spreadWord(uint64_t z) {
  // The SplitMix64 finalizer: a bijection that spreads neighbouring numbers apart.
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
[[nodiscard]] inline uint64_t ownLineWord(int64_t line) {
  return spreadWord(static_cast<uint64_t>(line) + 0x9e3779b97f4a7c15ULL);
}
[[nodiscard]] inline uint64_t headingLineWord(int64_t headingLine) {
  return spreadWord(static_cast<uint64_t>(headingLine) ^ 0x5851f42d4c957f2dULL);
}
[[nodiscard]] inline uint64_t linesWord(int64_t line, std::optional<int64_t> headingLine) {
  return ownLineWord(line) + (headingLine ? headingLineWord(*headingLine) : 0);
}
[[nodiscard]] uint64_t groupWord(const std::optional<kf::Text>& groupId);
// What a row's group word changes by when its block, whose group the block parser named after
// its opening line, opens on `toOpen` instead of `fromOpen`.
[[nodiscard]] uint64_t groupMoveWord(int64_t fromOpen, int64_t toOpen);

// Whether the two items agree in every field their subhashes read but their place (their
// lines and block group): then each subhash of `b` is that of `a` less `nodePlaceWord(a)` plus
// `nodePlaceWord(b)`. The contents are compared by identity, so that two items holding equal
// contents of their own may still read as different. Main thread.
[[nodiscard]] bool sameButPlace(const document::ItemNode& a, const document::ItemNode& b);

// The hash of the item's render snapshot (type, flags, line, section and block fields, hints,
// indentation, callout, display content and a content signature that keeps only what of the
// text can change the drawn structure), then, when the item holds a note link or a footnote
// sentinel, of its whole inline content, whose resolutions and numbering change while the text
// stays. Main thread.
[[nodiscard]] uint64_t nodeRenderSubhash(const document::ItemNode& item);

// A fresh hash of the item's own content (the fields `ItemNode::hashContent` reads), its place
// added as `placeWord`. Main thread.
[[nodiscard]] uint64_t nodeContentSubhash(const document::ItemNode& item);

// The start of the items hash (the FNV-1a 64-bit offset basis) and of the render structure
// fold (one less, so that the two digests of an empty note differ).
inline constexpr uint64_t nodesHashBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t renderFoldBasis = 0xcbf29ce484222324ULL;

// FNV-1a over whole 64-bit words: h = (h xor s) * 0x100000001b3, wrapping.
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
};
[[nodiscard]] NoteFolds foldNoteSubhashes(std::span<const uint64_t> content,
                                          std::span<const uint64_t> render);

}  // namespace kestrow::sync
