#pragma once

#include <cairomm/context.h>

namespace kestrow::themes::ui {

// Adds a closed rounded rectangle to `cairo`'s path as a new sub-path, clockwise from the top
// right corner. The radius is kept between 0 and half the shorter side, so a radius of half
// the height draws a capsule.
void addRoundedRectangle(const Cairo::RefPtr<Cairo::Context>& cairo, double x, double y,
                         double width, double height, double radius);

// The capsule of the box: ends rounded by half its shorter side.
void addCapsule(const Cairo::RefPtr<Cairo::Context>& cairo, double x, double y, double width,
                double height);

}  // namespace kestrow::themes::ui
