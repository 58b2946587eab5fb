#pragma once

#include <cstdint>
#include <vector>

#include "core/document/EditEvent.h"
#include "platform/base/Text.h"

namespace kestrow::bench {

// A Return at the end of line `at` (holding `text`) of a note of `lineCount` lines, or, with
// `join`, the Backspace that takes the blank line it made away again: alternated, the note keeps
// its length from one pair of iterations to the next.
inline document::EditEvent returnOrJoinAfter(int64_t at, const kf::Text& text, bool join,
                                             int64_t lineCount, int64_t sequence) {
  return document::EditEvent{
      .fromLine = at,
      .toLine = join ? at + 1 : at,
      .newLines = join ? std::vector<kf::Text>{text} : std::vector<kf::Text>{text, u""},
      .totalLinesAfter = join ? lineCount : lineCount + 1,
      .sequence = sequence};
}

}  // namespace kestrow::bench
