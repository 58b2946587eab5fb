/*
 * Builds a rounded box from four quarter arcs, with cairo adding the straight sides between them;
 * a capsule is the same path at its largest radius.
 */
#include "app/themes/ui/RoundedPath.h"

#include <algorithm>
#include <numbers>

namespace kestrow::themes::ui {

void addRoundedRectangle(const Cairo::RefPtr<Cairo::Context>& cairo, double x, double y,
                         double width, double height, double radius) {
  // A 40 by 10 box asked for a radius of 8 gets 5, so opposite corners cannot overlap.
  radius = std::max(0.0, std::min({radius, width / 2, height / 2}));
  constexpr double quarter = std::numbers::pi / 2;
  // Without this, cairo would draw a line from the current point to the first arc.
  cairo->begin_new_sub_path();
  cairo->arc(x + width - radius, y + radius, radius, -quarter, 0);
  cairo->arc(x + width - radius, y + height - radius, radius, 0, quarter);
  cairo->arc(x + radius, y + height - radius, radius, quarter, 2 * quarter);
  cairo->arc(x + radius, y + radius, radius, 2 * quarter, 3 * quarter);
  cairo->close_path();
}

void addCapsule(const Cairo::RefPtr<Cairo::Context>& cairo, double x, double y, double width,
                double height) {
  addRoundedRectangle(cairo, x, y, width, height, std::min(width, height) / 2);
}

}  // namespace kestrow::themes::ui
