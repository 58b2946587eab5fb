#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrow::document {

// What the last windowed in-place edit of a tree did, for readers that kept something taken
// from the tree before it: the top-level nodes from `firstChildBelow` on are the very objects
// that stood at the end of the list at revision `revisionBefore`, each moved by `lineShift`
// lines (a block with its inner items and its group), and the nodes before `firstChildReplaced`
// are the very objects that stood at the start of the list then, on the same lines and as they
// were. The nodes between the two may be anything. Valid only while the tree's revision is still
// `revisionAfter`: any later change to the tree moves the revision on, and the tree then hands
// out no record.
struct WindowedEditRecord {
  uint64_t revisionBefore = 0;
  uint64_t revisionAfter = 0;
  int64_t lineShift = 0;
  std::size_t firstChildBelow = 0;
  // At most `firstChildBelow`; 0 vouches for no node above the edit.
  std::size_t firstChildReplaced = 0;

  bool operator==(const WindowedEditRecord&) const = default;
};

}  // namespace kestrow::document
