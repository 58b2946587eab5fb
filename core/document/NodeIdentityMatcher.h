#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/document/NodeID.h"
#include "core/markup/ProcessedItem.h"
#include "platform/base/Text.h"

namespace kestrow::document {

class DocumentNode;

// Carries node identifiers across a rebuild: aligns the previous tree's nodes (block openers
// and closers included) with the new processed items by an exact identity key (type, content
// with white space runs collapsed, block group, indentation, callout, delimiter flag) with a
// longest common subsequence, pairs what lies between the anchors by similarity, then what is
// left by exact key, and gives fresh identifiers to the rest in document order. When the
// alignment would cost too much it pairs by exact key alone. Main thread only.
namespace NodeIdentityMatcher {

struct Assignment {
  enum class Kind { fresh, reuse };
  Kind kind = Kind::fresh;
  NodeID id;
  bool operator==(const Assignment&) const = default;
};

// One assignment per item of `items` (in the builder's order, delimiters included); fresh
// identifiers come from `allocator`, after every reuse decision.
std::vector<Assignment> assign(const DocumentNode& old,
                               std::span<const markup::ProcessedItem> items,
                               NodeIDAllocator& allocator);
std::vector<Assignment> freshAssignments(std::size_t count, NodeIDAllocator& allocator);

// Leading and trailing white space dropped, inner runs (line breaks included) made one space.
kf::Text normalize(kf::TextView text);
// Levenshtein distance over characters, exact up to `limit`; any value above it means "more".
int64_t boundedEditDistance(kf::TextView a, kf::TextView b, int64_t limit);

}  // namespace NodeIdentityMatcher

}  // namespace kestrow::document
