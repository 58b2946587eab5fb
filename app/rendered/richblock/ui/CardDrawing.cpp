/*
 * Paints card shapes into a GTK snapshot, either as a filled area or as an outline. Both drawing
 * functions turn their doubles into one rounded rectangle and a float colour, then append a node
 * to the snapshot they are given. Nothing is kept between calls, so the order of calls is the
 * paint order: a later card covers an earlier one.
 */
#include "app/rendered/richblock/ui/CardDrawing.h"

#include <algorithm>

#include <gtk/gtk.h>

namespace kestrow::rendered::ui {

namespace {

GskRoundedRect shape(double x, double y, double width, double height, Corners corners) {
  graphene_rect_t bounds;
  // A negative size counts as 0; graphene would otherwise read it as a rectangle extending to the
  // other side of the origin.
  graphene_rect_init(&bounds, static_cast<float>(x), static_cast<float>(y),
                     static_cast<float>(std::max(width, 0.0)),
                     static_cast<float>(std::max(height, 0.0)));
  const auto size = [](double radius) {
    graphene_size_t result;
    graphene_size_init(&result, static_cast<float>(radius), static_cast<float>(radius));
    return result;
  };
  const graphene_size_t topLeft = size(corners.topLeft);
  const graphene_size_t topRight = size(corners.topRight);
  const graphene_size_t bottomRight = size(corners.bottomRight);
  const graphene_size_t bottomLeft = size(corners.bottomLeft);
  GskRoundedRect rect;
  gsk_rounded_rect_init(&rect, &bounds, &topLeft, &topRight, &bottomRight, &bottomLeft);
  // Radii that don't fit are scaled down together: at height 6, two left radii of 4 need 8, so
  // every radius is multiplied by 6/8 and those two become 3.
  gsk_rounded_rect_normalize(&rect);
  return rect;
}

GdkRGBA gdk(kf::Rgba color) {
  return {static_cast<float>(color.red), static_cast<float>(color.green),
          static_cast<float>(color.blue), static_cast<float>(color.alpha)};
}

}  // namespace

void fillCard(GtkSnapshot* snapshot, double x, double y, double width, double height,
              Corners corners, kf::Rgba color) {
  const GskRoundedRect rect = shape(x, y, width, height, corners);
  const GdkRGBA fill = gdk(color);
  // The colour node is a plain rectangle, so the rounding comes from this clip alone. Each push
  // needs its pop, or later drawing would stay clipped to the card.
  gtk_snapshot_push_rounded_clip(snapshot, &rect);
  gtk_snapshot_append_color(snapshot, &fill, &rect.bounds);
  gtk_snapshot_pop(snapshot);
}

void strokeCard(GtkSnapshot* snapshot, double x, double y, double width, double height,
                Corners corners, double lineWidth, kf::Rgba color) {
  // A border node draws inside its shape: the shape grows by half the line so the line is
  // centred on the card's edge.
  const double half = lineWidth / 2;
  // A rounded corner grows with the shape to keep its curve parallel to the card's edge: radius 6
  // with a line of 2 becomes 7. A square corner stays at 0, as adding half the line would round
  // it.
  const auto grown = [half](double radius) { return radius > 0 ? radius + half : 0.0; };
  const GskRoundedRect rect = shape(x - half, y - half, width + lineWidth, height + lineWidth,
                                    {grown(corners.topLeft), grown(corners.topRight),
                                     grown(corners.bottomRight), grown(corners.bottomLeft)});
  const float widths[4] = {static_cast<float>(lineWidth), static_cast<float>(lineWidth),
                           static_cast<float>(lineWidth), static_cast<float>(lineWidth)};
  const GdkRGBA stroke = gdk(color);
  const GdkRGBA strokes[4] = {stroke, stroke, stroke, stroke};
  gtk_snapshot_append_border(snapshot, &rect, widths, strokes);
}

}  // namespace kestrow::rendered::ui
