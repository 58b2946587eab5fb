#include "core/resolution/incremental/ConvergenceClosure.h"

// The convergence closure and its scan, compiled once for 64-bit integers (the preview path); one
// identity type per file so that the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template ClosureScan<int64_t> scanForClosure(const std::vector<ResolutionEntry<int64_t>>&,
                                             const TextTransform&, WordsMemo&,
                                             std::unordered_map<int64_t, std::vector<kf::Text>>&);
template std::optional<std::set<int64_t>> convergenceClosure(ClosureRequest<int64_t>&);

}  // namespace kestrow::resolution::ResolutionCore
