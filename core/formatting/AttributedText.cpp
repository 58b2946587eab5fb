/*
 * Edits a text and its attribute runs together so that the two stay in step. An edit first has
 * splitAt cut the run list at the ends of its range, so that whole runs can be changed, erased or
 * inserted, and ends with mergeAdjacent, which restores the rule that neighbours differ. Between
 * those steps the list may hold equal neighbours or an empty run, so nothing should read it as
 * finished there. Ranges are checked twice, by assert and by an early return that leaves the
 * object unchanged in builds without asserts.
 */
#include "core/formatting/AttributedText.h"

#include <algorithm>
#include <cassert>

namespace kestrow::formatting {

namespace {

// The length is compared with what remains after the location instead of adding the two, so huge
// values cannot overflow.
bool fits(kf::Range range, int64_t length) {
  return range.location >= 0 && range.length >= 0 && range.location <= length &&
         range.length <= length - range.location;
}

}  // namespace

AttributedText::AttributedText(kf::Text text, const TextAttributes& attributes)
    : text_(std::move(text)) {
  if (!text_.empty()) runs_.push_back({.range = {0, length()}, .attributes = attributes});
}

const TextAttributes& AttributedText::attributesAt(int64_t offset) const {
  assert(offset >= 0 && offset < length());
  const auto run = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                    [](int64_t value, const AttributeRun& candidate) {
                                      return value < candidate.range.location;
                                    });
  // The search finds the first run starting after the offset, so the run before it holds the
  // character. One always exists because the first run starts at 0.
  return std::prev(run)->attributes;
}

// With a single run of 10 units, offset 4 leaves runs {0, 4} and {4, 6} and returns 1. An offset
// at the end of the text returns the number of runs, which suits callers as an exclusive bound or
// insertion point.
size_t AttributedText::splitAt(int64_t offset) {
  const auto run = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                    [](int64_t value, const AttributeRun& candidate) {
                                      return value < candidate.range.location;
                                    });
  if (run == runs_.begin()) return 0;
  const auto index = static_cast<size_t>(std::prev(run) - runs_.begin());
  AttributeRun& holder = runs_[index];
  if (holder.range.location == offset) return index;
  if (offset >= holder.range.end()) return index + 1;
  // The tail is built before the holder is shortened, since it needs the old end. The insertion
  // may reallocate the list, so the holder must not be used after it.
  AttributeRun tail{.range = {offset, holder.range.end() - offset},
                    .attributes = holder.attributes};
  holder.range.length = offset - holder.range.location;
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(tail));
  return index + 1;
}

void AttributedText::mergeAdjacent() {
  std::vector<AttributeRun> merged;
  merged.reserve(runs_.size());
  for (AttributeRun& run : runs_) {
    // Replacing characters by an empty text leaves a run of length 0, which is dropped here.
    if (run.range.length == 0) continue;
    if (!merged.empty() && merged.back().attributes == run.attributes) {
      merged.back().range.length += run.range.length;
    } else {
      merged.push_back(std::move(run));
    }
  }
  runs_ = std::move(merged);
}

template <typename Change>
void AttributedText::update(kf::Range range, const Change& change) {
  assert(fits(range, length()));
  if (!fits(range, length()) || range.length == 0) return;
  const size_t first = splitAt(range.location);
  // This split falls behind the first one and only adds entries after it, so the earlier index
  // stays valid.
  const size_t last = splitAt(range.end());
  for (size_t index = first; index < last; ++index) change(runs_[index].attributes);
  mergeAdjacent();
}

void AttributedText::setFont(kf::Range range, const Font& font) {
  update(range, [&](TextAttributes& attributes) { attributes.font = font; });
}

void AttributedText::setForegroundColor(kf::Range range, kf::Rgba color) {
  update(range, [&](TextAttributes& attributes) { attributes.foregroundColor = color; });
}

void AttributedText::setBackgroundColor(kf::Range range, kf::Rgba color) {
  update(range, [&](TextAttributes& attributes) { attributes.backgroundColor = color; });
}

void AttributedText::setStrikethrough(kf::Range range, bool isStrikethrough) {
  update(range, [&](TextAttributes& attributes) { attributes.isStrikethrough = isStrikethrough; });
}

void AttributedText::setLink(kf::Range range, const kf::Text& url) {
  update(range, [&](TextAttributes& attributes) { attributes.link = url; });
}

void AttributedText::replaceCharacters(kf::Range range, kf::TextView replacement) {
  assert(fits(range, length()));
  if (!fits(range, length())) return;
  // Copied out before any run is split or erased.
  TextAttributes inherited;
  if (range.length > 0) {
    inherited = attributesAt(range.location);
  } else if (range.location > 0) {
    inherited = attributesAt(range.location - 1);
  } else if (length() > 0) {
    inherited = attributesAt(0);
  }
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(range.end());
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first),
              runs_.begin() + static_cast<std::ptrdiff_t>(last));
  const auto added = static_cast<int64_t>(replacement.size());
  const int64_t shift = added - range.length;
  // After the erase, the runs from this index on are those behind the range. Replacing 3 units by
  // 5 moves each of them by 2.
  for (size_t index = first; index < runs_.size(); ++index) runs_[index].range.location += shift;
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first),
               AttributeRun{.range = {range.location, added}, .attributes = std::move(inherited)});
  text_.replace(static_cast<size_t>(range.location), static_cast<size_t>(range.length),
                replacement);
  mergeAdjacent();
}

void AttributedText::insert(int64_t offset, const AttributedText& other) {
  assert(offset >= 0 && offset <= length());
  if (offset < 0 || offset > length() || other.text_.empty()) return;
  const size_t first = splitAt(offset);
  const int64_t added = other.length();
  for (size_t index = first; index < runs_.size(); ++index) runs_[index].range.location += added;
  std::vector<AttributeRun> inserted = other.runs_;
  // The copied runs count from the start of the other text, so they are moved to where it lands.
  for (AttributeRun& run : inserted) run.range.location += offset;
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), inserted.begin(),
               inserted.end());
  text_.insert(static_cast<size_t>(offset), other.text_);
  mergeAdjacent();
}

}  // namespace kestrow::formatting
