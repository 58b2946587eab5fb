/*
 * Draws over a finished Pango layout what the layout does not paint itself: underlines as bars or
 * dots, symbol icons and chips. Positions come from the layout together with the converted text it
 * was made from, so callers must pass a matching pair. `dropUnderlines` is the other half of the
 * work and has to run on the attributes before that layout is created, or underlines appear twice.
 */
#include "app/rendered/rows/ui/RowMarksDrawing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/rows/ui/GrapheneRect.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"

namespace kestrow::rendered::ui {

// The colour fills the plain rectangle and the clip cuts its corners; the pop must follow so that
// later drawing is not clipped as well.
void fillRounded(GtkSnapshot* snapshot, const Rect& rect, double radius, GdkRGBA color) {
  const graphene_rect_t bounds = grapheneRect(rect);
  GskRoundedRect rounded;
  gsk_rounded_rect_init_from_rect(&rounded, &bounds, static_cast<float>(radius));
  gtk_snapshot_push_rounded_clip(snapshot, &rounded);
  gtk_snapshot_append_color(snapshot, &color, &bounds);
  gtk_snapshot_pop(snapshot);
}

namespace {

// A negative `alpha` keeps the colour's own opacity, as the default does.
GdkRGBA markColor(kf::Rgba color, double alpha = -1) {
  return {static_cast<float>(color.red), static_cast<float>(color.green),
          static_cast<float>(color.blue), static_cast<float>(alpha < 0 ? color.alpha : alpha)};
}

double markPoints(int pango) { return pango / static_cast<double>(PANGO_SCALE); }

struct ChipLayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};

void appendUnderline(GtkSnapshot* snapshot, PangoLayout* layout,
                     const platform::PangoRowText& converted, const RowMarks::Underline& mark) {
  const GdkRGBA color = markColor(mark.color);
  const std::vector<Rect> boxes = platform::layoutRangeRects(
      layout, static_cast<int>(converted.byteOffset(mark.range.location)),
      static_cast<int>(converted.byteOffset(mark.range.end())));
  for (const Rect& box : boxes) {
    const Rect bar = continuousUnderlineBar(box, 0, 0);
    // One solid bar does for the single style; any other style falls through to the dots below.
    if (mark.style == UnderlineStyle::single) {
      const graphene_rect_t bounds = grapheneRect(bar);
      gtk_snapshot_append_color(snapshot, &color, &bounds);
      continue;
    }
    // A dot of 1.5 points starts every 3 points, and the last is cut at the end of the bar. A bar
    // from 10 to 20 has dots at 10, 13, 16 and 19, the last only 1 wide.
    for (double x = bar.x; x < bar.x + bar.width; x += 3) {
      const graphene_rect_t dot =
          grapheneRect({x, bar.y, std::min(1.5, bar.x + bar.width - x), bar.height});
      gtk_snapshot_append_color(snapshot, &color, &dot);
    }
  }
}

// `bounds` are relative to the baseline (y up); the box is in layout points (y down).
Rect boxAt(graphene_point_t baseline, const Rect& bounds) {
  // With the baseline at y 40, bounds of y -3 and height 16 give a top of 40 + 3 - 16 = 27, so the
  // box reaches 3 points below the baseline.
  return {baseline.x + bounds.x, baseline.y - bounds.y - bounds.height, bounds.width,
          bounds.height};
}

void appendSymbol(GtkSnapshot* snapshot, GtkWidget* widget, const Rect& box,
                  const SymbolAttachment& symbol) {
  // The icon theme takes whole sizes: a height of 15.6 asks for 16, and a tiny box still asks for
  // 1. The scale factor goes in separately, so the icon stays sharp on dense displays.
  const int size = std::max(1, static_cast<int>(std::lround(box.height)));
  GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(
      gtk_icon_theme_get_for_display(gtk_widget_get_display(widget)),
      symbolIconName(symbol.symbolName).c_str(), nullptr, size, gtk_widget_get_scale_factor(widget),
      GTK_TEXT_DIR_NONE, static_cast<GtkIconLookupFlags>(0));
  if (icon == nullptr) return;
  const GdkRGBA tint = markColor(symbol.color);
  // Symbolic icons can use separate colours for foreground, error, warning and success; the same
  // tint in all four slots gives the icon a single colour.
  const GdkRGBA colors[4] = {tint, tint, tint, tint};
  gtk_snapshot_save(snapshot);
  const graphene_point_t origin =
      GRAPHENE_POINT_INIT(static_cast<float>(box.x), static_cast<float>(box.y));
  gtk_snapshot_translate(snapshot, &origin);
  gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon), snapshot, box.width,
                                           box.height, colors, 4);
  gtk_snapshot_restore(snapshot);
  // The lookup returned a reference that belongs to this function.
  g_object_unref(icon);
}

void appendChip(GtkSnapshot* snapshot, const platform::PangoTextMeasurer& pango, const Rect& box,
                const ChipAttachment& chip) {
  // Half the height as the radius makes both ends full half circles.
  const double radius = box.height / 2;
  fillRounded(snapshot, box, radius, markColor(chip.color, 0.14));
  const graphene_rect_t bounds = grapheneRect(box);
  GskRoundedRect rounded;
  gsk_rounded_rect_init_from_rect(&rounded, &bounds, static_cast<float>(radius));
  const float widths[4] = {1, 1, 1, 1};
  // Fill and border use the chip's colour at fixed opacities in place of its own, while the label
  // keeps the colour as given.
  const GdkRGBA stroke = markColor(chip.color, 0.32);
  const GdkRGBA strokes[4] = {stroke, stroke, stroke, stroke};
  gtk_snapshot_append_border(snapshot, &rounded, widths, strokes);
  RowText label;
  label.append(chip.text, {.font = chip.font, .foregroundColor = chip.color});
  const std::unique_ptr<PangoLayout, ChipLayoutDeleter> chipLayout(
      pango.newLayout(pango.convert(label, box.width), box.width, true));
  gtk_snapshot_save(snapshot);
  // The label starts 6 points in and 2 down: for a box at (100, 20) it is drawn from (106, 22).
  const graphene_point_t origin =
      GRAPHENE_POINT_INIT(static_cast<float>(box.x + 6), static_cast<float>(box.y + 2));
  gtk_snapshot_translate(snapshot, &origin);
  const GdkRGBA ink = markColor(chip.color);
  gtk_snapshot_append_layout(snapshot, chipLayout.get(), &ink);
  gtk_snapshot_restore(snapshot);
}

}  // namespace

// Finds the point on the baseline where the character at `location` begins, in layout points.
// Pango gives the line number and the x directly, but the baseline only through an iterator
// standing on that line.
graphene_point_t attachmentBaseline(PangoLayout* layout, const platform::PangoRowText& converted,
                                    int64_t location) {
  const int byte = static_cast<int>(converted.byteOffset(location));
  int lineNumber = 0;
  int xPosition = 0;
  pango_layout_index_to_line_x(layout, byte, FALSE, &lineNumber, &xPosition);
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  for (int line = 0; line < lineNumber && pango_layout_iter_next_line(iter); ++line) {
  }
  const double baseline = markPoints(pango_layout_iter_get_baseline(iter));
  pango_layout_iter_free(iter);
  return GRAPHENE_POINT_INIT(static_cast<float>(markPoints(xPosition)),
                             static_cast<float>(baseline));
}

void appendRowMarks(GtkSnapshot* snapshot, GtkWidget* widget,
                    const platform::PangoTextMeasurer& pango, PangoLayout* layout,
                    const platform::PangoRowText& converted, const RowMarks& marks) {
  for (const RowMarks::Underline& underline : marks.underlines) {
    appendUnderline(snapshot, layout, converted, underline);
  }
  // Attachments follow the underlines, so a chip or symbol covers an underline running beneath it.
  for (const RowMarks::Attachment& mark : marks.attachments) {
    const graphene_point_t baseline = attachmentBaseline(layout, converted, mark.location);
    std::visit(
        [&]<class Kind>(const Kind& attachment) {
          const Rect box = boxAt(baseline, attachment.bounds);
          if constexpr (std::is_same_v<Kind, SymbolAttachment>) {
            appendSymbol(snapshot, widget, box, attachment);
          } else {
            // Everything that is not a symbol is taken for a chip here, so a further kind of
            // attachment needs its own branch.
            appendChip(snapshot, pango, box, attachment);
          }
        },
        mark.attachment);
  }
}

// The filter takes the matching attributes out of `list` in place and hands them back as a new
// list, or null when there were none. That list belongs to the caller and is released at once.
void dropUnderlines(PangoAttrList* list) {
  PangoAttrList* removed = pango_attr_list_filter(
      list,
      +[](PangoAttribute* attribute, gpointer) -> gboolean {
        return attribute->klass->type == PANGO_ATTR_UNDERLINE;
      },
      nullptr);
  if (removed != nullptr) pango_attr_list_unref(removed);
}

}  // namespace kestrow::rendered::ui
