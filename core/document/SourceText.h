#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::document {

class BlockNode;
class ItemNode;

// Records on nodes the text they were read from: each item's line and the blank lines above
// it, a block's delimiter lines and the blanks above them, so that saving gives back unedited
// lines exactly as typed. Walks a stretch of lines in document order; `lineText(n)` gives the
// text of document line n within the stretch. The nodes' fields must be final when recorded:
// the normalized line kept beside the text is the one they write now.
class SourceTextRecorder {
 public:
  SourceTextRecorder(std::function<kf::TextView(int64_t)> lineText, int64_t firstLine,
                     const markup::PrefixMapping& mapping);

  // Whether items recorded under `mapping` are marked as still writing their recorded line
  // (`ItemNode::markWritesSourceLine`), and so whether a save under `mapping` may trust the
  // marks. A mark holds no mapping: lines are marked under one mapping in a process, the first
  // one a tree is recorded under, and under any other the normalized lines are made. Any thread.
  static bool marksLinesUnder(const markup::PrefixMapping& mapping);

  void recordItem(ItemNode& item, bool isBlockInner);
  // The opener, every inner item and the closer.
  void recordBlock(BlockNode& block);
  // The lines from the last one recorded up to `line` (exclusive); `line` is taken next.
  std::vector<kf::Text> blanksBefore(int64_t line);

 private:
  std::function<kf::TextView(int64_t)> lineText_;
  int64_t next_;
  const markup::PrefixMapping& mapping_;
  bool marksLines_;
};

}  // namespace kestrow::document
