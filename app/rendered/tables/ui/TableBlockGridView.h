#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/label.h>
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
// pictures. Each cell is exposed to assistive technologies as a label at its place; a click on an
// inline timer restarts it. Main thread.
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
  // The inline timer under a point, if any.
  [[nodiscard]] std::optional<editor::NoteSessionState::TimerKey> timerAt(double x, double y) const;

  // ---- TableBlockGridModel
  void setNeedsDisplay(Rect rect) override;
  void setNeedsDisplayAll() override;
  bool addFindReplaceFade(double seconds) override;
  void flashCopy(Rect rect, double cornerRadius) override;
  [[nodiscard]] double currentWidth() const override;

  // Whether a copy flash is showing (for tests).
  [[nodiscard]] bool isFlashing() const { return flash_.has_value(); }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  struct Flash {
    double cornerRadius = 0;
  };
  void drawContent(GtkSnapshot* snapshot);
  void drawCell(GtkSnapshot* snapshot, size_t row, size_t column, const Rect& cell,
                const Rect& text);
  void rebuildCellLabels();
  void placeCellLabels();

  const platform::PangoTextMeasurer& pango_;
  std::unique_ptr<TableGridHost> host_;
  // The drawing's layouts of the build shown, made when first drawn.
  std::vector<std::vector<std::shared_ptr<PangoLayout>>> layouts_;
  std::vector<std::vector<platform::PangoRowText>> converted_;
  uint64_t layoutsBuild_ = 0;
  std::vector<std::vector<Gtk::Label*>> cellLabels_;
  double allocatedWidth_ = 0;
  double shownHeight_ = -1;
  sigc::connection widthIdle_;
  sigc::connection flashTimeout_;
  std::optional<Flash> flash_;
  // The cross-fade from the last drawing to the new one.
  GskRenderNode* lastDrawing_ = nullptr;
  GskRenderNode* fadeFrom_ = nullptr;
  double fadeSeconds_ = 0;
  int64_t fadeStart_ = 0;
  guint fadeTick_ = 0;
};

}  // namespace kestrow::rendered::tables::ui
