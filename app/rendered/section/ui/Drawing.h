#pragma once

#include <optional>

#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <pangomm/attrlist.h>

#include "core/themes/PlatformColor.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::rendered::ui {

// The colour drawn now for a theme colour (system colours looked up for the appearance).
[[nodiscard]] kf::Rgba drawn(const themes::PlatformColor& color);

struct LabelStyle {
  double size = 15;  // points
  bool medium = false;
  bool italic = false;
  std::optional<kf::Rgba> color;
  double tracking = 0;  // points between letters
  bool monospace = false;
};

// The label style as Pango attributes over the whole text.
[[nodiscard]] Pango::AttrList labelAttributes(const LabelStyle& style);
// A left-aligned wrapping label of verbatim text in the style.
void styleLabel(Gtk::Label& label, const kf::Text& text, const LabelStyle& style);

struct CornerRadii {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;
};

void fillRounded(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double x, double y, double width,
                 double height, CornerRadii radii, kf::Rgba color);
void strokeRounded(const Glib::RefPtr<Gtk::Snapshot>& snapshot, double x, double y, double width,
                   double height, CornerRadii radii, double lineWidth, kf::Rgba color);

}  // namespace kestrow::rendered::ui
