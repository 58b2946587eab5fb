#include "core/resolution/incremental/ConvergenceClosure.h"

// The convergence closure and its scan, compiled once for the tree's node ids (the document path);
// one identity type per file so that the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template ClosureScan<document::NodeID> scanForClosure(
    const std::vector<ResolutionEntry<document::NodeID>>&, const TextTransform&, WordsMemo&,
    std::unordered_map<document::NodeID, std::vector<kf::Text>>&);
template std::optional<std::set<int64_t>> convergenceClosure(ClosureRequest<document::NodeID>&);

}  // namespace kestrow::resolution::ResolutionCore
