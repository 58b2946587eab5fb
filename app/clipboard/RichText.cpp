/*
 * Builds and edits styled text whose character runs and paragraph ranges are measured in UTF-16
 * units. Each edit clamps its range first, then rewrites runs or ranges so that runs still add up
 * to the text and ranges stay sorted and apart. The lookups depend on both rules. Neighbouring
 * runs with equal attributes are merged after an edit, except for attachments.
 */
#include "app/clipboard/RichText.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kestrow::clipboard {

void RichText::append(kf::TextView more, const RichTextRun& attributes) {
  if (more.empty()) return;
  text.append(more);
  const auto length = static_cast<int64_t>(more.size());
  // An attachment run stands for a single placeholder character, so two in a row stay separate
  // even with equal attributes.
  if (!runs.empty() && runs.back().sameAttributes(attributes) && !attributes.attachment) {
    runs.back().length += length;
    return;
  }
  RichTextRun run = attributes;
  run.length = length;
  runs.push_back(std::move(run));
}

const RichTextRun* RichText::runAt(int64_t index) const {
  if (index < 0) return nullptr;
  int64_t start = 0;
  // Runs store lengths and not offsets, so the start is summed up on the way.
  for (const auto& run : runs) {
    if (index < start + run.length) return &run;
    start += run.length;
  }
  return nullptr;
}

RichTextParagraphStyle RichText::paragraphStyleAt(int64_t index) const {
  // Finds the first range starting after `index`. Since ranges do not overlap, the one before it
  // is the sole candidate, and it may still end short of `index`.
  const auto after = std::upper_bound(
      paragraphStyles.begin(), paragraphStyles.end(), index,
      [](int64_t offset, const RichTextParagraphRange& range) { return offset < range.start; });
  if (after == paragraphStyles.begin()) return {};
  const auto& range = *std::prev(after);
  if (index < range.start + range.length) return range.style;
  return {};
}

namespace {

// The clamped [start, end) of a range of `size` units.
std::pair<int64_t, int64_t> clampedRange(int64_t start, int64_t length, int64_t size) {
  const int64_t from = std::clamp<int64_t>(start, 0, size);
  // A zero or negative length gives an empty range, which callers treat as nothing to do.
  const int64_t to = std::clamp<int64_t>(length <= 0 ? from : start + length, from, size);
  return {from, to};
}

// Joins neighbouring runs of the same attributes (never attachments) and drops empty runs.
void joinRuns(std::vector<RichTextRun>& runs) {
  std::vector<RichTextRun> joined;
  for (RichTextRun& run : runs) {
    if (run.length <= 0) continue;
    if (!joined.empty() && !run.attachment && !joined.back().attachment &&
        joined.back().sameAttributes(run)) {
      joined.back().length += run.length;
      continue;
    }
    joined.push_back(std::move(run));
  }
  runs = std::move(joined);
}

}  // namespace

void RichText::changeAttributes(int64_t start, int64_t length,
                                const std::function<void(RichTextRun&)>& change) {
  const auto [from, to] = clampedRange(start, length, static_cast<int64_t>(text.size()));
  if (from == to) return;
  std::vector<RichTextRun> split;
  int64_t runStart = 0;
  for (const RichTextRun& run : runs) {
    const int64_t runEnd = runStart + run.length;
    // Cuts each run into the parts before, inside and after the range. A run of 10 units from 0
    // with range [3, 7) has cuts 0, 3, 7, 10 and pieces of 3, 4 and 3; a run outside the range
    // keeps one non-empty piece.
    const int64_t cuts[] = {runStart, std::clamp(from, runStart, runEnd),
                            std::clamp(to, runStart, runEnd), runEnd};
    for (size_t piece = 0; piece < 3; ++piece) {
      if (cuts[piece + 1] <= cuts[piece]) continue;
      RichTextRun part = run;
      part.length = cuts[piece + 1] - cuts[piece];
      if (piece == 1) {
        change(part);
        // `change` receives the whole run and could alter its length, which would break the cover
        // of the text.
        part.length = cuts[2] - cuts[1];
      }
      split.push_back(std::move(part));
    }
    runStart = runEnd;
  }
  runs = std::move(split);
  joinRuns(runs);
}

void RichText::setParagraphStyle(int64_t start, int64_t length,
                                 const RichTextParagraphStyle& style) {
  const auto [from, to] = clampedRange(start, length, static_cast<int64_t>(text.size()));
  if (from == to) return;
  std::vector<RichTextParagraphRange> kept;
  for (const RichTextParagraphRange& range : paragraphStyles) {
    const int64_t end = range.start + range.length;
    // A range reaching past both ends leaves two pieces: [0, 10) with [3, 7) restyled keeps [0, 3)
    // and [7, 10).
    if (range.start < from) {
      kept.push_back({.start = range.start,
                      .length = std::min(end, from) - range.start,
                      .style = range.style});
    }
    if (end > to) {
      const int64_t tail = std::max(range.start, to);
      kept.push_back({.start = tail, .length = end - tail, .style = range.style});
    }
  }
  kept.push_back({.start = from, .length = to - from, .style = style});
  // The new range was added last, and `paragraphStyleAt` searches by start.
  std::sort(kept.begin(), kept.end(),
            [](const RichTextParagraphRange& a, const RichTextParagraphRange& b) {
              return a.start < b.start;
            });
  paragraphStyles = std::move(kept);
}

void RichText::erase(int64_t start, int64_t length) {
  const auto [from, to] = clampedRange(start, length, static_cast<int64_t>(text.size()));
  if (from == to) return;
  const int64_t removed = to - from;
  text.erase(static_cast<size_t>(from), static_cast<size_t>(removed));
  int64_t runStart = 0;
  for (RichTextRun& run : runs) {
    // Taken before the run shrinks, because the overlap is computed in offsets of the text before
    // the erase. `attachments` is left alone, so the indexes in other runs stay valid.
    const int64_t runEnd = runStart + run.length;
    const int64_t overlap = std::max<int64_t>(0, std::min(runEnd, to) - std::max(runStart, from));
    run.length -= overlap;
    runStart = runEnd;
  }
  joinRuns(runs);
  // Offsets past the removed part move back by it; a range inside it is gone.
  const auto moved = [&](int64_t offset) {
    // Erasing [3, 7) moves 5 to 3 and 10 to 6, so a range [5, 10) becomes [3, 6).
    if (offset <= from) return offset;
    return offset >= to ? offset - removed : from;
  };
  std::vector<RichTextParagraphRange> kept;
  for (const RichTextParagraphRange& range : paragraphStyles) {
    const int64_t newStart = moved(range.start);
    const int64_t newEnd = moved(range.start + range.length);
    if (newEnd > newStart) {
      kept.push_back({.start = newStart, .length = newEnd - newStart, .style = range.style});
    }
  }
  paragraphStyles = std::move(kept);
}

}  // namespace kestrow::clipboard
