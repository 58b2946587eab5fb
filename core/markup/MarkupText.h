#pragma once

#include <cstddef>

#include "platform/base/Text.h"

// Character-level reading of one line of markup. The grammar counts user-perceived characters
// (grapheme clusters) but only ever looks at the first few of a line, so it steps one cluster
// at a time from a UTF-16 offset instead of segmenting the whole line.
namespace kestrow::markup::text {

// The offset just past the cluster that starts at `offset` (< text.size()).
std::size_t nextBoundary(kf::TextView text, std::size_t offset);

// The cluster starting at `offset`; empty at the end.
kf::TextView clusterAt(kf::TextView text, std::size_t offset);

// True when `text` holds a whitespace character other than the space and the tab (judged by
// scalar, White_Space property), the only case in which a line's text must be normalized.
bool hasUnusualWhitespace(kf::TextView text);

}  // namespace kestrow::markup::text
