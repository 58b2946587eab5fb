#pragma once

#include <unordered_map>
#include <vector>

#include "core/resolution/incremental/ConvergenceClosure.h"
#include "core/resolution/incremental/IncrementalSeeds.h"
#include "core/resolution/incremental/VerdictRefs.h"
#include "core/resolution/run/ResolutionRunInstances.h"
#include "tests/core/resolution/ConvergenceHarness.h"

// The identity templates the convergence differential tests run through, compiled once for
// their plain-integer identities in ConvergenceTestInstances.cpp rather than in each test: the
// verdict references, the merge of an overlay run and the closure test's kept structures (the
// run's own helpers come from the library, ResolutionRunInstances.h).
namespace kestrow::resolution {

namespace ResolutionCore {

extern template MaintainedVerdictRefs<int> buildVerdictRefs<int>(
    const std::unordered_map<int, CoreResolution<int>>&, const MaintainedDirectiveStructures<int>*,
    const search::FuzzyCandidateIndex<int>*);
extern template MaintainedVerdictRefs<int> updateVerdictRefs<int>(
    MaintainedVerdictRefs<int>, const std::unordered_map<int, CoreResolution<int>>&,
    const std::unordered_map<int, CoreResolution<int>>&, const MaintainedDirectiveStructures<int>*,
    const search::FuzzyCandidateIndex<int>*);
extern template ResolutionResult<int> mergeConvergence(const ResolutionResult<int>&,
                                                       const ResolutionResult<int>&);

}  // namespace ResolutionCore

namespace testing {

// Everything a document keeps between runs for the closure: the task index and the directive
// structures of the note as it is now.
struct KeptStructures {
  TaskIndex<int> taskIndex;
  ResolutionCore::MaintainedDirectiveStructures<int> directives;

  KeptStructures(const std::vector<Entry>& entries, bool inlineFormattingDisabled);
};

}  // namespace testing

}  // namespace kestrow::resolution
