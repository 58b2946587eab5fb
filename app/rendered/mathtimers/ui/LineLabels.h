#pragma once

#include <optional>
#include <vector>

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include "app/rendered/mathtimers/LineRuns.h"

namespace kestrow::platform {
class PangoTextMeasurer;
}

namespace kestrow::rendered::ui {

struct LineLabelOptions {
  std::optional<kf::Rgba> underlineColor;  // of underlined runs; none: their text colour
  double tracking = 0;                     // points between characters
  bool singleLine = false;                 // one ellipsized line instead of wrapping at words
};

// Shows `text` in `label` as one Pango layout: the row's characters as typed and its attributes
// from the measurer's converter (never markup, so "a<b & c" shows as written). Leading-aligned.
void setLineText(Gtk::Label& label, const RowText& text, const platform::PangoTextMeasurer& pango,
                 const LineLabelOptions& options = {});

// A new managed label showing `text`.
[[nodiscard]] Gtk::Label* makeLineLabel(const RowText& text,
                                        const platform::PangoTextMeasurer& pango,
                                        const LineLabelOptions& options = {});

// Colours a symbolic icon.
void setIconColor(Gtk::Image& image, kf::Rgba color);

// Names `widget` for assistive technology; `description` is its changing value.
void setAccessibleText(Gtk::Widget& widget, const kf::Text& label,
                       const std::optional<kf::Text>& description = std::nullopt);

}  // namespace kestrow::rendered::ui
