#pragma once

#include <cstdint>
#include <optional>

#include "core/autocomplete/BlockContextScanner.h"
#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
}

namespace kestrow::autocomplete {

// The caret's line and the multi-line block it lies in: everything trigger detection reads.
// Offsets are UTF-16 units over the whole note; line numbers are zero-based.
struct AutocompleteLineSnapshot {
  struct EnclosingBlock {
    markup::ItemType type = markup::ItemType::code;
    int64_t openerLine = 0;
    bool operator==(const EnclosingBlock&) const = default;
  };

  kf::Text lineText;  // without its line feed
  int64_t lineStartOffset = 0;
  int64_t lineNumber = 0;
  std::optional<EnclosingBlock> enclosingBlock;
  // The block the lines above leave open, read from the current text when the tree holds no
  // block around the line: the tree lags the text while the user types, and reads a block
  // still unclosed as single lines. Detection reads the line to tell whether it closes it.
  std::optional<EnclosingBlock> openBlockAbove;

  bool operator==(const AutocompleteLineSnapshot&) const = default;

  // The line as the editor knows it, its block read from the tree: a block's opener line lies
  // outside it, its closing line inside, and a block left unclosed holds the lines up to its
  // last member.
  // Main thread only (the tree lives there).
  static AutocompleteLineSnapshot from(const document::DocumentNode& document, int64_t lineNumber,
                                       kf::Text lineText, int64_t lineStartOffset);
  // The caret's line found in the whole note text, its block read from the tree. Nothing when
  // the caret lies outside the text. Main thread only.
  static std::optional<AutocompleteLineSnapshot> from(const document::DocumentNode& document,
                                                      kf::TextView text, int64_t caretOffset);
  // The caret's line found in the whole note text, its block found by re-reading the lines
  // above it: unlike the tree, the scanner counts a block's closing line as outside it.
  // Nothing when the caret lies outside the text. Any thread.
  static std::optional<AutocompleteLineSnapshot> from(kf::TextView text, int64_t caretOffset,
                                                      markup::ItemTypeSet lockedTypes,
                                                      const BlockContextScanner& scanner);
};

// The block enclosing line `lineNumber` in the tree's top-level blocks. Main thread only.
std::optional<AutocompleteLineSnapshot::EnclosingBlock> enclosingBlockInTree(
    const document::DocumentNode& document, int64_t lineNumber);

}  // namespace kestrow::autocomplete
