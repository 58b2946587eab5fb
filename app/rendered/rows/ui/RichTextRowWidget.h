#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gdkmm/enums.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/rendered/rows/AnsweredHeights.h"
#include "app/rendered/rows/RichTextRowModel.h"
#include "app/rendered/rows/RowInteraction.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"

namespace kestrow::rendered::ui {

// The view of one rendered line (or, in block mode, of a block of rows, one per line): one Pango
// layout drawn with its attachments, continuous underlines, find highlights, copy flashes and the
// hover caption of inline media. Its height follows its width. A primary click is taken only
// over a live element (media, link, create-link, timer, block row); any other click is left to
// what encloses the row. Ctrl is the copy modifier. Main thread.
class RichTextRowWidget : public Gtk::Widget {
 public:
  RichTextRowWidget(RowLiveServices services, const platform::PangoTextMeasurer& pango);
  ~RichTextRowWidget() override;

  // Shows the row for these values (the model keeps its own copies).
  void update(const RowItemValues& item, const RowEnvironment& environment);
  // Every line of the text is one copyable row.
  void setBlockMode(bool isBlock);

  [[nodiscard]] const RichTextRowModel& model() const { return model_; }
  // See `RichTextRowModel::setLineSource`.
  void setLineSource(std::function<std::optional<int64_t>()> source) {
    model_.setLineSource(std::move(source));
  }
  [[nodiscard]] const RowFlashes& flashes() const { return flashes_; }
  [[nodiscard]] const std::optional<MediaCaption>& caption() const { return caption_; }
  // Emitted after the row built its text again by itself (a timer ticked, a picture loaded),
  // with the new text in `model()`; never for `update`.
  [[nodiscard]] sigc::signal<void()>& textRebuilt() { return textRebuilt_; }

  // What lies under (x, y), in widget coordinates.
  [[nodiscard]] RowPointer pointerAt(double x, double y);
  // The box of the character at a UTF-16 offset, in widget coordinates.
  [[nodiscard]] std::optional<Rect> characterBox(int64_t offset);
  // A primary click at (x, y): true when a live element took it (and acted).
  bool handleClick(double x, double y, Gdk::ModifierType modifiers);
  void handleMotion(double x, double y);
  void handleLeave();
  // The tool tip over (x, y) with the box it holds for (the glyph under the pointer).
  struct ShownToolTip {
    std::string text;
    Rect area;
  };
  [[nodiscard]] std::optional<ShownToolTip> toolTipAt(double x, double y);

  // The width of the shown text laid out on one line, in points. The row's own measure asks for
  // no width (it takes what it gets); a parent that places something after the text reads this,
  // and from then on every new string asks for a resize.
  [[nodiscard]] double unwrappedWidth() const;
  // Whether the shown text runs right to left, as its first line does (read by a parent that
  // places by it, as `unwrappedWidth`).
  [[nodiscard]] bool isRightToLeft();
  // The same two, read where no layout depends on them (where a click lands): a new string
  // that keeps the row's heights still only needs drawing.
  [[nodiscard]] double lineWidth() const;
  [[nodiscard]] bool runsRightToLeft();

  // The opacity of the cross-fade running now (1 without one).
  [[nodiscard]] double fadeOpacity() const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  struct Layout;

  // The layout of the shown text at the allocated width (made again when either changed).
  Layout& layout();
  void invalidateLayout();
  void textChanged();
  // Names the row by the words it shows.
  void nameByText();
  // A new string: a resize when a height the toolkit was given changed, else only a redraw.
  void stringChanged();
  // The height answered for `forSize` (-1: no width).
  [[nodiscard]] int heightFor(int forSize) const;
  void startFade();
  [[nodiscard]] std::vector<Rect> rangeRects(kf::Range range);

  RichTextRowModel model_;
  const platform::PangoTextMeasurer& pango_;
  RowFlashes flashes_;
  std::optional<MediaCaption> caption_;
  bool isBlock_ = false;
  int allocatedWidth_ = 0;
  mutable AnsweredHeights answered_;
  // A parent reads the text's width or direction: it lays out by more than the row's height.
  mutable bool parentReadsText_ = false;
  std::unique_ptr<Layout> layout_;
  // The unwrapped width and the shown version it was measured for.
  mutable std::optional<std::pair<int64_t, double>> unwrapped_;
  std::optional<int64_t> fadeStart_;  // frame time in microseconds
  guint fadeTick_ = 0;
  sigc::connection modelConnection_;
  sigc::connection flashConnection_;
  sigc::signal<void()> textRebuilt_;
  // The name last given to assistive technology.
  std::string spokenName_;
};

}  // namespace kestrow::rendered::ui
