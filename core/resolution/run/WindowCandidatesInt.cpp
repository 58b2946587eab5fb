#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/resolution/run/WindowCandidates.h"

// The gathering of a directive's window candidates, compiled once for plain integers (the tests'
// and tools' path); the indexes it asks are compiled in RunIndexesInt.cpp.
namespace kestrow::resolution::ResolutionCore {

template std::vector<const Candidate*> gatherWindowCandidates(
    markup::ItemType, const std::vector<kf::Text>&, RemovedItems, int64_t, int64_t,
    const std::vector<ResolutionEntry<int>>&, const CandidatesByType&, const IndexedCounts&, bool,
    CandidateIndexCache*, const ResolutionResult<int>::Statuses&, TailIndexes*,
    const TaskIndex<int>*);

}  // namespace kestrow::resolution::ResolutionCore
