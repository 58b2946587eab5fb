#pragma once

#include <cstdint>

#include <gtk/gtk.h>
#include <pango/pango.h>

#include "app/rendered/rows/RowMarks.h"

namespace kestrow::platform {
class PangoTextMeasurer;
struct PangoRowText;
}  // namespace kestrow::platform

namespace kestrow::rendered::ui {

// Draws `marks` over `layout`, the layout of `converted`, placed at the snapshot's origin:
// each underline as one unbroken bar along the bottom of each line's part of its run (dotted: a
// 1.5-point dash every 3 points), each symbol tinted in its colour from the icon theme of
// `widget`'s display, each chip as its pill with its text; every attachment sits on its line's
// baseline at its character. Main thread.
void appendRowMarks(GtkSnapshot* snapshot, GtkWidget* widget,
                    const platform::PangoTextMeasurer& pango, PangoLayout* layout,
                    const platform::PangoRowText& converted, const RowMarks& marks);

// Where the attachment character at `location` is placed in `layout`: its x and the baseline
// of its line, in layout points (y down).
[[nodiscard]] graphene_point_t attachmentBaseline(PangoLayout* layout,
                                                  const platform::PangoRowText& converted,
                                                  int64_t location);

// Fills `rect` with `color`, its corners rounded by `radius` (points).
void fillRounded(GtkSnapshot* snapshot, const Rect& rect, double radius, GdkRGBA color);

// Removes the underline attributes of `list`: underlines are drawn as marks of their own, and
// Pango's would double them.
void dropUnderlines(PangoAttrList* list);

}  // namespace kestrow::rendered::ui
