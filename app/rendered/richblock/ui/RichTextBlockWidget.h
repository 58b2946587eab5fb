#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/enums.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include "app/rendered/richblock/KeptRowHeights.h"
#include "app/rendered/richblock/RichTextBlock.h"
#include "app/rendered/rows/AnsweredHeights.h"
#include "app/rendered/rows/RichTextRowModel.h"
#include "app/rendered/rows/RowInteraction.h"

namespace kestrow::platform {
class PangoTextMeasurer;
}

namespace kestrow::rendered::ui {

// What rich-text blocks and the lines of callouts are built and drawn with. The borrowed
// objects must outlive every view made with them.
struct RichBlockServices {
  // The render cache, fonts and colours of the block string; the services of callout lines.
  RowLiveServices rows;
  // Lays out and measures what is drawn.
  const platform::PangoTextMeasurer* pango = nullptr;
  std::shared_ptr<RichTextBlockRenderCache> blockCache = RichTextBlockRenderCache::shared();

  [[nodiscard]] BlockBuildServices blockBuild() const;
};

// What a block draws with beyond its string.
struct BlockDrawing {
  kf::Rgba copyFlash;
  std::string copyFormatRaw;
  std::string imageCopyFormatRaw;
  bool operator==(const BlockDrawing&) const = default;
};

// A run of simple rows in one view: one Pango layout per row, stacked with the block's row
// spacing between them, as tall as the block string at its width. A click anywhere in a row
// copies that row (or acts on a link under it); a click outside every row is left to what
// encloses the block. The note's find directives highlight over the whole string, and a change
// of directives that brings a replacement cross-fades for 0.2 s. Main thread.
class RichTextBlockWidget : public Gtk::Widget {
 public:
  explicit RichTextBlockWidget(std::shared_ptr<const RichBlockServices> services);
  ~RichTextBlockWidget() override;

  void update(RichTextBlock block, BlockEnvironment environment, BlockDrawing drawing);

  // The cached block string and the string as shown (find highlights applied).
  [[nodiscard]] const std::shared_ptr<const RichTextBlockString>& string() const { return string_; }
  [[nodiscard]] const RichTextBlockString& shown() const { return shown_; }
  [[nodiscard]] const RowFlashes& flashes() const { return flashes_; }

  // The row whose layout holds `y` (widget coordinates); none in the spacing or past the rows.
  [[nodiscard]] std::optional<size_t> rowAt(double y);
  // The top of every row at the allocated width.
  [[nodiscard]] std::vector<double> rowTops();
  // A primary click at (x, y): true when a row took it.
  bool handleClick(double x, double y, Gdk::ModifierType modifiers);
  // How far the running cross-fade is (1 without one).
  [[nodiscard]] double fadeProgress() const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  struct Layouts;

  [[nodiscard]] Layouts& layouts();
  // Every row of `string` laid out at `width`; a row of `kept` (laid out at the same width) with
  // the same text gives its layout instead of a new one.
  [[nodiscard]] std::unique_ptr<Layouts> layOut(const RichTextBlockString& string, int width,
                                                Layouts* kept = nullptr) const;
  // The block services measuring through `keptHeights_`.
  [[nodiscard]] BlockBuildServices measuringServices() const;
  void draw(GtkSnapshot* snapshot, Layouts& layouts, bool withFlashes);
  // The height answered for `forSize` (-1: no width).
  [[nodiscard]] int heightFor(int forSize) const;

  std::shared_ptr<const RichBlockServices> services_;
  RichTextBlock block_;
  BlockEnvironment environment_;
  BlockDrawing drawing_;
  // The blockRenderKey of `block_` and `environment_`, made at each update that changes them.
  RichTextBlockKey key_;
  bool hasValues_ = false;
  std::shared_ptr<const RichTextBlockString> string_;
  RichTextBlockString shown_;
  int64_t shownVersion_ = 0;
  // The name last given to assistive technology.
  std::string spokenName_;
  int allocatedWidth_ = 0;
  mutable AnsweredHeights answered_;
  std::unique_ptr<Layouts> layouts_;
  // The layouts of an earlier shown string, whose unchanged rows the next layouts take.
  std::unique_ptr<Layouts> keptLayouts_;
  // The heights of the rows measured for this block's last strings; none without a measurer.
  std::unique_ptr<KeptRowHeights> keptHeights_;
  std::unique_ptr<Layouts> fadingFrom_;
  std::optional<int64_t> fadeStart_;
  guint fadeTick_ = 0;
  RowFlashes flashes_;
  sigc::connection flashConnection_;
};

}  // namespace kestrow::rendered::ui
