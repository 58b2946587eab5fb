/*
 * Paints a translucent rounded rectangle under one child and repaints it when the colour changes.
 */
#include "app/media/views/ui/CardSurface.h"

#include "app/media/views/ui/MediaViewStyle.h"

namespace kestrow::media::views::ui {

CardSurfaceModifier::CardSurfaceModifier(Gtk::Widget& child, kf::Rgba secondary)
    : Glib::ObjectBase("KestrowCardSurface") {
  set_name("cardSurface");
  setSecondary(secondary);
  child.set_hexpand(true);
  append(child);
}

void CardSurfaceModifier::setSecondary(kf::Rgba secondary) {
  // The opacity scales the colour's own alpha: a secondary at alpha 0.5 is drawn at 0.04.
  tint_ = secondary.withAlpha(secondary.alpha * tintOpacity);
  queue_draw();
}

void CardSurfaceModifier::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
  // Must come before the base call, which draws the child on top.
  fillMediaRounded(snapshot, bounds, cornerRadius, tint_);
  Gtk::Box::snapshot_vfunc(snapshot);
}

}  // namespace kestrow::media::views::ui
