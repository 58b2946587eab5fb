#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/resolution/run/WindowCandidates.h"

// The gathering of a directive's window candidates, compiled once for 64-bit integers (the preview
// path); the indexes it asks are compiled in RunIndexesInt64.cpp.
namespace kestrow::resolution::ResolutionCore {

template std::vector<const Candidate*> gatherWindowCandidates(
    markup::ItemType, const std::vector<kf::Text>&, RemovedItems, int64_t, int64_t,
    const std::vector<ResolutionEntry<int64_t>>&, const CandidatesByType&, const IndexedCounts&,
    bool, CandidateIndexCache*, const ResolutionResult<int64_t>::Statuses&, TailIndexes*,
    const TaskIndex<int64_t>*);

}  // namespace kestrow::resolution::ResolutionCore
