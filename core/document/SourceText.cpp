/*
 * Records on freshly built nodes the source lines they came from, each beside the line the node
 * itself would write, plus the blank lines before it. One cursor, `next_`, runs through the
 * source, so nodes must be recorded in ascending line order.
 */
#include "core/document/SourceText.h"

#include <mutex>
#include <optional>

#include "core/document/BlockNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"

namespace kestrow::document {

SourceTextRecorder::SourceTextRecorder(std::function<kf::TextView(int64_t)> lineText,
                                       int64_t firstLine, const markup::PrefixMapping& mapping)
    : lineText_(std::move(lineText)),
      next_(firstLine),
      mapping_(mapping),
      marksLines_(marksLinesUnder(mapping)) {}

bool SourceTextRecorder::marksLinesUnder(const markup::PrefixMapping& mapping) {
  // Trees are built on workers as well as on the main thread.
  static std::mutex guard;
  static std::optional<markup::PrefixMapping> marked;
  const std::scoped_lock lock(guard);
  // The first mapping asked about is kept for the life of the process; recorders under a different
  // one do not mark their items.
  if (!marked) marked = mapping;
  return *marked == mapping;
}

std::vector<kf::Text> SourceTextRecorder::blanksBefore(int64_t line) {
  std::vector<kf::Text> blanks;
  for (; next_ < line; ++next_) blanks.emplace_back(lineText_(next_));
  next_ = line + 1;
  return blanks;
}

void SourceTextRecorder::recordItem(ItemNode& item, bool isBlockInner) {
  const int64_t line = item.range().start.line;
  item.setSourceBlankLinesBefore(blanksBefore(line));
  kf::Text normalized = isBlockInner ? item.emitBlockInnerLine() : item.lineText(mapping_);
  item.setSourceLine(SourceLine{.text = kf::Text(lineText_(line)),
                                .normalized = std::move(normalized),
                                .isBlockInner = isBlockInner});
  if (marksLines_) item.markWritesSourceLine();
}

void SourceTextRecorder::recordBlock(BlockNode& block) {
  const int64_t open = block.openDelimiter().line;
  block.setSourceBlankLinesBefore(blanksBefore(open));
  block.setSourceOpenLine(SourceDelimiter{kf::Text(lineText_(open)), block.openLine(mapping_)});
  for (const auto& inner : block.innerItems()) recordItem(*inner, true);
  // Comes after the inner items to keep the cursor ascending. Without a close line the cursor
  // stays behind the last recorded line, and blank lines there go to the next node.
  if (const auto close = block.closeLine(mapping_)) {
    const int64_t line = block.closeDelimiter()->line;
    block.setSourceBlankLinesBeforeClose(blanksBefore(line));
    block.setSourceCloseLine(SourceDelimiter{kf::Text(lineText_(line)), *close});
  }
}

}  // namespace kestrow::document
