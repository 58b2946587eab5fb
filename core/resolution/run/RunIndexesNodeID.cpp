#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/document/NodeID.h"
#include "core/resolution/run/CandidateIndexCache.h"
#include "core/resolution/run/TailIndexes.h"

// A run's word indexes over its candidate lists, built and asked for the tree's node ids (the
// document path): the index over a type's line-ordered prefix and the one over its tail.
namespace kestrow::resolution::ResolutionCore {

template const PositionIndex& CandidateIndexCache::index(
    markup::ItemType, const std::vector<Candidate>&, int64_t,
    const std::vector<ResolutionEntry<document::NodeID>>&);
template std::optional<std::vector<std::size_t>> TailIndexes::wordHits(
    markup::ItemType, const std::vector<Candidate>&, std::size_t, const std::vector<kf::Text>&,
    int64_t, int64_t, const std::vector<ResolutionEntry<document::NodeID>>&);

}  // namespace kestrow::resolution::ResolutionCore
