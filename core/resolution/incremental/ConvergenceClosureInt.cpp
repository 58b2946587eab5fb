#include "core/resolution/incremental/ConvergenceClosure.h"

// The convergence closure and its scan, compiled once for plain ints (tests and benchmarks); one
// identity type per file so that the instantiations build in parallel.
namespace kestrow::resolution::ResolutionCore {

template ClosureScan<int> scanForClosure(const std::vector<ResolutionEntry<int>>&,
                                         const TextTransform&, WordsMemo&,
                                         std::unordered_map<int, std::vector<kf::Text>>&);
template std::optional<std::set<int64_t>> convergenceClosure(ClosureRequest<int>&);

}  // namespace kestrow::resolution::ResolutionCore
