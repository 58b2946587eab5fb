#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/resolution/incremental/PoolStructures.h"
#include "core/resolution/tree/DocumentResolverState.h"

namespace kestrow::resolution {

using DocumentPoolWords = ResolutionCore::PoolWords<document::NodeID>;

// The words a pool build computed for entries that held none, held as one flag per entry
// position while the core runs. Each of them is the very list the pool candidate at that
// position holds, so on a long note the map of every computed candidate by identity need not
// stand beside the core's own structures: it is rebuilt once the core is done.
class PoolWordPositions {
 public:
  // The smallest map worth taking over: a smaller one costs less than the walk over every
  // candidate that taking it over takes.
  static constexpr std::size_t defaultMinimumWords = 1024;

  // Takes the words of `poolWords` over, emptying it and giving its memory back, when each of
  // them is the list of exactly one candidate of `pools` on its own entry position of `entries`
  // and no two candidates stand on one position. Otherwise, or below `minimumWords` words,
  // leaves `poolWords` as it was and gives nothing.
  static std::optional<PoolWordPositions> takeFrom(DocumentPoolWords& poolWords,
                                                   const DocumentPoolStructures& pools,
                                                   const std::vector<DocumentEntry>& entries,
                                                   std::size_t minimumWords = defaultMinimumWords);

  // The map taken over: read from the same `pools` and `entries`, whose candidates the core
  // only appended to since (a run cuts its appended candidates off again).
  [[nodiscard]] DocumentPoolWords words(const DocumentPoolStructures& pools,
                                        const std::vector<DocumentEntry>& entries) const;

  [[nodiscard]] std::size_t size() const { return count_; }

 private:
  PoolWordPositions() = default;

  std::vector<bool> computed_;  // by entry position
  std::size_t count_ = 0;
};

}  // namespace kestrow::resolution
