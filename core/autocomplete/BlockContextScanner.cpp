/*
 * Finds the multi-line block around a line by replaying the note from its first line through the
 * parser, holding at most one open block at a time. The two entry points that take text cut it at
 * line feeds and share one forward scan, so a call costs time in proportion to the lines read. The
 * scan only tells what is still open after a given line; its callers compare the opener's line
 * with their own to decide what that means for them.
 */
#include "core/autocomplete/BlockContextScanner.h"

#include <algorithm>

namespace kestrow::autocomplete {

using markup::ItemType;

// The remainder is pushed before returning, so the result has at least one line: an empty text
// gives one empty line, and "a\n" gives "a" and "".
std::vector<kf::TextView> splitAtLineFeeds(kf::TextView text) {
  std::vector<kf::TextView> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find(u'\n', start);
    if (feed == kf::TextView::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, feed - start));
    start = feed + 1;
  }
}

BlockContextScanner::BlockContextScanner(std::shared_ptr<const markup::MarkupParser> parser)
    : parser_(std::move(parser)) {}

std::optional<BlockContextScanner::OpenBlock> BlockContextScanner::scanOpenBlock(
    std::span<const kf::TextView> lines, int64_t lastLineIndex,
    markup::ItemTypeSet lockedTypes) const {
  if (lastLineIndex < 0 || lines.empty()) return std::nullopt;
  const int64_t last = std::min(lastLineIndex, static_cast<int64_t>(lines.size()) - 1);
  std::optional<OpenBlock> open;
  for (int64_t i = 0; i <= last; ++i) {
    const auto parsed =
        parser_->parseCachedLine(lines[static_cast<std::size_t>(i)], i, lockedTypes, false);
    if (!parsed.isBlockDelimiter && !parsed.isNamedBlockOpener) continue;
    if (!open) {
      open = OpenBlock{.type = parsed.type, .openerLine = i};
      continue;
    }
    // Blocks do not nest: inside one, only a bare delimiter of its own type ends it. A
    // same-type delimiter with a hint (a language after a doubled code prefix) is content.
    if (parsed.isNamedBlockOpener || parsed.type != open->type) continue;
    if (!parsed.languageHint) open.reset();
  }
  return open;
}

std::optional<BlockContextScanner::OpenBlock> BlockContextScanner::openBlock(
    kf::TextView text, int64_t caretLineIndex, markup::ItemTypeSet lockedTypes) const {
  const auto lines = splitAtLineFeeds(text);
  const int64_t limit = std::min(static_cast<int64_t>(lines.size()) - 1, caretLineIndex);
  if (limit < 0) return std::nullopt;
  auto open = scanOpenBlock(lines, limit, lockedTypes);
  // A block opened on the last line read does not enclose that line. A closing line needs no such
  // test, as the scan has already reset the block there.
  if (open && open->openerLine == limit) return std::nullopt;
  return open;
}

std::optional<ItemType> BlockContextScanner::unpairedOpenerAtLine(
    int64_t lineIndex, kf::TextView text, markup::ItemTypeSet lockedTypes) const {
  const auto lines = splitAtLineFeeds(text);
  if (lineIndex < 0 || lineIndex >= static_cast<int64_t>(lines.size())) return std::nullopt;
  const auto parsed = parser_->parseCachedLine(lines[static_cast<std::size_t>(lineIndex)],
                                               lineIndex, lockedTypes, false);
  if (!parsed.isBlockDelimiter && !parsed.isNamedBlockOpener) return std::nullopt;
  static constexpr markup::ItemTypeSet neverOpeners = {
      ItemType::heading, ItemType::completion,     ItemType::removal, ItemType::move,
      ItemType::writeTo, ItemType::horizontalRule, ItemType::find,    ItemType::metadata};
  if (neverOpeners.contains(parsed.type)) return std::nullopt;
  if (scanOpenBlock(lines, lineIndex - 1, lockedTypes)) return std::nullopt;
  const auto atEnd = scanOpenBlock(lines, static_cast<int64_t>(lines.size()) - 1, lockedTypes);
  if (atEnd && atEnd->openerLine == lineIndex) return atEnd->type;
  return std::nullopt;
}

}  // namespace kestrow::autocomplete
