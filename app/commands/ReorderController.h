#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/base/Observable.h"

namespace kestrow::commands {

// A row's place in the list's coordinate space (y grows downwards).
struct ReorderFrame {
  double minY = 0;
  double height = 0;
  bool operator==(const ReorderFrame&) const = default;
};

struct ReorderRowInfo {
  int64_t index = 0;  // the row's position in the host's current order
  ReorderFrame frame;
  bool operator==(const ReorderRowInfo&) const = default;
};

// Where a drag may start: anywhere on the row, or only on a handle the host places.
enum class ReorderActivation { wholeRow, handle };

// The model behind drag-to-reorder of a vertical list whose rows may differ in height. Rows
// report their frames into `liveRows`; the drag gesture calls beginDrag (while not dragging) and
// updateDrag on every change and endDrag at its end. The dragged row sits in its target slot
// and the others make room (`offset`); at the end the host is told one move (from, to) and
// performs it on its own data. `Id` is any hashable row identity. Main thread only.
template <class Id>
class ReorderController {
 public:
  struct DragState {
    Id draggedID{};
    int64_t originIndex = 0;
    int64_t targetIndex = 0;
    // Every row's frame by index when the drag began, only ever extended at the end: the rows'
    // live frames move with the preview, so they never replace a snapshot entry.
    std::vector<ReorderFrame> frames;
    double pointerStartY = 0;
    double lastCursorY = 0;
    bool operator==(const DragState&) const = default;
  };
  using Rows = std::unordered_map<Id, ReorderRowInfo>;

  ReorderController() = default;
  ReorderController(const ReorderController&) = delete;
  ReorderController& operator=(const ReorderController&) = delete;

  kf::Property<std::optional<DragState>> dragState;
  kf::Property<Rows> liveRows;
  // Called once at the end of a drag that changed the slot: the item at `from` ends at `to`.
  std::function<void(int64_t from, int64_t to)> onMove = [](int64_t, int64_t) {};
  std::function<void(bool)> onActiveChange = [](bool) {};
  std::function<void(double)> onDragMove = [](double) {};

  [[nodiscard]] bool isDragging() const { return dragState.get().has_value(); }
  [[nodiscard]] bool isDragged(const Id& id) const {
    return dragState.get() && dragState.get()->draggedID == id;
  }

  // Does nothing until every index from 0 up has reported a frame and `index` is one of them.
  void beginDrag(const Id& id, int64_t index, double pointerY) {
    std::optional<std::vector<ReorderFrame>> frames = orderedFrames();
    if (!frames) return;
    if (index < 0 || index >= static_cast<int64_t>(frames->size())) return;
    dragState.set(DragState{.draggedID = id,
                            .originIndex = index,
                            .targetIndex = index,
                            .frames = std::move(*frames),
                            .pointerStartY = pointerY,
                            .lastCursorY = pointerY});
    onActiveChange(true);
  }

  void updateDrag(double pointerY) {
    if (!dragState.get()) return;
    DragState state = *dragState.get();
    extendFrames(state);
    const auto count = static_cast<int64_t>(state.frames.size());
    if (state.originIndex >= count) return;
    state.lastCursorY = pointerY;
    const ReorderFrame& origin = state.frames[state.originIndex];
    const double centre = origin.minY + origin.height * 0.5 + (pointerY - state.pointerStartY);
    const double rel =
        fractionalPosition(centre, state.frames) - static_cast<double>(state.originIndex);
    // The slot changes only once the centre is 0.15 of a row past a boundary, either way.
    int64_t k = state.targetIndex - state.originIndex;
    while (rel >= static_cast<double>(k + 1) + 0.15 && state.originIndex + k + 1 < count) ++k;
    while (rel <= static_cast<double>(k) - 0.15 && state.originIndex + k - 1 >= 0) --k;
    state.targetIndex = state.originIndex + k;
    dragState.set(std::move(state));
    onDragMove(pointerY);
  }

  // Also tells `onActiveChange(false)` when no drag had begun.
  void endDrag() {
    if (const auto& state = dragState.get(); state && state->targetIndex != state->originIndex) {
      onMove(state->originIndex, state->targetIndex);
    }
    dragState.set(std::nullopt);
    onActiveChange(false);
  }

  // Ends a drag that was called off (the gesture's sequence was taken away): no move.
  void cancelDrag() {
    dragState.set(std::nullopt);
    onActiveChange(false);
  }

  // How far row `index` is shifted for the live preview.
  [[nodiscard]] double offset(int64_t index) const {
    const auto& state = dragState.get();
    if (!state) return 0;
    const auto count = static_cast<int64_t>(state->frames.size());
    const int64_t origin = state->originIndex;
    const int64_t target = state->targetIndex;
    if (origin >= count || target >= count) return 0;
    const auto bottom = [&](int64_t i) { return state->frames[i].minY + state->frames[i].height; };
    if (index == origin) {
      if (origin < target) return bottom(target) - bottom(origin);
      if (target < origin) return state->frames[target].minY - state->frames[origin].minY;
      return 0;
    }
    const double h = state->frames[origin].height;
    if (origin < index && index <= target) return -h;
    if (target <= index && index < origin) return h;
    return 0;
  }

  // Every row's frame in index order; none without rows or with a gap in the indices.
  [[nodiscard]] std::optional<std::vector<ReorderFrame>> orderedFrames() const {
    const Rows& rows = liveRows.get();
    if (rows.empty()) return std::nullopt;
    int64_t last = -1;
    for (const auto& [id, info] : rows) last = std::max(last, info.index);
    if (last < 0) return std::nullopt;
    std::vector<std::optional<ReorderFrame>> slots(static_cast<size_t>(last) + 1);
    for (const auto& [id, info] : rows) {
      if (info.index >= 0) slots[static_cast<size_t>(info.index)] = info.frame;
    }
    std::vector<ReorderFrame> frames;
    frames.reserve(slots.size());
    for (const auto& slot : slots) {
      if (!slot) return std::nullopt;
      frames.push_back(*slot);
    }
    return frames;
  }

  // `y` measured in rows: 1.5 is the middle of the second row. A height under 1 counts as 1.
  [[nodiscard]] static double fractionalPosition(double y,
                                                 const std::vector<ReorderFrame>& frames) {
    if (frames.empty()) return 0;
    const auto within = [y](const ReorderFrame& frame) {
      return (y - frame.minY) / std::max(frame.height, 1.0);
    };
    if (y <= frames.front().minY) return within(frames.front());
    for (size_t i = 0; i < frames.size(); ++i) {
      if (y < frames[i].minY + frames[i].height) return static_cast<double>(i) + within(frames[i]);
    }
    return static_cast<double>(frames.size() - 1) + within(frames.back());
  }

  // Appends the frames of rows that joined during the drag (brought in by scrolling), only when
  // they follow the snapshot without a gap.
  void extendFrames(DragState& state) const {
    const auto count = static_cast<int64_t>(state.frames.size());
    const Rows& rows = liveRows.get();
    int64_t last = count - 1;
    for (const auto& [id, info] : rows) last = std::max(last, info.index);
    if (rows.empty() || last < count) return;
    std::vector<ReorderFrame> added;
    for (int64_t i = count; i <= last; ++i) {
      const auto found = std::find_if(rows.begin(), rows.end(),
                                      [i](const auto& entry) { return entry.second.index == i; });
      if (found == rows.end()) return;
      added.push_back(found->second.frame);
    }
    state.frames.insert(state.frames.end(), added.begin(), added.end());
  }
};

// How the rows' reports are gathered into the controller's `liveRows`: each row publishes a map
// with its own entry, and the list folds them in order, a later entry for the same row winning.
template <class Id>
struct ReorderRowsKey {
  using Value = typename ReorderController<Id>::Rows;
  static Value defaultValue() { return {}; }
  static void reduce(Value& value, Value next) {
    for (auto& [id, info] : next) value.insert_or_assign(id, info);
  }
};

}  // namespace kestrow::commands
