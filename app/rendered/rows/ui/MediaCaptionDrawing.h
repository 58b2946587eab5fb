#pragma once

#include <string>

#include <gtk/gtk.h>

#include "app/rendered/rows/RowPayloads.h"

namespace kestrow::formatting {
struct Font;
}

namespace kestrow::platform {
class PangoTextMeasurer;
}

namespace kestrow::rendered::ui {

// Draws the hover caption of inline media over `bounds` (the picture's box): clipped to its
// rounded corners, the band of `captionLayout` fading from black to clear, and `text` in white
// in `font`, truncated in the middle. Draws nothing when the caption does not fit. Main thread.
void appendMediaCaption(GtkSnapshot* snapshot, const platform::PangoTextMeasurer& pango,
                        const Rect& bounds, double cornerRadius, const std::string& text,
                        const formatting::Font& font);

}  // namespace kestrow::rendered::ui
