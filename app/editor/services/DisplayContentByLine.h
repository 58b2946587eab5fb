#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/FlatMap.h"
#include "platform/base/SharedText.h"

namespace kestrow::editor {

// The display texts of the lines whose items a directive replaced, by line, as a find-line pass
// judged them.
using DisplayContentByLine = kf::FlatMap<int64_t, kf::SharedText>;

// Such texts as last placed on the note's lines. Lines move with every Return while the texts
// stay: a placing after lines moved shares the texts of the map it was made from and holds only
// runs of them, each moved by its own number of lines, so that moving a long note's thousands of
// displays copies no text, touches none of their counts (each a cache miss) and costs a few runs
// split where the lines moved.
class PlacedDisplayContent {
 public:
  // The texts at positions [first, end) of the judged map, each placed `delta` lines from the
  // line it was judged on.
  struct Run {
    uint32_t first = 0;
    uint32_t end = 0;
    int64_t delta = 0;
    bool operator==(const Run&) const = default;
  };

  PlacedDisplayContent() = default;
  // Every text of `judged` on its own line. Implicit: a judged map is placed where it was judged.
  PlacedDisplayContent(DisplayContentByLine judged)  // NOLINT(google-explicit-constructor)
      : texts_(std::make_shared<const DisplayContentByLine>(std::move(judged))),
        size_(texts_->size()) {
    if (size_ != 0) runs_.push_back({.first = 0, .end = static_cast<uint32_t>(size_), .delta = 0});
  }

  // The texts of these runs placed on their lines: `runs` in ascending positions and lines, none
  // empty, and no two that one run would hold (the same delta, the second starting where the
  // first ends), so that one placing has one spelling.
  [[nodiscard]] PlacedDisplayContent placedAt(std::vector<Run> runs) const {
    PlacedDisplayContent placed;
    placed.texts_ = texts_;
    placed.runs_ = std::move(runs);
    for (const Run& run : placed.runs_) placed.size_ += run.end - run.first;
    return placed;
  }

  [[nodiscard]] const std::vector<Run>& runs() const { return runs_; }
  // The line the text at `position` of the judged map was judged on.
  [[nodiscard]] int64_t judgedLine(uint32_t position) const {
    return texts_->begin()[position].first;
  }
  [[nodiscard]] const kf::SharedText& textAt(uint32_t position) const {
    return texts_->begin()[position].second;
  }
  // The first position of `run`, from `position` on, whose text is placed on `line` or below;
  // the run's end for none.
  [[nodiscard]] uint32_t firstPlacedFrom(const Run& run, uint32_t position, int64_t line) const {
    const auto found =
        std::lower_bound(texts_->begin() + position, texts_->begin() + run.end, line - run.delta,
                         [](const auto& entry, int64_t wanted) { return entry.first < wanted; });
    return static_cast<uint32_t>(found - texts_->begin());
  }
  // The position of the text placed on `line`; none for none.
  [[nodiscard]] std::optional<uint32_t> positionOn(int64_t line) const {
    // The last run starting on or above `line`, then the text judged where it moved from.
    const auto below =
        std::upper_bound(runs_.begin(), runs_.end(), line, [this](int64_t wanted, const Run& run) {
          return wanted < judgedLine(run.first) + run.delta;
        });
    if (below == runs_.begin()) return std::nullopt;
    const Run& run = *std::prev(below);
    const uint32_t found = firstPlacedFrom(run, run.first, line);
    if (found == run.end || judgedLine(found) + run.delta != line) return std::nullopt;
    return found;
  }
  // The text on `line`; null for none.
  [[nodiscard]] const kf::SharedText* find(int64_t line) const {
    const std::optional<uint32_t> position = positionOn(line);
    return position ? &textAt(*position) : nullptr;
  }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  // Calls `visit(line, position)` for each placed text, lines ascending.
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const Run& run : runs_) {
      for (uint32_t position = run.first; position < run.end; ++position)
        visit(judgedLine(position) + run.delta, position);
    }
  }
  // The texts by line, copied.
  [[nodiscard]] DisplayContentByLine map() const {
    DisplayContentByLine map;
    map.reserve(size_);
    forEach([&](int64_t line, uint32_t position) {
      map.emplace_hint(map.end(), line, textAt(position));
    });
    return map;
  }

  // Equal when both hold the same texts on the same lines, whichever map they share.
  bool operator==(const PlacedDisplayContent& other) const {
    if (size_ != other.size_) return false;
    if (texts_ == other.texts_) return runs_ == other.runs_;
    Cursor mine(*this);
    Cursor theirs(other);
    for (; !mine.done(); mine.next(), theirs.next()) {
      if (mine.line() != theirs.line() ||
          textAt(mine.position()) != other.textAt(theirs.position()))
        return false;
    }
    return true;
  }

 private:
  // Walks the placed texts in ascending lines.
  class Cursor {
   public:
    explicit Cursor(const PlacedDisplayContent& placed)
        : placed_(placed), run_(placed.runs_.begin()) {
      if (run_ != placed_.runs_.end()) position_ = run_->first;
    }
    [[nodiscard]] bool done() const { return run_ == placed_.runs_.end(); }
    [[nodiscard]] uint32_t position() const { return position_; }
    [[nodiscard]] int64_t line() const { return placed_.judgedLine(position_) + run_->delta; }
    void next() {
      if (++position_ < run_->end) return;
      if (++run_ != placed_.runs_.end()) position_ = run_->first;
    }

   private:
    const PlacedDisplayContent& placed_;
    std::vector<Run>::const_iterator run_;
    uint32_t position_ = 0;
  };

  std::shared_ptr<const DisplayContentByLine> texts_;
  std::vector<Run> runs_;
  std::size_t size_ = 0;
};

// One such placing, held together by the view model, the page's services and the autocomplete
// requests: nobody changes it; a new delivery replaces it as a whole. Never null where it is
// stored.
using SharedDisplayContent = std::shared_ptr<const PlacedDisplayContent>;

// The empty placing, shared by every holder of one.
[[nodiscard]] inline const SharedDisplayContent& noDisplayContent() {
  static const SharedDisplayContent empty = std::make_shared<const PlacedDisplayContent>();
  return empty;
}

// `placed` shared, or the shared empty placing.
[[nodiscard]] inline SharedDisplayContent shareDisplayContent(PlacedDisplayContent placed) {
  if (placed.empty()) return noDisplayContent();
  return std::make_shared<const PlacedDisplayContent>(std::move(placed));
}
[[nodiscard]] inline SharedDisplayContent shareDisplayContent(DisplayContentByLine judged) {
  if (judged.empty()) return noDisplayContent();
  return std::make_shared<const PlacedDisplayContent>(std::move(judged));
}

// Equal when both hold the same texts on the same lines (a null one holds none).
struct SameDisplayContent {
  bool operator()(const SharedDisplayContent& a, const SharedDisplayContent& b) const {
    if (a == b) return true;
    const PlacedDisplayContent& none = *noDisplayContent();
    return (a ? *a : none) == (b ? *b : none);
  }
};

}  // namespace kestrow::editor
