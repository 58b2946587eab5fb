#pragma once

#include <cstddef>

#include "platform/base/Text.h"

// Character-level reading of one line of markup. The grammar counts user-perceived characters
// (grapheme clusters) but only ever looks at the first few of a line, so these helpers step
// one cluster at a time from a UTF-16 offset instead of segmenting the whole line.
namespace kestrow::markup::text {

// The offset just past the grapheme cluster that starts at `offset` (< text.size()). Runs of
// Latin text never reach the segmenter: a unit below U+0300 followed by another one is a
// cluster of its own (CR LF excepted), which is what makes parsing a note cheap.
std::size_t nextBoundary(kf::TextView text, std::size_t offset);

// The offset after the first `count` clusters, or text.size() when there are fewer.
std::size_t dropOffset(kf::TextView text, std::size_t count);

// The cluster starting at `offset`; empty at the end.
kf::TextView clusterAt(kf::TextView text, std::size_t offset);

// Whitespace in the Unicode White_Space sense, line breaks included, judged by the
// cluster's first scalar.
bool isWhitespace(kf::TextView cluster);
// A letter (general category L*) / a number (N*), judged by the cluster's first scalar.
bool isLetter(kf::TextView cluster);
bool isNumeric(kf::TextView cluster);

// Removes spaces, tabs and the other space separators (never line breaks) at both ends,
// scalar by scalar.
kf::TextView trimmed(kf::TextView text);

// True when `text` holds a whitespace scalar other than the space and the tab.
bool hasUnusualWhitespace(kf::TextView text);

}  // namespace kestrow::markup::text
