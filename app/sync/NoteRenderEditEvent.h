#pragma once

#include <cstdint>

namespace kestrow::sync {

// A line the resolver re-decided, for the rendered note's row refresh. On its own for the
// editor's collaborators, which pass these along without the rest of a sync result.
struct NoteRenderEditEvent {
  int64_t triggerLine = 0;
  int64_t primaryLine = 0;

  bool operator==(const NoteRenderEditEvent&) const = default;
};

}  // namespace kestrow::sync
