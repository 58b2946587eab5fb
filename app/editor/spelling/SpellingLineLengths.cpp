/*
 * Stores line lengths in 16 bits each, with those of 65,535 or more in a side table sorted by
 * line. The value 65,535 in `lengths_` is a marker that sends the reader to the table, so a change
 * to a line has to keep both in step. Lookups bisect the table, which needs ascending lines and
 * one entry for each marker.
 */
#include "app/editor/spelling/SpellingLineLengths.h"

#include <algorithm>
#include <cassert>

#include "platform/base/VectorRoom.h"

namespace kestrow::editor {

uint16_t SpellingLineLengths::shortOf(int64_t length) {
  assert(length >= 0 && "a line's length is not negative");
  // A length of exactly 65,535 also becomes the marker: 65,534 is stored as it is, while 65,535
  // and 70,000 both need a table entry.
  return length >= longLine ? longLine : static_cast<uint16_t>(length);
}

std::vector<SpellingLineLengths::LongLine>::iterator SpellingLineLengths::longLineAt(
    std::size_t line) {
  return std::lower_bound(longLines_.begin(), longLines_.end(), line,
                          [](const LongLine& known, std::size_t at) { return known.line < at; });
}

std::vector<SpellingLineLengths::LongLine>::const_iterator SpellingLineLengths::longLineAt(
    std::size_t line) const {
  return std::lower_bound(longLines_.begin(), longLines_.end(), line,
                          [](const LongLine& known, std::size_t at) { return known.line < at; });
}

// `line` must be below `size()`; it is not checked here.
int64_t SpellingLineLengths::operator[](std::size_t line) const {
  const uint16_t length = lengths_[line];
  if (length != longLine) return length;
  const auto known = longLineAt(line);
  assert(known != longLines_.end() && known->line == line && "a long line is in the table");
  return known->length;
}

int64_t SpellingLineLengths::total() const {
  int64_t total = 0;
  for (const uint16_t length : lengths_) total += length;
  // The first loop already counted 65,535 for the marker, so only the excess is added: 4,465 for a
  // line of 70,000.
  for (const LongLine& known : longLines_) total += known.length - longLine;
  return total;
}

void SpellingLineLengths::push_back(int64_t length) {
  lengths_.push_back(shortOf(length));
  // The new line has the highest index, so appending keeps the table sorted.
  if (length >= longLine) longLines_.push_back({.line = lengths_.size() - 1, .length = length});
}

void SpellingLineLengths::set(std::size_t line, int64_t length) {
  // One search serves all cases: `known` is the line's entry, or the place where a new one keeps
  // the order.
  const auto known = longLineAt(line);
  const bool wasLong = known != longLines_.end() && known->line == line;
  if (length >= longLine && wasLong) {
    known->length = length;
  } else if (length >= longLine) {
    longLines_.insert(known, {.line = line, .length = length});
  } else if (wasLong) {
    longLines_.erase(known);
  }
  lengths_[line] = shortOf(length);
}

void SpellingLineLengths::replace(std::size_t from, std::size_t to,
                                  std::span<const int64_t> lengths) {
  assert(from <= to && to <= lengths_.size());
  const auto removedFrom = longLineAt(from);
  auto after = longLines_.erase(removedFrom, longLineAt(to));
  for (auto known = after; known != longLines_.end(); ++known) {
    known->line = known->line - (to - from) + lengths.size();
  }
  std::vector<LongLine> added;
  std::vector<uint16_t> shorts;
  shorts.reserve(lengths.size());
  for (std::size_t index = 0; index < lengths.size(); ++index) {
    shorts.push_back(shortOf(lengths[index]));
    if (lengths[index] >= longLine)
      added.push_back({.line = from + index, .length = lengths[index]});
  }
  // Renumbering left `after` valid, and the added lines fall between the entries before `from` and
  // the moved ones.
  longLines_.insert(after, added.begin(), added.end());
  // Room is asked for the final count: 100 lines with 3 replaced by 5 make 102.
  kf::makeRoomFor(lengths_, lengths_.size() - (to - from) + shorts.size());
  lengths_.erase(lengths_.begin() + static_cast<std::ptrdiff_t>(from),
                 lengths_.begin() + static_cast<std::ptrdiff_t>(to));
  lengths_.insert(lengths_.begin() + static_cast<std::ptrdiff_t>(from), shorts.begin(),
                  shorts.end());
}

// Capacity decides, not size: room for 1,000 lengths is kept for 500 lines and released for 499.
// The table of long lines keeps its room.
void SpellingLineLengths::restart(std::size_t lines) {
  // A new vector, not `clear()`: clearing keeps the room.
  if (lengths_.capacity() > 2 * lines) lengths_ = std::vector<uint16_t>();
  clear();
  lengths_.reserve(lines);
}

void SpellingLineLengths::clear() {
  lengths_.clear();
  longLines_.clear();
}

}  // namespace kestrow::editor
