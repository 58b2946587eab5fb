#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include "app/commands/ReorderAutoscroller.h"
#include "app/commands/ReorderController.h"
#include "app/commands/ui/ReorderScrollFinder.h"
#include "app/commands/ui/ReorderableRow.h"
#include "app/notelist/browser/BrowserItems.h"
#include "platform/base/Text.h"

namespace kestrow::notelist::browser::ui {

// Drag-to-reorder of the browser's pinned notes: a drag on a pinned row moves it among the
// pinned rows (the others make room), scrolls the list near its edges, and on release stores
// the new order of the pins. Borrows the list and scrolled window. Main thread only.
class PinnedRowsReorder {
 public:
  struct Bound {
    commands::ui::ReorderableRow* row = nullptr;
    guint position = 0;
  };
  struct Bindings {
    std::function<const std::vector<BrowserItem>&()> items;
    // The rows on screen with their list positions.
    std::function<std::vector<Bound>()> boundRows;
    // Moves the pinned note to `slot` (1 is the first).
    std::function<void(const kf::Text& vaultPath, int64_t slot)> movePinnedNote;
  };

  PinnedRowsReorder(Gtk::ListView& list, Gtk::ScrolledWindow& scroller, Bindings bindings);
  ~PinnedRowsReorder();
  PinnedRowsReorder(const PinnedRowsReorder&) = delete;
  PinnedRowsReorder& operator=(const PinnedRowsReorder&) = delete;

  // Makes `row` draggable; `position` names its list position at the time of a press.
  void attach(commands::ui::ReorderableRow& row, std::function<std::optional<guint>()> position);
  // The row shows the item at `position` now.
  void rowBound(commands::ui::ReorderableRow& row, guint position);
  [[nodiscard]] commands::ReorderController<kf::Text>& controller() { return controller_; }

  // The pinned note's index among the pinned notes; none for any other item.
  [[nodiscard]] static std::optional<int64_t> pinnedIndex(const std::vector<BrowserItem>& items,
                                                          guint position);

 private:
  void reportFrames();
  void applyOffsets();

  Gtk::ListView& list_;
  Gtk::ScrolledWindow& scroller_;
  Bindings bindings_;
  commands::ReorderController<kf::Text> controller_;
  commands::ReorderAutoscroller autoscroller_;
  commands::ui::ReorderScrollFinder finder_{autoscroller_};
  sigc::connection dragChanged_;
};

}  // namespace kestrow::notelist::browser::ui
