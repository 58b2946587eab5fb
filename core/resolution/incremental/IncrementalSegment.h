#pragma once

#include <cstdint>

namespace kestrow::resolution::ResolutionCore {

// Asks for a segment run over the directives strictly between two lines; `upperRule` is the
// horizontal rule that closes the segment, whose earlier state is cleared too.
struct IncrementalSegment {
  int64_t lowerBarrier = 0;
  int64_t upperRule = 0;

  bool operator==(const IncrementalSegment&) const = default;
};

}  // namespace kestrow::resolution::ResolutionCore
