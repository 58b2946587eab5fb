#include "core/resolution/tree/ResolvePipelineInstances.h"

// The task index maintenance with the index it builds: the heavier half, on its own.
namespace kestrow::resolution::ResolutionCore {

template TaskIndex<document::NodeID> maintainTaskIndex<document::NodeID>(
    Prior<TaskIndex<document::NodeID>>, const std::vector<ResolutionEntry<document::NodeID>>&,
    const std::unordered_set<document::NodeID>*, bool,
    std::span<const ResolutionEntry<document::NodeID>>, WordsMemo*);

}  // namespace kestrow::resolution::ResolutionCore
