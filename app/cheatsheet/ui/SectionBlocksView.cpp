/*
 * Turns a section's blocks into GTK widgets and appends them, in order, to the caller's column.
 * appendBlocks picks a builder by block kind; an example block first has its rendered rows stacked
 * in a box, which then goes into the example widget together with the source lines. Labels start
 * from a base look, and runs or finished tasks then layer Pango attributes over a copy of the
 * label's own list. Widgets are managed, so the container each one is appended to owns it.
 * Measured sizes come from one font catalogue and one text measurer, shared through function
 * statics.
 */
#include "app/cheatsheet/ui/SectionBlocksView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <pango/pango.h>

#include "app/cheatsheet/EscapeAndMetadataSections.h"
#include "app/cheatsheet/SheetMetrics.h"
#include "app/cheatsheet/ui/CheatSheetExampleRow.h"
#include "app/cheatsheet/ui/SampleViews.h"
#include "app/cheatsheet/ui/SheetDrawing.h"
#include "app/cheatsheet/ui/SheetText.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/settings/ExternalURL.h"
#include "app/themes/ReservedKeyPresentation.h"
#include "platform/base/L10n.h"

namespace kestrow::cheatsheet::ui {

namespace {

constexpr double headingRuleOpacity = 0.25;
constexpr double headingTracking = 0.3;

// Scales a 0 to 1 channel to Pango's 16-bit range: 1.0 gives 65535 and 0.5 gives 32768. Clamping
// comes first because a value outside the range would otherwise wrap in the cast.
guint16 runChannel(double value) {
  return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

// Sets `attribute` on the bytes from `start` up to but not including `end`, counted in the label's
// UTF-8 text. The list takes ownership, so pass a freshly made attribute and neither free nor
// reuse it afterwards.
void insertRange(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attribute);
}

// An open task's ring: a circle `diameter` points across, its outline 1.5 points wide.
class TaskRingView : public Gtk::Widget {
 public:
  TaskRingView(double diameter, kf::Rgba color) : diameter_(diameter), color_(color) {
    // The row that holds the ring announces the task's state itself, so the ring is kept from
    // assistive technology.
    hideDecoration(*this);
  }

 protected:
  void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                     int& naturalBaseline) const override {
    // The same size is asked for in both orientations, rounded to whole pixels: a diameter of 12.8
    // requests 13. A baseline of -1 tells GTK there is none.
    minimum = natural = pixels(diameter_);
    minimumBaseline = naturalBaseline = -1;
  }
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    // The ring is centred because its allocation can exceed the diameter, as exampleTask requests
    // a full line of height. In a 13 × 20 allocation a 12.8 ring starts at x 0.1 and y 3.6.
    const double x = (get_width() - diameter_) / 2;
    const double y = (get_height() - diameter_) / 2;
    // A corner radius of half the side turns the square into a circle. GTK strokes the border
    // inside this outline, so the outer diameter stays `diameter_`.
    const GskRoundedRect ring = roundedRect(x, y, diameter_, diameter_, diameter_ / 2);
    const float widths[4] = {1.5F, 1.5F, 1.5F, 1.5F};
    const GdkRGBA color = gdkColor(color_);
    const GdkRGBA colors[4] = {color, color, color, color};
    gtk_snapshot_append_border(snapshot->gobj(), &ring, widths, colors);
  }

 private:
  double diameter_;
  kf::Rgba color_;
};

// Built on the first call and kept until the program ends, so later measurements reuse the same
// catalogue.
const platform::FontconfigFontCatalog& sheetFonts() {
  static const platform::FontconfigFontCatalog fonts;
  return fonts;
}
const platform::PangoTextMeasurer& sheetMeasurer() {
  static const platform::PangoTextMeasurer measurer;
  return measurer;
}

// Height of one rendered line. Giving the icon this height centres it on the first line of the
// task's text, even when the text runs over several lines.
double taskIconFrameHeight(const CheatSheetView& view) {
  return view.exampleLineHeight(sheetFonts(), sheetMeasurer());
}

constexpr double keyIconColumnWidth = 20;
constexpr double keyRowSpacing = 8;
constexpr double keyReferenceSpacing = 4;
constexpr double linkHorizontalPadding = 8;
constexpr double linkVerticalPadding = 6;
constexpr double linkCornerRadius = 6;
constexpr double linkFillOpacity = 0.08;
constexpr double caption2Size = 11;

// The common keys: each key's symbol, its name in a column of one width, and its description.
Gtk::Box* keyReference(const CheatSheetView& view) {
  auto* column =
      Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, pixels(keyReferenceSpacing));
  const double bodySize = pointSize(TextStyle::body);
  // Measured once, before the loop, so that the names in all rows get the same column width and
  // the descriptions start at one edge.
  const double keyWidth = view.keyColumnWidth(bodySize, sheetFonts(), sheetMeasurer());
  const kf::Rgba secondary = drawn(view.theme.secondary);
  for (const MetadataKeyEntry& entry : commonMetadataKeys()) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, pixels(keyRowSpacing));
    // The symbols of the metadata chips.
    Gtk::Image* icon = makeIcon(rendered::ui::symbolIconName(kf::toUtf8(
                                    themes::ReservedKeyPresentation::icon(entry.semantic))),
                                bodySize, secondary);
    // A common minimum width keeps the names aligned although the symbols differ in width; -1
    // leaves the height to the icon.
    icon->set_size_request(pixels(keyIconColumnWidth), -1);
    icon->set_valign(Gtk::Align::CENTER);
    row->append(*icon);
    TextLook keyLook{
        .font = {.kind = formatting::FontKind::monospacedSystem, .size = bodySize, .weight = 500},
        .color = drawn(view.theme.renderedText)};
    Gtk::Label* name = makeLabel(entry.name, keyLook);
    name->set_size_request(pixels(keyWidth), -1);
    // An explicit false keeps the name at its column width, and the spare width of the row goes to
    // the description, which does expand.
    name->set_hexpand(false);
    // GTK applies a line limit only to a label that wraps and ellipsizes, so this call depends on
    // the ellipsize mode set next.
    name->set_lines(2);
    name->set_ellipsize(Pango::EllipsizeMode::END);
    name->set_valign(Gtk::Align::CENTER);
    row->append(*name);
    TextLook descriptionLook = contentLook(view);
    descriptionLook.color = secondary;
    Gtk::Label* description = makeLabel(entry.description, descriptionLook);
    description->set_hexpand(true);
    description->set_valign(Gtk::Align::CENTER);
    row->append(*description);
    column->append(*row);
  }
  return column;
}


// A plain button that opens `address` in the desktop's handler.
Gtk::Button* keyReferenceLink(const CheatSheetView& view, kf::TextView text,
                              const std::string& address) {
  const kf::Rgba secondary = drawn(view.theme.secondary);
  const double captionSize = pointSize(TextStyle::caption);
  // The faint rounded panel behind the link.
  auto* panel = Gtk::make_managed<RoundedPanel>(Gtk::Orientation::HORIZONTAL, pixels(8),
                                                drawn(view.theme.secondary, linkFillOpacity),
                                                linkCornerRadius);
  panel->set_margin_start(0);
  Gtk::Image* book = makeSymbol("book.fill", captionSize,
                                drawn(themes::SystemColor{.name = u"systemBlue", .alpha = {}}));
  Gtk::Label* label = makeLabel(text, systemLook(captionSize, 400, secondary));
  label->set_hexpand(true);
  Gtk::Image* arrow = makeSymbol("square.and.arrow.up", caption2Size, secondary);
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{book, label, arrow}) {
    part->set_valign(Gtk::Align::CENTER);
    panel->append(*part);
  }
  // The inner padding is made from margins on the children, since a margin on the panel itself
  // would lie outside its painted background. The outer two parts carry the horizontal padding,
  // and all three carry the vertical.
  book->set_margin_start(pixels(linkHorizontalPadding));
  arrow->set_margin_end(pixels(linkHorizontalPadding));
  panel->set_margin_top(0);
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{book, label, arrow}) {
    part->set_margin_top(pixels(linkVerticalPadding));
    part->set_margin_bottom(pixels(linkVerticalPadding));
  }
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_has_frame(false);
  button->add_css_class("flat");
  button->set_child(*panel);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(button->gobj()), "pointer");
  // Gives the button the link's text as its accessible name, so the name does not depend on the
  // nested panel and its icons.
  const std::string name = kf::toUtf8(text);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  // The address is captured by value: a click comes long after this function has returned, when
  // the caller's string may be gone.
  button->signal_clicked().connect([address] { rendered::openExternalURL(address); });
  return button;
}

}  // namespace

// Joins the runs into a single label, so that they wrap together as one paragraph, then styles
// each run by its byte range. The ranges fit only while joinedText places the runs one after
// another with nothing between them. For a prose run "ab" and a prefix run "é:", the ranges are 0
// to 2 and 2 to 5, because "é" takes two bytes.
Gtk::Label* makeRunsLabel(const CheatSheetView& view, const SheetRuns& runs, bool caption) {
  TextLook look = caption
                      ? systemLook(pointSize(TextStyle::caption), 400, drawn(view.theme.tertiary))
                      : contentLook(view);
  if (!caption) look.color = drawn(view.theme.secondary);
  Gtk::Label* label = makeLabel(joinedText(runs), look);
  // Setting attributes replaces the label's whole list, so the new ones are added to a copy that
  // keeps what makeLabel set. The copy is null when the label has no list, and a new list is then
  // started.
  PangoAttrList* attributes = pango_attr_list_copy(gtk_label_get_attributes(label->gobj()));
  if (attributes == nullptr) attributes = pango_attr_list_new();
  size_t offset = 0;
  for (const SheetRun& run : runs) {
    const size_t start = offset;
    // The offset moves on before any run is skipped, so prose still shifts the ranges of the runs
    // after it. Pango indexes text by UTF-8 bytes, not characters.
    offset += kf::toUtf8(run.text).size();
    // Prose keeps the label's base look, and an empty run has no bytes to style. Runs of the other
    // kinds become monospaced, and a prefix is also bold.
    if (run.kind == SheetRun::Kind::prose || start == offset) continue;
    insertRange(attributes, pango_attr_family_new("monospace"), start, offset);
    if (run.kind == SheetRun::Kind::prefix) {
      insertRange(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD), start, offset);
      // A prefix without a colour of its own keeps the label's colour. Pango holds foreground
      // colour and foreground alpha as separate attributes, so a translucent colour needs both.
      if (run.color) {
        const kf::Rgba color = drawn(*run.color);
        insertRange(attributes,
                    pango_attr_foreground_new(runChannel(color.red), runChannel(color.green),
                                              runChannel(color.blue)),
                    start, offset);
        insertRange(attributes, pango_attr_foreground_alpha_new(runChannel(color.alpha)), start,
                    offset);
      }
    }
  }
  // The label takes its own reference to the list, so the one held here is released.
  gtk_label_set_attributes(label->gobj(), attributes);
  pango_attr_list_unref(attributes);
  return label;
}

Gtk::Box* exampleHeading(const CheatSheetView& view, kf::TextView title) {
  const double fontSize = sheetFontSize(view.renderedFontSize);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, pixels(8));
  // The title is a fifth larger than the sheet's font: 19.2 for a size of 16.
  TextLook look = systemLook(fontSize * 1.2, 500, drawn(view.theme.heading));
  look.tracking = headingTracking;
  box->append(*makeLabel(title, look));
  box->append(*Gtk::make_managed<RuleLine>(drawn(view.theme.heading, headingRuleOpacity)));
  const std::string name = kf::toUtf8(title);
  gtk_accessible_update_property(GTK_ACCESSIBLE(box->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
  return box;
}

Gtk::Box* exampleTask(const CheatSheetView& view, bool done, kf::TextView text) {
  const double fontSize = sheetFontSize(view.renderedFontSize);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, pixels(8));
  row->set_valign(Gtk::Align::START);
  row->set_margin_top(pixels(2));
  row->set_margin_bottom(pixels(2));
  Gtk::Widget* icon = nullptr;
  if (done) {
    icon = makeSymbol("checkmark.circle.fill", fontSize * 0.8, drawn(view.theme.completionSuccess));
  } else {
    // The symbol catalogue has no bare ring.
    icon = Gtk::make_managed<TaskRingView>(fontSize * 0.8, drawn(view.theme.secondary));
  }
  // Only the height is requested; -1 leaves the width natural. Both kinds of icon pass through
  // here, so done and open tasks line up alike.
  icon->set_size_request(-1, pixels(taskIconFrameHeight(view)));
  icon->set_valign(Gtk::Align::START);
  row->append(*icon);
  TextLook look = contentLook(view);
  if (done) look.color = drawn(view.theme.secondary);
  Gtk::Label* label = makeLabel(text, look);
  if (done) {
    PangoAttrList* attributes = pango_attr_list_copy(gtk_label_get_attributes(label->gobj()));
    // A new Pango attribute covers the entire text until a range is set, so the strike needs no
    // indices.
    pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
    gtk_label_set_attributes(label->gobj(), attributes);
    pango_attr_list_unref(attributes);
  }
  label->set_valign(Gtk::Align::START);
  label->set_hexpand(true);
  row->append(*label);
  // Read as the rendered pane reads a task: its text, and whether it is done.
  const std::string name = kf::toUtf8(
      kf::trf("Task: %@", "Accessibility label of a task row; %@ is its text", kf::Text(text)));
  const std::string state =
      kf::toUtf8(done ? kf::tr("Completed", "Accessibility value of a completed task")
                      : kf::tr("Pending", "Accessibility value of an open task"));
  // The name and the state go out in one call as property and value pairs, and -1 ends the list.
  // Both strings are locals because the call reads them through raw pointers.
  gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, state.c_str(),
                                 -1);
  return row;
}

// Appends after whatever the column already holds. Each case of the switch has to set `widget`,
// which is used unconditionally below it, so a new block kind needs a case here.
void appendBlocks(Gtk::Box& column, const CheatSheetView& view, const SectionBlocks& blocks) {
  for (const SheetBlock& block : blocks) {
    Gtk::Widget* widget = nullptr;
    switch (block.kind) {
      case SheetBlock::Kind::paragraph:
      case SheetBlock::Kind::caption:
        widget = makeRunsLabel(view, block.runs, block.kind == SheetBlock::Kind::caption);
        break;
      case SheetBlock::Kind::subheading:
        widget = makeLabel(joinedText(block.runs), systemLook(pointSize(TextStyle::subheadline),
                                                              500, drawn(view.theme.renderedText)));
        break;
      case SheetBlock::Kind::keyReference:
        widget = keyReference(view);
        break;
      case SheetBlock::Kind::link:
        widget = keyReferenceLink(view, joinedText(block.runs), block.address);
        break;
      case SheetBlock::Kind::example: {
        auto* rendered = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL,
                                                     pixels(block.example.renderedSpacing));
        for (const RenderedRow& row : block.example.rendered) {
          rendered->append(*sampleRow(view, row));
        }
        widget = Gtk::make_managed<CheatSheetExampleRow>(view, block.example.lines, *rendered);
        break;
      }
    }
    // Replaces the widget's own top margin and adds to the column's spacing. A padding of zero
    // leaves the margin as its builder set it.
    if (block.topPadding > 0) widget->set_margin_top(pixels(block.topPadding));
    column.append(*widget);
  }
}

}  // namespace kestrow::cheatsheet::ui
