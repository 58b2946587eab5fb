#pragma once

#include <cstdint>

namespace kestrow::editor {

// What replacing the page's whole document does to its undo history: a rewrite of the open
// note (Squash) is one step the user can undo; a text read in again from the note's file starts
// a new history, as a loaded note does, so that no undo brings back a version the file no
// longer holds.
enum class UndoHistory : uint8_t { keep, startAfresh };

}  // namespace kestrow::editor
