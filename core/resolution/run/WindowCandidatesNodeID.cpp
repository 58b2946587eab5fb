#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/document/NodeID.h"
#include "core/resolution/run/WindowCandidates.h"

// The gathering of a directive's window candidates, compiled once for the tree's node ids (the
// document path); the indexes it asks are compiled in RunIndexesNodeID.cpp.
namespace kestrow::resolution::ResolutionCore {

template std::vector<const Candidate*> gatherWindowCandidates(
    markup::ItemType, const std::vector<kf::Text>&, RemovedItems, int64_t, int64_t,
    const std::vector<ResolutionEntry<document::NodeID>>&, const CandidatesByType&,
    const IndexedCounts&, bool, CandidateIndexCache*,
    const ResolutionResult<document::NodeID>::Statuses&, TailIndexes*,
    const TaskIndex<document::NodeID>*);

}  // namespace kestrow::resolution::ResolutionCore
