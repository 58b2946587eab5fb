#pragma once

#include <gtkmm/snapshot.h>

#include "platform/base/Rgba.h"

namespace kestrow::rendered::ui {

struct Corners {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;
};

// A rectangle with circular corners of the given radii, filled.
void fillCard(GtkSnapshot* snapshot, double x, double y, double width, double height,
              Corners corners, kf::Rgba color);
// The same shape's outline, the line centred on its edge.
void strokeCard(GtkSnapshot* snapshot, double x, double y, double width, double height,
                Corners corners, double lineWidth, kf::Rgba color);

}  // namespace kestrow::rendered::ui
