#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/OptionalItemType.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

// A document's fingerprint as directive resolution sees it: one word per item over exactly the
// fields an entry is extracted from (not the item's identity nor its cached words), so that a
// caller can tell whether a resolve must run again after an edit and which items changed in a
// way that matters to it. Words come from the process-keyed hasher: compare them within one run
// only, never store them.
namespace kestrow::resolution {

class ContextRows;

// The block context of each row of a fingerprint, in document order. A row names an entry (the
// top level, or a block's context), and the rows of one block share theirs: moving the rows
// below an edit writes one index per row, and a block whose opening line moved changes its
// entry's line once, with no text copied. Two lists are equal when their rows' contexts are.
class ResolutionContexts {
 public:
  [[nodiscard]] std::size_t size() const { return rows_.size(); }
  [[nodiscard]] bool empty() const { return rows_.empty(); }
  // The context of `row` made whole: its texts are copied.
  [[nodiscard]] ResolutionInputNodeContext operator[](std::size_t row) const;

  bool operator==(const ResolutionContexts& other) const;

  // Marks the rows as those of `document` as it stands, for a caller that patched them to the
  // document's fingerprint after an edit that moved no line and changed no block (the caller
  // vouches): the tree's record of its next windowed edit then vouches for the nodes it moves.
  void standFor(const document::DocumentNode& document);

 private:
  friend class ContextRows;

  // A context with its group taken apart where the block parser spelled it
  // ("block-<openLine>-<rest>"). The parser ends a group with its block type's raw value, which
  // `restType` names without a text; any other rest, and the whole group where the parser did
  // not spell it (or none), stand in `groupText`. The texts are boxed, most blocks having no
  // name: an entry takes 32 bytes, where two inline optional texts took 96, and a note keeps one
  // per block.
  struct Entry {
    kf::BoxedOptional<kf::Text> blockName;
    kf::BoxedOptional<kf::Text> groupText;
    int64_t openLine = 0;
    markup::OptionalItemType restType;
    bool compositeBlockInner = false;
    bool parsed = false;

    // What follows the opening line in a parsed group.
    [[nodiscard]] kf::TextView rest() const {
      return restType ? markup::rawValue(*restType) : kf::TextView(*groupText);
    }

    bool operator==(const Entry&) const = default;
  };
  static_assert(sizeof(Entry) == 32, "a block's context takes four words");

  // Per row, the index of its entry; entry 0 is the top level and is never counted.
  std::vector<uint32_t> rows_;
  std::vector<Entry> entries_{Entry{}};
  // How many rows name each entry: an entry named by no other rows than a block's may change in
  // place when the block moves. Entries no row names are dropped once they are as many as the
  // rest.
  std::vector<uint32_t> refs_{0};
  std::size_t entriesAfterCompaction_ = 1;
  // How many rows name an entry whose group the block parser did not spell: the rows below an
  // edit are moved without being read only when none of them does.
  std::size_t unparsedRows_ = 0;
  // The revision of the tree the rows were made from: a windowed edit the tree records from
  // that revision vouches for the nodes it moved, whose rows then move without being read.
  std::optional<uint64_t> treeRevision_;
};

// Two parallel lists, one element per item in document order (top-level items and the inner
// items of blocks; a block gives none of its own).
struct ResolutionFingerprint {
  std::vector<uint64_t> subhashes;
  ResolutionContexts contexts;

  bool operator==(const ResolutionFingerprint&) const = default;
};

// The subhash of `item` in the block `context`: its line, type, raw content (skipped for plain
// text, so retyping a paragraph's words changes nothing), completion target, scope, destination,
// the block context and its location clause. Main thread: reads the node.
uint64_t resolutionSubhash(const document::ItemNode& item,
                           const ResolutionInputNodeContext& context);

// The fingerprint of every item of `document`. Main thread: reads the tree.
ResolutionFingerprint resolutionSubhashes(const document::DocumentNode& document);

// Where the rows of a fingerprint went after a change of the note's line count: the old rows
// [first, last) were replaced by `inserted` new ones, and every row below moved `delta` lines
// (inside a block that moved, to the group named after its new opening line).
struct FingerprintSplice {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t inserted = 0;
  int64_t delta = 0;
  // Where the walk over the document may start: a top-level node and the index of its first row
  // (at most `first`). The nodes above it are not read, which a long note's edit near its end
  // would otherwise pay for node by node; a wrong pair gives a wrong fingerprint.
  std::size_t startNode = 0;
  std::size_t startRow = 0;
};

// The fingerprint of `document` made from `prior`, its fingerprint before the change `splice`
// describes: the rows above kept, the new rows hashed, the moved rows' words moved with their
// line and group without hashing their fields again. When the tree's record of its last
// windowed edit was made from the tree `prior` was taken from and moves lines by `delta`, the
// nodes it vouches for are not read at all, only their first and last rows checked. Nothing when
// the rows do not line up with the document. Main thread: reads the tree.
std::optional<ResolutionFingerprint> movedFingerprint(ResolutionFingerprint prior,
                                                      const document::DocumentNode& document,
                                                      const FingerprintSplice& splice);

// The opening line and the type text of a block group id as the block parser names a group
// ("block-<line>-<type>", the line in decimal without leading zeros); none for any other text.
// Views into `groupId`.
struct BlockGroupParts {
  int64_t openLine = 0;
  kf::TextView rest;
};
std::optional<BlockGroupParts> blockGroupParts(kf::TextView groupId);

// One word for the whole resolution input: the subhashes followed by one word for the two
// resolve settings, folded under `ContentHashFold::resolutionSeed`. Any thread.
uint64_t resolutionFold(std::span<const uint64_t> subhashes, bool inlineFormattingDisabled,
                        bool completionDeletesTask);

}  // namespace kestrow::resolution
