/*
 * Builds the sheet's small sample panels as GTK widget trees: free functions assemble labels,
 * symbols and boxes, and private widgets paint what plain boxes can't, such as rules, cell bands
 * and the clipped card. Colours are taken from the view's theme and sizes from its rendered font
 * size while a panel is built, so a new theme or size needs a new panel. The widgets are managed:
 * the container they are added to owns them, and the caller has to put the returned root into a
 * parent. The boxes that paint do so in `snapshot_vfunc`, background first and children last.
 */
#include "app/cheatsheet/ui/ExamplePanels.h"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include "app/cheatsheet/ui/SheetDrawing.h"
#include "app/cheatsheet/ui/SheetText.h"
#include "app/themes/SharedStyle.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Text.h"

namespace kestrow::cheatsheet::ui {

namespace {

constexpr double mediumWeight = static_cast<double>(themes::FontWeight::medium);
constexpr double regularWeight = static_cast<double>(themes::FontWeight::regular);

double fontSizeOf(const CheatSheetView& view) { return sheetFontSize(view.renderedFontSize); }

// Both alignments are START, so the row keeps its natural size at the top left instead of
// stretching over the space its parent gives it.
Gtk::Box* row(int spacing) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
  box->set_valign(Gtk::Align::START);
  box->set_halign(Gtk::Align::START);
  return box;
}

// A thin line that takes the width it is given, down to nothing.
class RuleView : public Gtk::Widget {
 public:
  // `Glib::ObjectBase` is a virtual base, so the most derived class has to construct it; the name
  // passed here registers a GType of its own for the rule.
  RuleView(double height, kf::Rgba color)
      : Glib::ObjectBase("KestrowSheetRule"), height_(height), color_(color) {
    set_hexpand(true);
    set_valign(Gtk::Align::CENTER);
    hideDecoration(*this);
  }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    // The height is rounded up to whole pixels while painting uses the exact value: a height of
    // 1.5 asks for 2 pixels and fills the upper 1.5. The width asks for 0, so the rule never
    // forces its parent wider; `set_hexpand` is what gives it a length.
    minimum = natural =
        orientation == Gtk::Orientation::VERTICAL ? static_cast<int>(std::ceil(height_)) : 0;
    // -1 tells GTK that the widget has no baseline.
    minimumBaseline = naturalBaseline = -1;
  }
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    fillRect(snapshot->gobj(), 0, 0, get_width(), height_, color_);
  }

 private:
  double height_;
  kf::Rgba color_;
};

// One cell of a table card: its text inset 10 and 6 points, the column separator along its
// leading edge for every column but the first, and the header band behind a header cell.
class TableCardCellView : public Gtk::Box {
 public:
  // The insets are margins on the label, not on the cell, so the cell's own area still reaches its
  // edges and the band and separator are painted without gaps between neighbouring cells. The
  // label is appended here, so it must not have a parent yet.
  TableCardCellView(Gtk::Label& text, bool hasSeparator, kf::Rgba separator,
                    std::optional<kf::Rgba> band)
      : hasSeparator_(hasSeparator), separator_(separator), band_(band) {
    set_hexpand(true);
    text.set_margin_start(pixels(tableCellHorizontalInset));
    text.set_margin_end(pixels(tableCellHorizontalInset));
    text.set_margin_top(pixels(tableCellVerticalInset));
    text.set_margin_bottom(pixels(tableCellVerticalInset));
    text.set_hexpand(true);
    // An empty cell reads as nothing, not as a nameless label.
    if (text.get_text().empty()) hideDecoration(text);
    append(text);
  }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    // The order matters: the band covers the whole cell, the 1 point separator goes over it at x =
    // 0, and the text is painted last by the base class. Painting the band later would hide the
    // other two.
    if (band_) fillRect(snapshot->gobj(), 0, 0, get_width(), get_height(), *band_);
    if (hasSeparator_) fillRect(snapshot->gobj(), 0, 0, 1, get_height(), separator_);
    Gtk::Box::snapshot_vfunc(snapshot);
  }

 private:
  bool hasSeparator_;
  kf::Rgba separator_;
  std::optional<kf::Rgba> band_;
};

// The card behind a table: the table colour at 5 % on a rounded rectangle that clips it.
class TableCardView : public Gtk::Box {
 public:
  explicit TableCardView(kf::Rgba fill) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), fill_(fill) {
    set_hexpand(true);
    set_halign(Gtk::Align::FILL);
  }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    GtkSnapshot* raw = snapshot->gobj();
    const GskRoundedRect shape =
        roundedRect(0, 0, get_width(), get_height(), tableCardCornerRadius);
    // The clip stays in force until the pop, so it cuts the children as well as the fill; without
    // it the square corners of the cells' bands could stick out past the rounded card. Each push
    // needs its pop before this method returns.
    gtk_snapshot_push_rounded_clip(raw, &shape);
    fillRect(raw, 0, 0, get_width(), get_height(), fill_);
    Gtk::Box::snapshot_vfunc(snapshot);
    gtk_snapshot_pop(raw);
  }

 private:
  kf::Rgba fill_;
};

}  // namespace

BulletMarkerView::BulletMarkerView(BulletMarker marker, kf::Rgba color)
    : Glib::ObjectBase("KestrowBulletMarker"), marker_(marker), color_(color) {
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);
  hideDecoration(*this);
}

void BulletMarkerView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                     int& minimumBaseline, int& naturalBaseline) const {
  // The same answer for both orientations keeps the frame square. It is rounded up, so a marker of
  // 4.5 gets a frame of 5 pixels.
  minimum = natural = static_cast<int>(std::ceil(marker_.size));
  minimumBaseline = naturalBaseline = -1;
}

void BulletMarkerView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  GtkSnapshot* raw = snapshot->gobj();
  const double size = marker_.size;
  // Centres the exact size in the allocated one: a marker of 4.5 in a frame of 5 starts at 0.25.
  const double x = (get_width() - size) / 2;
  const double y = (get_height() - size) / 2;
  switch (marker_.shape) {
    case BulletMarkerShape::filledSquare:
      fillRect(raw, x, y, size, size, color_);
      return;
    case BulletMarkerShape::filledCircle: {
      const GskRoundedRect circle = roundedRect(x, y, size, size, size / 2);
      gtk_snapshot_push_rounded_clip(raw, &circle);
      fillRect(raw, x, y, size, size, color_);
      gtk_snapshot_pop(raw);
      return;
    }
    case BulletMarkerShape::circleOutline: {
      // The stroke is centred on the circle's outline, like a drawn path: half of it outside.
      const double inset = -marker_.lineWidth / 2;
      // GTK paints a border inside the outline it is given, so the outline is first grown by half
      // the line width on each side. With size 5 and line width 1 the inset is -0.5, the outline 6
      // wide with radius 3, and the stroke runs from radius 3 to 2, centred on 2.5.
      const GskRoundedRect circle = roundedRect(x + inset, y + inset, size - 2 * inset,
                                                size - 2 * inset, (size - 2 * inset) / 2);
      const auto width = static_cast<float>(marker_.lineWidth);
      const float widths[4] = {width, width, width, width};
      const GdkRGBA color = gdkColor(color_);
      const GdkRGBA colors[4] = {color, color, color, color};
      gtk_snapshot_append_border(raw, &circle, widths, colors);
      return;
    }
  }
}

BulletMarkerView* bulletMarker(const CheatSheetView& view, int64_t level) {
  return Gtk::make_managed<BulletMarkerView>(bulletMarkerOfLevel(level),
                                             drawn(view.theme.tertiary));
}

Gtk::Box* bulletListItem(const CheatSheetView& view, int64_t level, kf::TextView text) {
  Gtk::Box* item = row(pixels(bulletTextSpacing));
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  // Only the height is requested; -1 leaves the width to the marker. The fixed height ties the
  // marker to the first line of the text, so a text that wraps to more lines doesn't pull it down.
  column->set_size_request(-1, pixels(bulletFrameHeight(fontSizeOf(view))));
  column->set_valign(Gtk::Align::START);
  BulletMarkerView* marker = bulletMarker(view, level);
  // The marker has to claim the column's spare height for its centre alignment to show; without
  // this the box would leave it at the top.
  marker->set_vexpand(true);
  column->append(*marker);
  item->append(*column);
  Gtk::Label* label = makeLabel(text, contentLook(view));
  label->set_valign(Gtk::Align::START);
  item->append(*label);
  return item;
}

Gtk::Box* numberedListItem(int64_t number, const CheatSheetView& view, kf::TextView text) {
  Gtk::Box* item = row(pixels(numberTextSpacing));
  TextLook numberLook = contentLook(view);
  numberLook.color = drawn(view.theme.secondary);
  // `tnum` is the OpenType feature for tabular figures: digits of one width, so numbers with the
  // same count of digits take the same room and their texts start at the same place.
  numberLook.font.features = "tnum";
  Gtk::Label* label = makeLabel(kf::toUtf16(std::to_string(number) + "."), numberLook);
  label->set_valign(Gtk::Align::START);
  item->append(*label);
  Gtk::Label* body = makeLabel(text, contentLook(view));
  body->set_valign(Gtk::Align::START);
  item->append(*body);
  return item;
}

Gtk::Box* timerPreviewLine(const CheatSheetView& view, kf::TextView time,
                           const std::optional<kf::Text>& label) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, pixels(timerLineSpacing));
  line->set_halign(Gtk::Align::START);
  line->set_margin_top(pixels(timerLineVerticalPadding));
  line->set_margin_bottom(pixels(timerLineVerticalPadding));
  Gtk::Image* symbol = makeSymbol("timer", pointSize(TextStyle::callout), drawn(view.theme.timer));
  symbol->set_valign(Gtk::Align::CENTER);
  line->append(*symbol);
  TextLook clock = contentLook(view);
  clock.font.features = "tnum";
  Gtk::Label* shown = makeLabel(time, clock);
  shown->set_valign(Gtk::Align::CENTER);
  // The time stays on one line.
  shown->set_wrap(false);
  line->append(*shown);
  // A missing and an empty label are treated alike. Appending an empty one would still cost the
  // box's spacing and leave a gap at the end of the line.
  if (label && !label->empty()) {
    TextLook secondary = contentLook(view);
    secondary.color = drawn(view.theme.secondary);
    Gtk::Label* name = makeLabel(*label, secondary);
    name->set_valign(Gtk::Align::CENTER);
    line->append(*name);
  }
  return line;
}

Gtk::Box* operatorColumnLine(const std::optional<kf::Text>& op, const CheatSheetView& view,
                             Gtk::Widget& text) {
  Gtk::Box* line = row(pixels(operatorTextSpacing));
  TextLook look = contentLook(view);
  look.color = drawn(view.theme.math, operatorOpacity);
  // The space stands in for a missing operator, so the label still has a line of text and a
  // baseline to align with.
  Gtk::Label* shown = makeLabel(op ? *op : kf::Text(u" "), look);
  shown->set_wrap(false);
  shown->set_xalign(0.5);
  // A size request is a minimum: a narrow operator is centred in the column by `xalign`, while one
  // wider than the column would widen it and move the text on that line.
  shown->set_size_request(pixels(operatorColumnWidth(fontSizeOf(view))), -1);
  shown->set_valign(Gtk::Align::BASELINE);
  line->append(*shown);
  text.set_valign(Gtk::Align::BASELINE);
  line->append(text);
  return line;
}

Gtk::Box* labelledDivider(const CheatSheetView& view, kf::TextView label) {
  auto* divider = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, pixels(dividerSpacing));
  divider->set_hexpand(true);
  divider->set_margin_top(pixels(dividerVerticalPadding));
  divider->set_margin_bottom(pixels(dividerVerticalPadding));
  const kf::Rgba line = drawn(view.theme.tertiary, dividerLineOpacity);
  // Both rules ask for no width and expand, the label doesn't, so the rules split the rest evenly.
  // In a width of 300 with a label of 60 and two gaps of 8, each rule gets (300 - 60 - 16) / 2 =
  // 112.
  divider->append(*Gtk::make_managed<RuleView>(1, line));
  Gtk::Label* text = makeLabel(
      label, systemLook(pointSize(TextStyle::caption), mediumWeight, drawn(view.theme.tertiary)));
  // Its natural width, never wrapped: the lines give way.
  text->set_wrap(false);
  text->set_hexpand(false);
  text->set_valign(Gtk::Align::CENTER);
  divider->append(*text);
  divider->append(*Gtk::make_managed<RuleView>(1, line));
  return divider;
}

Gtk::Widget* tableCard(const std::optional<kf::Text>& title, const CheatSheetView& view,
                       const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows) {
  const double fontSize = sheetFontSize(view.renderedFontSize);
  const kf::Rgba table = drawn(view.theme.table);
  const kf::Rgba separator = drawn(view.theme.table, tableSeparatorOpacity);
  auto* card = Gtk::make_managed<TableCardView>(drawn(view.theme.table, tableCardFillOpacity));
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  grid->set_hexpand(true);
  card->append(*grid);
  // A grid child must span at least one column, so a table with an empty header still counts as
  // one; the title and the rules use this as their span.
  const int columns = std::max<int>(1, static_cast<int>(header.size()));
  // The next free grid row, moved on after each thing placed. With a title and three data rows:
  // title 0, header 1, rule 2, data 3, 5 and 7, dividers 4 and 6. Without a title everything moves
  // up by one.
  int gridRow = 0;

  if (title) {
    TextLook look = systemLook(tableTitleSize(fontSize), mediumWeight, table);
    look.tracking = tableTitleTracking;
    Gtk::Label* label = makeLabel(kf::upperDefault(*title), look);
    label->set_margin_start(pixels(tableTitleHorizontalInset));
    label->set_margin_end(pixels(tableTitleHorizontalInset));
    label->set_margin_top(pixels(tableTitleTopInset));
    label->set_margin_bottom(pixels(tableTitleBottomInset));
    grid->attach(*label, 0, gridRow++, columns, 1);
  }

  const kf::Rgba band = drawn(view.theme.table, tableHeaderBandOpacity);
  for (size_t column = 0; column < header.size(); ++column) {
    Gtk::Label* text = makeLabel(kf::toUtf16(header[column]),
                                 systemLook(tableHeaderCellSize(fontSize), mediumWeight, table));
    // Only columns after the first get a separator, so none is drawn along the card's own edge.
    grid->attach(*Gtk::make_managed<TableCardCellView>(*text, column > 0, separator, band),
                 static_cast<int>(column), gridRow, 1, 1);
  }
  ++gridRow;
  grid->attach(
      *Gtk::make_managed<RuleView>(tableRuleHeight, drawn(view.theme.table, tableRuleOpacity)), 0,
      gridRow++, columns, 1);

  // The lines between data rows take the system's separator colour, unlike the column separators
  // and the header rule, which use the table colour.
  const kf::Rgba divider =
      drawn(themes::SystemColor{.name = u"separatorColor", .alpha = {}}, tableSeparatorOpacity);
  const TextLook cellLook =
      systemLook(tableDataCellSize(fontSize), regularWeight, drawn(view.theme.secondary));
  for (size_t index = 0; index < rows.size(); ++index) {
    // A divider goes before each row but the first, so there is none right under the header rule
    // and none after the last row.
    if (index > 0) {
      grid->attach(*Gtk::make_managed<RuleView>(1, divider), 0, gridRow++, columns, 1);
    }
    const std::vector<std::string> cells = tableCardCells(header.size(), rows[index]);
    for (size_t column = 0; column < cells.size(); ++column) {
      Gtk::Label* text = makeLabel(kf::toUtf16(cells[column]), cellLook);
      grid->attach(
          *Gtk::make_managed<TableCardCellView>(*text, column > 0, separator, std::nullopt),
          static_cast<int>(column), gridRow, 1, 1);
    }
    ++gridRow;
  }
  return card;
}

}  // namespace kestrow::cheatsheet::ui
