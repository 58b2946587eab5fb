#include "core/resolution/run/ResolutionRunInstances.h"

// The run, compiled once for the tree's node ids (the document path); one identity type per file so
// that the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template ResolutionResult<document::NodeID> resolve(
    const std::vector<ResolutionEntry<document::NodeID>>&, const RunOptions<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
