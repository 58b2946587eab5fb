#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/widget.h>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetMetrics.h"

// The small purpose-made samples of the sheet's examples: list items with their markers and
// numbers, timer lines, math lines with an operator column, a labelled divider and table cards.
// Each is a new managed widget, built from the sheet's theme and rendered font size; none draws
// an example box. Main thread.
namespace kestrow::cheatsheet::ui {

// A list item's marker, drawn in the theme's tertiary colour: by level a filled circle, a
// circle outline or a filled square, centred in its square frame.
class BulletMarkerView : public Gtk::Widget {
 public:
  BulletMarkerView(BulletMarker marker, kf::Rgba color);
  [[nodiscard]] const BulletMarker& marker() const { return marker_; }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  BulletMarker marker_;
  kf::Rgba color_;
};

[[nodiscard]] BulletMarkerView* bulletMarker(const CheatSheetView& view, int64_t level);

// The marker of `level` centred in a column 1.15 × the rendered font size high (the middle of
// the text's first line), then the text in the sheet's own font; 8 points apart, tops aligned.
// The list examples indent the row by 20 points a level.
[[nodiscard]] Gtk::Box* bulletListItem(const CheatSheetView& view, int64_t level,
                                       kf::TextView text);
// "`number`." in the secondary colour with digits of equal width, then the text; 6 points apart,
// tops aligned.
[[nodiscard]] Gtk::Box* numberedListItem(int64_t number, const CheatSheetView& view,
                                         kf::TextView text);
// The timer symbol in the theme's timer colour at the callout text size, the time with digits
// of equal width, and the label in the secondary colour when there is one and it is not
// empty; centred, 6 points apart, 2 points above and below.
[[nodiscard]] Gtk::Box* timerPreviewLine(const CheatSheetView& view, kf::TextView time,
                                         const std::optional<kf::Text>& label);
// The operator (a space when there is none) in the math colour at 40 %, centred in a column as
// wide as the rendered font size, then `text` as the caller styled it (taken, managed); aligned
// on the first baseline, 6 points apart. Lines with and without an operator start their texts
// at the same place.
[[nodiscard]] Gtk::Box* operatorColumnLine(const std::optional<kf::Text>& op,
                                           const CheatSheetView& view, Gtk::Widget& text);
// A line, the label (caption size, medium, tertiary) at its full width, and a second line; the
// lines (1 point, tertiary at 30 %) share what is left, down to nothing; centred, 8 points apart
// and 8 above and below.
[[nodiscard]] Gtk::Box* labelledDivider(const CheatSheetView& view, kf::TextView label);
// A static table: the title in capitals when there is one, the header cells on a band of the
// table colour, a rule, and the data rows, each fitted to the header's columns (missing cells
// empty, extra cells left out); one grid of equal columns that fills the width, on a rounded
// card of the table colour at 5 %. Cells are shown as given; nothing is computed.
[[nodiscard]] Gtk::Widget* tableCard(const std::optional<kf::Text>& title,
                                     const CheatSheetView& view,
                                     const std::vector<std::string>& header,
                                     const std::vector<std::vector<std::string>>& rows);

}  // namespace kestrow::cheatsheet::ui
