#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <glibmm/extraclassinit.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrollable.h>
#include <gtkmm/widget.h>

#include "app/rendered/pane/ListHeightAnimation.h"
#include "app/rendered/pane/RenderedListLayout.h"

namespace kestrow::rendered {

// One row of the list: a widget that answers its own height at a width (self-sizing) and can
// be told which item it shows now.
class ListCell : public Gtk::Widget {
 public:
  // A container, read by what it holds.
  ListCell() { g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr); }
  // The height this cell wants at `width`, given the layout's current one.
  virtual double preferredHeight(double width, double proposedHeight) = 0;
  virtual void setItem(std::optional<int64_t> item) = 0;
};

// Makes and takes back the cells of the list (the pane: section bodies, chrome rows).
class ListCellSource {
 public:
  virtual ~ListCellSource() = default;
  [[nodiscard]] virtual std::unique_ptr<ListCell> makeCell(int64_t item) = 0;
  // The cell leaves the list; its body may go to the view cache.
  virtual void releaseCell(int64_t item, std::unique_ptr<ListCell> cell) = 0;
  // Whether `cell` already shows what item `item` shows now (same section, generation, width
  // and environment), so that an update that moved other items may keep it. By default no
  // cell is kept.
  [[nodiscard]] virtual bool cellStillShows(int64_t /*item*/, const ListCell& /*cell*/) const {
    return false;
  }
  // Makes `cell`, which showed another unit at index `item`, show what the item shows now,
  // keeping the rows both show (a slice whose run of chunks grew or shrank); answers whether it
  // did, the cell then measuring itself again. By default no cell is changed.
  virtual bool retargetCell(int64_t /*item*/, ListCell& /*cell*/) { return false; }
};

// The rendered pane's virtualised list: one column of cells laid out by `RenderedListLayout`,
// scrolled by a ScrolledWindow through the vertical adjustment (the widget is Scrollable). Only
// the items the layout reports in the visible band (plus its retained ring) have cells, and
// those that left the band by less than a viewport's height keep theirs, undrawn; a cell's y
// is floor(top - value), computed from the layout's tops, never from a sum of rounded
// heights. Section cards are drawn before the children.
// Tab and Shift+Tab move through the stops of the cells in reading order and on past the cells
// made: where the focus would leave the list with items beyond them, the list scrolls on until
// a cell made there takes it. The stop that takes the focus is scrolled into view.
// The interface comes first among the bases: it must be known before the class is made.
class RenderedListView : public Gtk::Scrollable, public Glib::ExtraClassInit, public Gtk::Widget {
 public:
  RenderedListView(RenderedListLayout& layout, ListCellSource& cells);
  ~RenderedListView() override;

  // Items whose cells exist now, in order.
  [[nodiscard]] std::vector<int64_t> realizedItems() const;
  [[nodiscard]] ListCell* cellAt(int64_t item) const;
  // Items whose cells meet the viewport (not the retained ring).
  [[nodiscard]] std::vector<int64_t> visibleItems() const;
  [[nodiscard]] double scrollValue() const;
  void scrollTo(double y);
  // Drops every cell and lays out again (a full reload).
  void reloadAll();
  // A full reload after the items [start, oldEnd) were replaced by [start, newEnd): the cells
  // before the range, and those after it (moved to their new index), are kept when the source
  // says they still show their item. A cell of the range whose index the new range still
  // holds is kept when the source can make it show the unit now there; every other cell is
  // dropped.
  void reloadAroundReplacedRange(int64_t start, int64_t oldEnd, int64_t newEnd);
  // The next frame with rows counts as the first after a reload: the note is shown again with
  // the rows it kept.
  void rowsShownAgain();
  // Rebuilds the cells of these items; a cell the source can make show its item's new unit in
  // place is kept.
  void reloadItems(const std::vector<int64_t>& items);
  // Lays out now with the last allocation (tests and synchronous reloads).
  void layoutNow();
  // Items [start, oldEnd) about to give way to [start, newEnd); those after them move along.
  struct ReplacedRange {
    int64_t start = 0;
    int64_t oldEnd = 0;
    int64_t newEnd = 0;
  };
  // Called before a change of the items' heights (a section collapsed or expanded): the
  // arrangements that follow slide the rows from where they are drawn now to where the layout
  // puts them, over 0.2 s ease-in-out, and the rows below move along; a change made during a
  // slide starts from where the rows are. The layout, and so the end, is the change's own;
  // with the desktop's animations off the rows go there at once. `replaced` when the change
  // replaces a run of items, none when every item keeps its index.
  void slideNextHeightChange(std::optional<ReplacedRange> replaced = std::nullopt);
  [[nodiscard]] bool isSlidingHeights() const { return slide_.isRunning(); }
  // Puts every row at its frame at once: a change that moves items otherwise than a slide
  // knows (a full reload, another batch update) ends the slide, unless the slide was set up
  // for that very change (since the last arrangement).
  void stopHeightSlide();
  // Makes and measures the first cell the band at the current offset lacks, with the last
  // allocation, taking its height into the column (and the offset, as a layout pass does)
  // without placing or drawing anything; answers whether it made one. Stepping this over
  // main-loop turns until it answers false, then laying out, gives the cells, column and offset
  // that one layout would: a jump far away makes its landing's cells this way, a turn each,
  // before the layout that shows them.
  bool makeNextMissingCell();
  // What one run of `makeMissingCells` did: the cells it made, and whether it stopped because
  // the band lacks none or `limit` was reached (the landing may be laid out) rather than because
  // `goOn` said to stop.
  struct MissingCellsMade {
    int made = 0;
    bool done = false;
  };
  // Makes the band's missing cells one after another, as that many calls of
  // `makeNextMissingCell` would (the same cells, in the same order, at the same heights and
  // offset), with the adjustment configured once at the end: at most `limit` cells, `goOn` asked
  // after each one whether to make another in this run.
  MissingCellsMade makeMissingCells(int limit, const std::function<bool()>& goOn);
  // How many allocations ran, and how many cells were made since construction.
  [[nodiscard]] int64_t allocationCount() const { return allocations_; }
  [[nodiscard]] int64_t cellsMade() const { return cellsMade_; }
  // Called after every allocation (the pane publishes anchors, prewarms).
  std::function<void()> didLayout;
  // Called when the visible area moved.
  std::function<void()> didScroll;
  // Calls `callback` once, in the first frame with rows after the next reload (or the current
  // one, while its rows are still to be drawn). Dropped unrun with the view.
  void whenRowsDrawn(std::function<void()> callback);
  // Whether a frame with rows was drawn since the last reload.
  [[nodiscard]] bool hasDrawnRows() const { return drawnReported_; }

  [[nodiscard]] Glib::RefPtr<Gtk::Adjustment> verticalAdjustment() const { return vadjustment_; }

  // The list's focus handler (GTK's focus vfunc, which gtkmm does not wrap): answers whether the
  // focus moved to a widget inside the list.
  bool moveFocus(GtkDirectionType direction);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void adoptAdjustments();
  // Scrolls half a viewport towards the items beyond the cells made (down for Tab) and lays
  // them out; answers whether there were such items and the list moved.
  bool revealItemsBeyondCells(GtkDirectionType direction);
  // Scrolls the list so that the focused widget inside it is in view.
  void scrollFocusIntoView();
  void handleInvalidation(const ListInvalidation& invalidation);
  void dropCell(int64_t item);
  void dropAllCells();
  void forgetDrawnRows();
  void arrange(int width, int height);
  // Whether the item's frame lies wholly above or below the viewport at scroll offset `value`.
  [[nodiscard]] bool liesOutsideViewport(int64_t item, double value, int height) const;
  // Whether a cell's item lies more than a viewport's height beyond the band's area.
  [[nodiscard]] bool liesFarFromBand(int64_t item, double value, int height) const;
  // Drops the cells far from the last allocation's band, in an idle turn: a jump far away
  // leaves every cell it had behind, and taking their widgets down would lengthen the very turn
  // that makes and measures the cells of the new place. Cells outside the band are not drawn.
  void dropFarCellsWhenIdle();
  void dropFarCells();
  [[nodiscard]] bool bandHolds(int64_t item) const;
  std::map<int64_t, std::unique_ptr<ListCell>>::iterator makeCellFor(int64_t item);
  // One step of `makeNextMissingCell` from offset `value`, which it moves by the heights taken
  // in (clamped to the column after): answers whether it made a cell. Leaves the adjustment.
  bool makeFirstMissingCell(double& value);
  // Asks `cell` its height at `width` and patches the column when it differs from the frame's;
  // the offset adjustment the patch asks for, none without a patch.
  std::optional<double> takeInPreferredHeight(ListCell& cell, const ListItemAttributes& attributes,
                                              int width);
  [[nodiscard]] double clampedValue(double value, int height) const;
  [[nodiscard]] static LayoutRect viewportRect(double value, int width, int height);
  // Sets the adjustment to the column's height and `value` without reacting to it as a scroll.
  void configureAdjustment(double value, int height);
  // Allocates `cell` at the layout's `frame`, scrolled by `value` and drawn `offset` lower.
  static void place(ListCell& cell, const LayoutRect& frame, double value, double offset = 0);
  // The layout's frame of `item` on screen at scroll offset `value`.
  [[nodiscard]] ListHeightAnimation::FinalFrames screenFrames(double value) const;
  // How far below the viewport a slide draws rows into it (rows drawn higher than their frames).
  [[nodiscard]] double slideReach(double value, int width, int height) const;
  // Moves the band's cells and cards to where the slide draws them at this frame.
  void placeSliding(const ListElementsInRect& elements, double value);
  void runSlideClock();

  RenderedListLayout& layout_;
  ListCellSource& cells_;
  Glib::RefPtr<Gtk::Adjustment> vadjustment_;
  Glib::RefPtr<Gtk::Adjustment> hadjustment_;
  sigc::connection valueChanged_;
  std::map<int64_t, std::unique_ptr<ListCell>> realized_;
  std::vector<int64_t> visible_;
  // The items the layout reported for the last allocation; cells outside it are not drawn.
  std::vector<int64_t> band_;
  std::vector<SectionCardAttributes> cards_;
  int width_ = 0;
  int height_ = 0;
  bool arranging_ = false;
  bool configuring_ = false;
  int64_t allocations_ = 0;
  int64_t cellsMade_ = 0;
  bool drawnReported_ = false;
  std::vector<std::function<void()>> rowsDrawnWaiters_;
  ListHeightAnimation slide_;
  guint slideTick_ = 0;
  // A slide was set up for the change coming before the next arrangement.
  bool slideAwaitsChange_ = false;
  // Cells drawn shorter than their allocation while a slide runs: the height they show.
  std::map<int64_t, double> slideClips_;
  // Where the last arrangement drew the band's cells, on screen, in item order.
  std::vector<ListHeightAnimation::Run> drawn_;
  // The scroll offset the rows were last arranged at, or the user's last scroll to.
  double arrangedValue_ = 0;
  sigc::connection farEstimates_;
  sigc::connection farCellsDrop_;
};

}  // namespace kestrow::rendered
