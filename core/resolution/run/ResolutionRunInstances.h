/*
 * Declares explicit instantiations of the run's helper templates for `document::NodeID`, `int64_t`
 * and `int`, so that a file including it can call them without instantiating the bodies again. The
 * code for each signature comes from the matching `template` line in that identity type's helpers
 * file, and a call whose signature is declared here but defined in none of them fails at link
 * time. Each signature has to match its template exactly, so a changed parameter must be changed
 * here and in the three helpers files together. The suppression does not extend to functions that
 * are inline.
 */
#pragma once

#include <cstdint>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/document/NodeID.h"
#include "core/resolution/run/ResolutionRun.h"

// The helper templates a run calls, compiled once per identity type in
// ResolutionRun<ID>Helpers.cpp instead of inside every file that instantiates `resolve`: the
// pools and the seeds are as heavy to compile as the run's own body, and in separate files the
// two halves build in parallel.
namespace kestrow::resolution::ResolutionCore {

// CandidatePools is the same type for every identity type; the identity shows only in the entries
// and the result. The memo and the result are passed by non-const reference, so a call may write
// to both besides returning the pools.
extern template CandidatePools buildCandidatePools(
    const std::vector<ResolutionEntry<document::NodeID>>&, const TextTransform&, WordsMemo&,
    ResolutionResult<document::NodeID>&);
extern template CandidatePools buildCandidatePools(const std::vector<ResolutionEntry<int64_t>>&,
                                                   const TextTransform&, WordsMemo&,
                                                   ResolutionResult<int64_t>&);
extern template CandidatePools buildCandidatePools(const std::vector<ResolutionEntry<int>>&,
                                                   const TextTransform&, WordsMemo&,
                                                   ResolutionResult<int>&);

// Takes its source by const reference and returns a separate result by value, so the caller's own
// result stays usable.
extern template ResolutionResult<document::NodeID> decisionsOf(
    const ResolutionResult<document::NodeID>&);
extern template ResolutionResult<int64_t> decisionsOf(const ResolutionResult<int64_t>&);
extern template ResolutionResult<int> decisionsOf(const ResolutionResult<int>&);

// This overload reads the earlier result through a const reference, for callers that still need it
// afterwards.
extern template ResolutionResult<document::NodeID> segmentSeed(
    const ResolutionResult<document::NodeID>&, const IncrementalSegment&,
    const std::vector<ResolutionEntry<document::NodeID>>&);
extern template ResolutionResult<int64_t> segmentSeed(const ResolutionResult<int64_t>&,
                                                      const IncrementalSegment&,
                                                      const std::vector<ResolutionEntry<int64_t>>&);
extern template ResolutionResult<int> segmentSeed(const ResolutionResult<int>&,
                                                  const IncrementalSegment&,
                                                  const std::vector<ResolutionEntry<int>>&);

// This overload takes the earlier result as an rvalue, so a caller must treat the object it passes
// as given up. The set of identities comes as a pointer, so its type, unlike a reference, allows
// null.
extern template ResolutionResult<document::NodeID> segmentSeed(
    ResolutionResult<document::NodeID>&&, const IncrementalSegment&,
    const std::vector<ResolutionEntry<document::NodeID>>&,
    const std::unordered_set<document::NodeID>*);
extern template ResolutionResult<int64_t> segmentSeed(ResolutionResult<int64_t>&&,
                                                      const IncrementalSegment&,
                                                      const std::vector<ResolutionEntry<int64_t>>&,
                                                      const std::unordered_set<int64_t>*);
extern template ResolutionResult<int> segmentSeed(ResolutionResult<int>&&,
                                                  const IncrementalSegment&,
                                                  const std::vector<ResolutionEntry<int>>&,
                                                  const std::unordered_set<int>*);

// The leading integer is `int64_t` whatever the identity type is; only the entries and the result
// change with it. The result is edited in place.
extern template void rewindDecisionsFrom(int64_t,
                                         const std::vector<ResolutionEntry<document::NodeID>>&,
                                         ResolutionResult<document::NodeID>&);
extern template void rewindDecisionsFrom(int64_t, const std::vector<ResolutionEntry<int64_t>>&,
                                         ResolutionResult<int64_t>&);
extern template void rewindDecisionsFrom(int64_t, const std::vector<ResolutionEntry<int>>&,
                                         ResolutionResult<int>&);

extern template void retractDirective(const document::NodeID&, int64_t,
                                      const ResolutionResult<document::NodeID>&, RetractMode,
                                      ResolutionResult<document::NodeID>&);
// With `int64_t` as the identity, the first two arguments have the same type, so the compiler
// cannot catch them being swapped: identity first, then the integer.
extern template void retractDirective(const int64_t&, int64_t, const ResolutionResult<int64_t>&,
                                      RetractMode, ResolutionResult<int64_t>&);
extern template void retractDirective(const int&, int64_t, const ResolutionResult<int>&,
                                      RetractMode, ResolutionResult<int>&);

namespace detail {

// The set is taken by value and a set is returned, so a caller can move its own in and take the
// returned one back. It holds `int64_t` for all three identity types.
extern template std::set<int64_t> seedMaterializedConvergence(
    const std::vector<ResolutionEntry<document::NodeID>>&,
    const ResolutionResult<document::NodeID>&, std::set<int64_t>,
    ResolutionResult<document::NodeID>&);
extern template std::set<int64_t> seedMaterializedConvergence(
    const std::vector<ResolutionEntry<int64_t>>&, const ResolutionResult<int64_t>&,
    std::set<int64_t>, ResolutionResult<int64_t>&);
extern template std::set<int64_t> seedMaterializedConvergence(
    const std::vector<ResolutionEntry<int>>&, const ResolutionResult<int>&, std::set<int64_t>,
    ResolutionResult<int>&);

// Goes from a set of `int64_t` to a set of identities. The last two parameters have the same type,
// so their order is for the caller to keep.
extern template std::unordered_set<document::NodeID> convergenceApplyScope(
    const std::set<int64_t>&, const MaintainedDirectiveStructures<document::NodeID>&,
    const ResolutionResult<document::NodeID>&, const ResolutionResult<document::NodeID>&);
extern template std::unordered_set<int64_t> convergenceApplyScope(
    const std::set<int64_t>&, const MaintainedDirectiveStructures<int64_t>&,
    const ResolutionResult<int64_t>&, const ResolutionResult<int64_t>&);
extern template std::unordered_set<int> convergenceApplyScope(
    const std::set<int64_t>&, const MaintainedDirectiveStructures<int>&,
    const ResolutionResult<int>&, const ResolutionResult<int>&);

}  // namespace detail

}  // namespace kestrow::resolution::ResolutionCore
