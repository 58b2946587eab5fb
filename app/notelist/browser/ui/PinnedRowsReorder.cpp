/*
 * Connects drags on pinned rows to a ReorderController and shows its state on the rows. A press
 * looks up the row's note and index and reports the rows' frames; while the drag runs, changes in
 * the drag state come back through `applyOffsets`, and the autoscroller gets the pointer's
 * position. A finished move goes out through `movePinnedNote`. The controller counts in indexes
 * among the pinned notes, while the list counts positions over every item, and `pinnedIndex`
 * converts between the two.
 */
#include "app/notelist/browser/ui/PinnedRowsReorder.h"

#include "app/commands/ui/ReorderDragGesture.h"

namespace kestrow::notelist::browser::ui {

PinnedRowsReorder::PinnedRowsReorder(Gtk::ListView& list, Gtk::ScrolledWindow& scroller,
                                     Bindings bindings)
    : list_(list), scroller_(scroller), bindings_(std::move(bindings)) {
  // Finds the list position whose pinned index is `from`, then passes on that note's key. The
  // controller's target is zero-based and slots start at 1, so `to` 2 becomes slot 3. If no item
  // matches, nothing moves.
  controller_.onMove = [this](int64_t from, int64_t to) {
    const std::vector<BrowserItem>& items = bindings_.items();
    for (guint position = 0; position < items.size(); ++position) {
      if (pinnedIndex(items, position) == from) {
        bindings_.movePinnedNote(items[position].key, to + 1);
        return;
      }
    }
  };
  // The finder looks for the scroll view before the autoscroller starts. At the end of the drag
  // the pointer position is cleared, so no stale one is left for the next drag.
  controller_.onActiveChange = [this](bool active) {
    if (active) {
      finder_.update(list_);
      autoscroller_.start();
    } else {
      autoscroller_.stop();
      if (finder_.view() != nullptr) finder_.view()->setPointerY(std::nullopt);
    }
  };
  dragChanged_ = controller_.dragState.changed().connect([this] { applyOffsets(); });
}

// The drag-state handler captures `this`, so it is disconnected before the members go away.
PinnedRowsReorder::~PinnedRowsReorder() {
  dragChanged_.disconnect();
  autoscroller_.stop();
}

// Counts the pinned notes ahead of `position`. For a list of header, pinned A, pinned B and an
// unpinned note, position 2 gives 1, while positions 0 and 3 give none. A position past the end
// also gives none, so callers may index `items` once they hold a result.
std::optional<int64_t> PinnedRowsReorder::pinnedIndex(const std::vector<BrowserItem>& items,
                                                      guint position) {
  if (position >= items.size()) return std::nullopt;
  const auto isPinnedNote = [](const BrowserItem& item) {
    return item.kind == BrowserItem::Kind::note && item.section == NoteSection::pinned;
  };
  if (!isPinnedNote(items[position])) return std::nullopt;
  int64_t index = 0;
  for (guint before = 0; before < position; ++before) {
    if (isPinnedNote(items[before])) ++index;
  }
  return index;
}

void PinnedRowsReorder::attach(commands::ui::ReorderableRow& row,
                               std::function<std::optional<guint>()> position) {
  // Evaluated at the press and not at attach time, because a list row is reused for different
  // items. No result means the row cannot be dragged now.
  auto identity = [this, position]() -> std::optional<std::pair<kf::Text, int64_t>> {
    const std::optional<guint> at = position();
    if (!at) return std::nullopt;
    const std::vector<BrowserItem>& items = bindings_.items();
    const std::optional<int64_t> index = pinnedIndex(items, *at);
    if (!index) return std::nullopt;
    // The frames are read when a press may start a drag: rows move only with layout.
    reportFrames();
    return std::pair{items[*at].key, *index};
  };
  commands::ui::reorderDragGesture<kf::Text>(
      row, std::move(identity), controller_,
      commands::ui::ReorderSpace{.space = &list_, .scroll = scroller_.get_vadjustment()},
      commands::ui::wholeRowDragDistance, [this](double y) {
        if (finder_.view() != nullptr) finder_.view()->setPointerY(y);
      });
  row.set_cursor("grab");
}

// A reused row may still carry the offset and cursor of its former item, so both are set again,
// for other items as well. The offset applies at once, or the row would be seen sliding from its
// old place.
void PinnedRowsReorder::rowBound(commands::ui::ReorderableRow& row, guint position) {
  const std::optional<int64_t> index = pinnedIndex(bindings_.items(), position);
  row.set_cursor(index ? "grab" : "default");
  row.setOffset(index ? controller_.offset(*index) : 0,
                commands::ui::ReorderableRow::Motion::immediate);
}

// Measures the visible pinned rows and replaces the controller's whole set, so rows that have left
// the screen do not linger in it.
void PinnedRowsReorder::reportFrames() {
  using Key = commands::ReorderRowsKey<kf::Text>;
  Key::Value rows = Key::defaultValue();
  const std::vector<BrowserItem>& items = bindings_.items();
  // Row coordinates are relative to the visible part of the list. Adding the scroll value makes
  // them independent of scrolling: a row at y 40 with the list scrolled by 200 is stored at 240.
  const double scrolled = scroller_.get_vadjustment()->get_value();
  for (const Bound& bound : bindings_.boundRows()) {
    const std::optional<int64_t> index = pinnedIndex(items, bound.position);
    if (!index || !bound.row->get_visible()) continue;
    double x = 0;
    double y = 0;
    if (!bound.row->translate_coordinates(list_, 0, 0, x, y)) continue;
    Key::reduce(rows, {{items[bound.position].key,
                        commands::ReorderRowInfo{
                            .index = *index,
                            .frame = {.minY = y + scrolled,
                                      .height = static_cast<double>(bound.row->get_height())}}}});
  }
  controller_.liveRows.set(std::move(rows));
}

// Runs on each change of the drag state and visits every bound row, so rows that made room return
// to offset 0 once the drag is over.
void PinnedRowsReorder::applyOffsets() {
  const std::vector<BrowserItem>& items = bindings_.items();
  const bool dragging = controller_.isDragging();
  for (const Bound& bound : bindings_.boundRows()) {
    const std::optional<int64_t> index = pinnedIndex(items, bound.position);
    const double offset = index ? controller_.offset(*index) : 0;
    // The dropped row lands in its new place at once: the list redraws in the new order.
    bound.row->setOffset(offset, dragging ? commands::ui::ReorderableRow::Motion::animated
                                          : commands::ui::ReorderableRow::Motion::immediate);
    bound.row->set_cursor(
        index ? (controller_.isDragged(items[bound.position].key) ? "grabbing" : "grab")
              : "default");
  }
}

}  // namespace kestrow::notelist::browser::ui
