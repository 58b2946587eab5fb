#pragma once

#include <cstdint>
#include <set>

#include "app/editor/services/LineMove.h"

namespace kestrow::editor {

// What a delivery vouches changed in a live document since the delivery before it (lines from
// 0): the lines `move` replaced, and the items on `changedLines` (numbered as they stand now).
// Every other item has its type, content and block as before, on its line moved by `move`.
// Borrows `changedLines` for the call it is handed to.
struct EditedLines {
  LineMove move;
  const std::set<int64_t>& changedLines;
};

}  // namespace kestrow::editor
