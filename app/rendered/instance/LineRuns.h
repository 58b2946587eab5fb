#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace kestrow::rendered {

// Lines in the order they were given, kept as runs of lines one after another. The items a
// rebuild adds mostly stand on consecutive lines, and a note opened whole adds every item it has:
// a few runs hold that where a list of lines would take a slot a line, for as long as the list
// is kept (until the next rebuild). Lines stay far inside 32 bits.
class LineRuns {
 public:
  LineRuns() = default;

  // Adds `line` after the lines held.
  void push(int64_t line) {
    assert(line >= std::numeric_limits<int32_t>::min() &&
           line <= std::numeric_limits<int32_t>::max());
    if (!runs_.empty() && runs_.back().first + int64_t{runs_.back().count} == line &&
        runs_.back().count < std::numeric_limits<int32_t>::max()) {
      ++runs_.back().count;
    } else {
      runs_.push_back({.first = static_cast<int32_t>(line), .count = 1});
    }
    ++size_;
  }
  // Gives back the room the pushes left unused.
  void shrinkToFit() { runs_.shrink_to_fit(); }

  [[nodiscard]] bool empty() const { return size_ == 0; }
  // How many lines are held (a line given twice counts twice).
  [[nodiscard]] size_t size() const { return size_; }
  // How many runs the lines take, and how many the held room has space for.
  [[nodiscard]] size_t runCount() const { return runs_.size(); }
  [[nodiscard]] size_t runCapacity() const { return runs_.capacity(); }

  // Calls `visit(line)` for every line held in [lower, upper], in the order they were given.
  template <typename Visit>
  void forEachWithin(int64_t lower, int64_t upper, Visit&& visit) const {
    for (const Run& run : runs_) {
      const int64_t first = std::max<int64_t>(run.first, lower);
      const int64_t last = std::min<int64_t>(int64_t{run.first} + run.count - 1, upper);
      for (int64_t line = first; line <= last; ++line) visit(line);
    }
  }
  // The lines held, in the order they were given.
  [[nodiscard]] std::vector<int64_t> lines() const {
    std::vector<int64_t> held;
    held.reserve(size_);
    forEachWithin(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                  [&](int64_t line) { held.push_back(line); });
    return held;
  }

 private:
  struct Run {
    int32_t first = 0;
    int32_t count = 0;
  };
  std::vector<Run> runs_;
  size_t size_ = 0;
};

}  // namespace kestrow::rendered
