/*
 * Shows one gallery item inside the frame the mosaic allots to it. The base class holds the state
 * of the media, and the overrides here supply the widget for each state. A picture gets a caption
 * overlay whose visibility follows the pointer through setHovered. The overlay pointer is not
 * owning, so forgetBody must clear it when the body is dropped.
 */
#include "app/media/gallery/ui/GalleryTileView.h"

#include <limits>

#include <gtkmm/overlay.h>

#include "app/media/MediaLabels.h"
#include "app/media/views/BrokenMediaDisposition.h"
#include "app/media/views/MediaItemLayout.h"
#include "app/media/views/ui/MediaFrames.h"
#include "app/media/views/ui/MediaPlaceholders.h"
#include "app/media/views/ui/MediaViewStyle.h"
#include "app/media/views/ui/VideoItemView.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "core/document/ItemNode.h"

namespace kestrow::media::gallery::ui {

namespace {

using namespace media::views::ui;

// Centred in the whole tile.
Gtk::Widget* centred(Gtk::Widget* widget) {
  widget->set_halign(Gtk::Align::CENTER);
  widget->set_valign(Gtk::Align::CENTER);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  box->set_hexpand(true);
  box->set_vexpand(true);
  // The box expands and the widget claims its spare height, so the centre alignment is taken
  // against the whole tile and not just the widget's own size.
  widget->set_vexpand(true);
  box->append(*widget);
  return box;
}

}  // namespace

GalleryTileView::GalleryTileView(
    document::ConstItemPtr node,
    std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
    const rendered::RenderSettings& settings, Services services)
    : MediaBodyView(node, std::move(environment), settings, std::move(services),
                    views::brokenMediaReference(*node)) {
  set_name("galleryTile");
  set_hexpand(true);
  set_vexpand(true);
  const std::string last = lastPathComponent(mediaReference());
  // A reference without a last path component still gets a caption, from the fallback label.
  caption_ = last.empty() ? mediaFallbackLabel(mediaReference()) : last;
  // Has to follow caption_, which pictureBody reads. Called from this constructor, virtual calls
  // reach the overrides of this class; from the base constructor they would not.
  rebuild();
}

void GalleryTileView::forgetBody() { captionOverlay_ = nullptr; }

void GalleryTileView::place(Gtk::Widget& shown) {
  shown.set_hexpand(true);
  shown.set_vexpand(true);
}

Gtk::Widget* GalleryTileView::missingBody() {
  return Gtk::make_managed<BrokenMediaPlaceholder>(*node_, false, true, environment_);
}

Gtk::Widget* GalleryTileView::remoteStateBody(Gtk::Widget* state) { return centred(state); }

Gtk::Widget* GalleryTileView::pictureBody(const std::shared_ptr<const MediaPicture>& picture,
                                          bool /*local*/) {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  // Without a picture the size is a default one, and the frame's shape is then derived from that.
  const PictureSize size = picture ? picture->naturalSize() : PictureSize{};
  captionOverlay_ = Gtk::make_managed<MediaCaptionOverlayModifier>(
      caption_, MediaCaptionOverlayModifier::Edge::bottom, environment.fontSize());
  // A body built while the pointer is already inside starts with its caption showing, as no new
  // enter event need follow.
  captionOverlay_->setCaptionVisible(isHovered_);
  Gtk::Overlay* overlay = pictureOverlay(picture, captionOverlay_);
  // Stretched to the largest box of the picture's ratio inside the tile, centred, corners
  // rounded.
  auto* frame = Gtk::make_managed<FittedMediaFrame>(
      *overlay, FittedMediaFrame::Shape{.aspect = views::mediaAspectRatio(size),
                                        .maxHeight = std::numeric_limits<double>::infinity(),
                                        .centred = true});
  frame->set_name("mediaFrame");
  frame->set_vexpand(true);
  labelPicture(*frame, mediaReference());
  // The handlers capture this tile, which they reach for both taps and hover changes.
  attachMediaPointer(
      *frame, [this](bool command) { tap(command); },
      [this](bool inside) { setHovered(inside); }, true);
  return frame;
}

void GalleryTileView::setHovered(bool hovered) {
  // Hovering counts for picture bodies alone; in other states isHovered_ is left as it was.
  if (body_ != Body::localImage && body_ != Body::remoteImage) return;
  isHovered_ = hovered;
  if (captionOverlay_) captionOverlay_->setCaptionVisible(hovered);
}

}  // namespace kestrow::media::gallery::ui
