/*
 * Paints a caption over a picture in layers: a rounded clip, a dark gradient band, then one line
 * of white text. `captionLayout` decides from the line height where band and text go, and the clip
 * stays pushed until both are drawn.
 */
#include "app/rendered/rows/ui/MediaCaptionDrawing.h"

#include <cmath>
#include <memory>
#include <optional>

#include <pango/pango.h>

#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/rows/ui/GrapheneRect.h"
#include "core/formatting/AttributedText.h"

namespace kestrow::rendered::ui {

namespace {

struct CaptionLayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};

}  // namespace

void appendMediaCaption(GtkSnapshot* snapshot, const platform::PangoTextMeasurer& pango,
                        const Rect& bounds, double cornerRadius, const std::string& text,
                        const formatting::Font& font) {
  const FontMetrics metrics = pango.metrics(font);
  // The line height is rounded up to a whole point: 10.2 + 2.9 + 0 gives 14, not 13.1.
  const std::optional<CaptionLayout> placed =
      captionLayout(bounds, std::ceil(metrics.ascent + metrics.descent + metrics.leading));
  // Leaves before anything is pushed, so the snapshot's clip stack stays balanced.
  if (!placed) return;
  const graphene_rect_t frame = grapheneRect(bounds);
  GskRoundedRect rounded;
  gsk_rounded_rect_init_from_rect(&rounded, &frame, static_cast<float>(cornerRadius));
  gtk_snapshot_push_rounded_clip(snapshot, &rounded);
  const graphene_rect_t band = grapheneRect(placed->gradientBand);
  // Both gradient points share one x, which makes the fade purely vertical: a band at y 100 with
  // height 30 fades from 100 to 130.
  const graphene_point_t top = GRAPHENE_POINT_INIT(
      static_cast<float>(placed->gradientBand.x + placed->gradientBand.width / 2),
      static_cast<float>(placed->gradientBand.y));
  const graphene_point_t bottom = GRAPHENE_POINT_INIT(
      top.x, static_cast<float>(placed->gradientBand.y + placed->gradientBand.height));
  const GskColorStop stops[2] = {{0, {0, 0, 0, 0.62f}}, {1, {0, 0, 0, 0}}};
  gtk_snapshot_append_linear_gradient(snapshot, &band, &top, &bottom, stops, 2);
  RowText caption;
  caption.append(kf::toUtf16(text), {.font = font});
  const std::unique_ptr<PangoLayout, CaptionLayoutDeleter> layout(pango.newLayout(
      pango.convert(caption, placed->textRect.width), placed->textRect.width, true));
  // Ellipsizing works against the layout's width, so the text rectangle's width was given above.
  pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_MIDDLE);
  gtk_snapshot_save(snapshot);
  const graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(placed->textRect.x),
                                                      static_cast<float>(placed->textRect.y));
  // A layout is drawn from the current origin; save and restore keep this shift from whatever is
  // drawn next.
  gtk_snapshot_translate(snapshot, &origin);
  const GdkRGBA white{1, 1, 1, 1};
  gtk_snapshot_append_layout(snapshot, layout.get(), &white);
  gtk_snapshot_restore(snapshot);
  gtk_snapshot_pop(snapshot);
}

}  // namespace kestrow::rendered::ui
