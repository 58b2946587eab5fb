#include "core/document/SourceText.h"

#include "core/document/BlockNode.h"
#include "core/document/ItemNode.h"

namespace kestrow::document {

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
}

void SourceTextRecorder::recordBlock(BlockNode& block) {
  const int64_t open = block.openDelimiter().line;
  block.setSourceBlankLinesBefore(blanksBefore(open));
  block.setSourceOpenLine(SourceDelimiter{kf::Text(lineText_(open)), block.openLine(mapping_)});
  for (const auto& inner : block.innerItems()) recordItem(*inner, true);
  if (const auto close = block.closeLine(mapping_)) {
    const int64_t line = block.closeDelimiter()->line;
    block.setSourceBlankLinesBeforeClose(blanksBefore(line));
    block.setSourceCloseLine(SourceDelimiter{kf::Text(lineText_(line)), *close});
  }
}

}  // namespace kestrow::document
