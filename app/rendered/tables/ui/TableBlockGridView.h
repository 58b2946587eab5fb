#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/tooltip.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/tables/TableBlockGridModel.h"
#include "app/rendered/tables/TableGridHost.h"

using GskRenderNode = struct _GskRenderNode;

namespace kestrow::rendered::tables::ui {

// A table's grid in the rendered pane: asks height for width (the host measures), rebuilds for a
// new whole width on an idle after allocation, and draws the header tint with the separators as
// holes, the dividers and separators, then every cell's text clipped to its cell with its
// pictures. Each cell is exposed to assistive technologies as a label at its place, followed by
// one label per failing formula, at its cell, reading the error's sentence. It takes the pointer
// only over its cells: a click acts on a timer, media or link under it or copies the cell (a header
// cell the whole table), a secondary click offers "Copy Cell", "Copy Row" and "Copy Table", and
// hovering shows the pointing hand over live runs, a caption over media and the formula error's
// tooltip. Main thread.
class TableBlockGridView final : public Gtk::Widget, public TableBlockGridModel {
 public:
  TableBlockGridView(TableBuildServices services, const platform::PangoTextMeasurer& pango);
  ~TableBlockGridView() override;

  // New inputs from the table block.
  void update(TableBlockRepresentable table);
  [[nodiscard]] TableGridHost& host() { return *host_; }

  // A fresh layout of one cell's text (never the drawing's) with its text rectangle's origin;
  // none outside the build.
  struct CellLayout {
    std::shared_ptr<PangoLayout> layout;
    platform::PangoRowText converted;
    double x = 0;
    double y = 0;
  };
  [[nodiscard]] std::optional<CellLayout> cellLayout(int64_t row, int64_t column) const;
  // Whether the grid takes the pointer at a point (only over a cell).
  [[nodiscard]] bool takesPointerAt(double x, double y) const { return cellCoordinate(x, y).has_value(); }
  // The hovered media caption shown (for tests).
  [[nodiscard]] const std::optional<TableMediaCaption>& mediaCaption() const { return caption_; }
  // Copy flashes showing (for tests).
  [[nodiscard]] size_t copyFlashCount() const { return flashes_.size(); }

  // ---- TableBlockGridModel
  void setNeedsDisplay(Rect rect) override;
  void setNeedsDisplayAll() override;
  bool addFindReplaceFade(double seconds) override;
  void flashCopy(Rect rect, double cornerRadius, CopyFlashExtent extent) override;
  [[nodiscard]] double currentWidth() const override;
  void clearMediaHover() override;
  [[nodiscard]] std::optional<TableCellInteractiveSpan> interactiveSpan(double x,
                                                                      double y) const override;

  // Whether a copy flash is showing (for tests).
  [[nodiscard]] bool isFlashing() const { return !flashes_.empty(); }
  // Pointer entry points, as the controllers call them (tests call them too).
  void handleMotion(double x, double y);
  bool openContextMenu(double x, double y);
  // Whether the secondary click's menu has been made (for tests).
  [[nodiscard]] bool hasContextMenu() const { return menu_ != nullptr; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  struct Flash {
    uint64_t id = 0;
    Rect rect;
    double cornerRadius = 0;
    CopyFlashExtent extent = CopyFlashExtent::fixedFrame;
    sigc::connection timeout;
  };
  void installPointerControllers();
  bool queryToolTip(int x, int y, const Glib::RefPtr<Gtk::Tooltip>& tooltip);
  void drawFlashes(GtkSnapshot* snapshot);
  void drawCaption(GtkSnapshot* snapshot);
  [[nodiscard]] std::vector<Rect> rangeRects(const CellLayout& layout, kf::Range range) const;
  void drawContent(GtkSnapshot* snapshot);
  void drawCell(GtkSnapshot* snapshot, size_t row, size_t column, const Rect& cell,
                const Rect& text);
  // The secondary click's menu, made when first asked for: most tables are never
  // right-clicked, and a popover menu is among the dearest widgets to make.
  Gtk::PopoverMenu& contextMenu();
  // The hidden labels assistive technologies read: every cell's text, then each formula error's
  // sentence in row then column order.
  void rebuildCellLabels();
  void placeCellLabels();
  void unparentCellLabels();
  // Unparents the menu and the cell labels; again, it does nothing.
  void releaseChildren();

  const platform::PangoTextMeasurer& pango_;
  std::unique_ptr<TableGridHost> host_;
  // The drawing's layouts of the build shown, made when first drawn.
  std::vector<std::vector<std::shared_ptr<PangoLayout>>> layouts_;
  std::vector<std::vector<platform::PangoRowText>> converted_;
  uint64_t layoutsBuild_ = 0;
  std::vector<std::vector<Gtk::Label*>> cellLabels_;
  struct ErrorLabel {
    Gtk::Label* label = nullptr;
    Rect frame;
  };
  std::vector<ErrorLabel> errorLabels_;
  double allocatedWidth_ = 0;
  double shownHeight_ = -1;
  sigc::connection widthIdle_;
  std::vector<Flash> flashes_;
  uint64_t nextFlashId_ = 0;
  std::optional<TableMediaCaption> caption_;
  Gtk::PopoverMenu* menu_ = nullptr;
  // Set once the grid is disposed: no menu is made after that.
  bool childrenReleased_ = false;
  sigc::connection disposed_;
  // The cross-fade from the last drawing to the new one.
  GskRenderNode* lastDrawing_ = nullptr;
  GskRenderNode* fadeFrom_ = nullptr;
  double fadeSeconds_ = 0;
  int64_t fadeStart_ = 0;
  guint fadeTick_ = 0;
};

}  // namespace kestrow::rendered::tables::ui
