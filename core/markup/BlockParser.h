#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/markup/BlockStructureCache.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/markup/ParsedLineTable.h"
#include "core/markup/ProcessedItem.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// The second stage of reading a note: pairs each block opener (a doubled prefix, perhaps with
// a glued hint or a name) with the first later plain delimiter of the same type, and turns
// every line into zero or one item so that the lines between become the block's items. Blocks
// never nest. Every line that opens nothing yields an item, empty lines included; dropping
// those is the document builder's business. Stateless; callable from any thread.
class BlockParser {
 public:
  // `lines` in line order, with the disabled types and the blocks switch the markup parser
  // was given for them. `lockedTypes` is taken for symmetry with the parser and changes
  // nothing here: the parser has already kept locked types from opening blocks.
  static std::vector<ProcessedItem> process(std::span<const ParsedLine> lines,
                                            ItemTypeSet lockedTypes, bool blocksDisabled);

  // The same items for the lines of a table, without an owning copy of every line.
  static std::vector<ProcessedItem> processTable(const ParsedLineTable& lines,
                                                 ItemTypeSet lockedTypes, bool blocksDisabled);

  // The same items as `process`. While the lines' block structure is the one `cache`
  // describes (the usual case while someone types inside a line), the cached line roles are
  // replayed over the current texts without any pairing; otherwise a full pass runs and
  // rewrites `cache`.
  static std::vector<ProcessedItem> processCached(std::span<const ParsedLine> lines,
                                                  ItemTypeSet lockedTypes, bool blocksDisabled,
                                                  BlockStructureCache& cache);

  // Whether the content lines of a block of `type` are kept exactly as typed (prefixes, blank
  // lines and leading spaces included) rather than trimmed, with blank lines dropped.
  static bool keepsRawContent(ItemType type);

  // "block-", the opener's line number, "-", the type's raw value: "block-12-code".
  static kf::Text blockGroupId(int64_t openerLineNumber, ItemType type);
  // Whether `id` is `blockGroupId(openerLineNumber, type)`, compared piece by piece so that no
  // text is made: a check over every block of a long note costs no allocation.
  static bool isBlockGroupId(kf::TextView id, int64_t openerLineNumber, ItemType type);

  // Everything pairing depends on, hashed with the per-process key: equal fingerprints mean
  // the cached roles still apply. Texts of ordinary and content lines stay out of it.
  static int64_t structureFingerprint(std::span<const ParsedLine> lines, ItemTypeSet lockedTypes,
                                      bool blocksDisabled);

 private:
  using LineRole = BlockStructureCache::LineRole;

  // The full pass; writes one role per line into `roles` when it is given.
  static std::vector<ProcessedItem> processRecordingRoles(std::span<const ParsedLine> lines,
                                                          bool blocksDisabled,
                                                          std::vector<LineRole>* roles);
  static std::vector<ProcessedItem> processReusingRoles(std::span<const ParsedLine> lines,
                                                        bool blocksDisabled,
                                                        std::span<const LineRole> roles);
};

}  // namespace kestrow::markup
