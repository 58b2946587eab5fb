#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Text.h"

namespace kestrow::autocomplete {

// Finds the multi-line block around a line from the raw note text alone, by re-reading the
// lines above it through the parser's line cache. Blocks do not nest. Lines are the text split
// at every line feed, so a text ending in one has an empty last line. Pure apart from the
// parser's own thread-safe cache; usable on any thread.
class BlockContextScanner {
 public:
  struct OpenBlock {
    markup::ItemType type = markup::ItemType::code;
    int64_t openerLine = 0;  // zero-based
    bool operator==(const OpenBlock&) const = default;
  };

  explicit BlockContextScanner(std::shared_ptr<const markup::MarkupParser> parser);

  [[nodiscard]] const markup::MarkupParser& parser() const { return *parser_; }

  // The block enclosing line `caretLineIndex` (clamped to the last line). Its opener line and
  // the line that closes it lie outside it.
  [[nodiscard]] std::optional<OpenBlock> openBlock(kf::TextView text, int64_t caretLineIndex,
                                                   markup::ItemTypeSet lockedTypes) const;

  // The block left open after reading lines 0 to `lastLineIndex` (clamped to the last line).
  [[nodiscard]] std::optional<OpenBlock> scanOpenBlock(std::span<const kf::TextView> lines,
                                                       int64_t lastLineIndex,
                                                       markup::ItemTypeSet lockedTypes) const;

  // The type of the block that line `lineIndex` opens when nothing closes it before the end
  // of the text; nothing for a line that opens no block, lies inside one, or whose block is
  // closed further down.
  [[nodiscard]] std::optional<markup::ItemType> unpairedOpenerAtLine(
      int64_t lineIndex, kf::TextView text, markup::ItemTypeSet lockedTypes) const;

 private:
  std::shared_ptr<const markup::MarkupParser> parser_;
};

// The text cut at every line feed; views into `text`.
std::vector<kf::TextView> splitAtLineFeeds(kf::TextView text);

}  // namespace kestrow::autocomplete
