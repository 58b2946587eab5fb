#pragma once

#include <cstdint>
#include <set>

#include "app/editor/services/LineMove.h"

namespace kestrow::editor {

// What a delivery vouches changed in the text of a live document since the delivery before it
// (lines from 0): the lines `move` replaced, and the lines `changedLines` (numbered as they stand
// now) edited in place. Every other item has its type, raw text and block as before, on its line
// moved by `move` (what was resolved of it may differ). Borrows `changedLines` for the call it is
// handed to.
struct EditedLines {
  LineMove move;
  const std::set<int64_t>& changedLines;
};

}  // namespace kestrow::editor
