#include "app/media/gallery/ui/GalleryTileView.h"

#include <limits>

#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include "app/media/InlineMediaCache.h"
#include "app/media/MediaKind.h"
#include "app/media/MediaLabels.h"
#include "app/media/views/BrokenMediaDisposition.h"
#include "app/media/views/MediaItemLayout.h"
#include "app/media/views/ui/MediaFrames.h"
#include "app/media/views/ui/MediaPlaceholders.h"
#include "app/media/views/ui/MediaViewStyle.h"
#include "app/media/views/ui/VideoItemView.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/section/SectionServices.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/ItemNode.h"
#include "platform/base/L10n.h"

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
  widget->set_vexpand(true);
  box->append(*widget);
  return box;
}

}  // namespace

GalleryTileView::GalleryTileView(
    std::shared_ptr<const document::ItemNode> node,
    std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
    const rendered::RenderSettings& settings, Services services)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      node_(std::move(node)),
      environment_(std::move(environment)),
      settings_(settings),
      services_(std::move(services)) {
  set_name("galleryTile");
  set_hexpand(true);
  set_vexpand(true);
  if (!services_.remote) services_.remote = InlineMediaCache::shared();
  flash_ = std::make_unique<rendered::CopyFlashState>([this] {
    if (flashOverlay_) flashOverlay_->setActive(flash_->isFlashing());
  });
  reference_ = views::brokenMediaReference(*node_);
  const std::string last = lastPathComponent(reference_);
  caption_ = last.empty() ? mediaFallbackLabel(reference_) : last;
  rebuild();
}

GalleryTileView::~GalleryTileView() { remoteChanged_.disconnect(); }

bool GalleryTileView::isCopied() const { return flash_->isFlashing(); }

void GalleryTileView::rebuild() {
  remoteChanged_.disconnect();
  if (shown_ != nullptr) remove(*shown_);
  shown_ = nullptr;
  captionOverlay_ = nullptr;
  flashOverlay_ = nullptr;
  picture_ = nullptr;
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  const MediaKind kind = MediaKind::classify(reference_, environment.row.vaultURL);
  remoteURL_.clear();
  if (const auto* remote = std::get_if<MediaKind::RemoteImage>(&kind.value)) {
    remoteURL_ = remote->url;
    if (environment.allowRemoteMedia) {
      shown_ = remoteTile(remote->url);
    } else {
      body_ = Body::remotePlaceholder;
      shown_ = Gtk::make_managed<RemoteMediaPlaceholder>(reference_, environment_);
    }
  } else if (const auto* link = std::get_if<MediaKind::RemoteLink>(&kind.value)) {
    if (settings_.allowLinkPreviews.get()) {
      body_ = Body::linkCard;
      shown_ = Gtk::make_managed<linkpreview::ui::LinkPreviewCard>(link->url, environment_,
                                                                   services_.link);
    } else {
      body_ = Body::linkDisabled;
      shown_ = Gtk::make_managed<linkpreview::ui::LinkPreviewDisabledPlaceholder>(reference_,
                                                                                  environment_);
    }
  } else if (const auto* local = std::get_if<MediaKind::LocalImage>(&kind.value)) {
    body_ = Body::localImage;
    shown_ = imageTile(local->picture);
  } else if (std::holds_alternative<MediaKind::Missing>(kind.value)) {
    body_ = Body::missing;
    shown_ = Gtk::make_managed<BrokenMediaPlaceholder>(*node_, false, true, environment_);
  } else {
    body_ = Body::video;
    shown_ = Gtk::make_managed<VideoItemView>(reference_, node_, environment_);
  }
  shown_->set_hexpand(true);
  shown_->set_vexpand(true);
  append(*shown_);
}

Gtk::Widget* GalleryTileView::remoteTile(const std::string& url) {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  remoteChanged_ = services_.remote->changed().connect([this, url] {
    if (remotePictureBody(services_.remote->cachedImageOrLoad(url)) != body_) rebuild();
  });
  const InlineMediaCache::Answer answer = services_.remote->cachedImageOrLoad(url);
  if (const auto* picture = std::get_if<std::shared_ptr<const MediaPicture>>(&answer)) {
    body_ = Body::remoteImage;
    return imageTile(*picture);
  }
  if (std::holds_alternative<InlineMediaCache::Loading>(answer)) {
    body_ = Body::remoteLoading;
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("mediaLoading");
    spinner->start();
    return centred(spinner);
  }
  body_ = Body::remoteFailed;
  auto* failure = remotePictureFailure(environment);
  return centred(failure);
}

Gtk::Widget* GalleryTileView::imageTile(const std::shared_ptr<const MediaPicture>& picture) {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  picture_ = picture;
  const PictureSize size = picture ? picture->naturalSize() : PictureSize{};
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  Gtk::Widget* image = mediaPictureWidget(picture);
  overlay->set_child(*image);
  captionOverlay_ = Gtk::make_managed<MediaCaptionOverlayModifier>(
      caption_, MediaCaptionOverlayModifier::Edge::bottom, environment.fontSize());
  captionOverlay_->setCaptionVisible(isHovered_);
  overlay->add_overlay(*captionOverlay_);
  flashOverlay_ =
      Gtk::make_managed<CopyFlashOverlay>(environment.drawn(environment.theme.copyFlash));
  flashOverlay_->setActive(flash_->isFlashing());
  overlay->add_overlay(*flashOverlay_);
  // Stretched to the largest box of the picture's ratio inside the tile, centred, corners
  // rounded.
  auto* frame = Gtk::make_managed<FittedMediaFrame>(
      *overlay, FittedMediaFrame::Shape{.aspect = views::mediaAspectRatio(size),
                                        .maxHeight = std::numeric_limits<double>::infinity(),
                                        .centred = true});
  frame->set_name("mediaFrame");
  frame->set_vexpand(true);
  g_object_set(frame->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
  accessibleLabel_ = kf::toUtf8(
      kf::trf("Image: %@", "Accessibility label of a media item's picture; %@ is its reference",
              kf::toUtf16(reference_)));
  setMediaAccessibleLabel(*frame, accessibleLabel_);
  attachMediaPointer(
      *frame, [this](bool command) { tap(command); },
      [this](bool inside) { setHovered(inside); }, true);
  return frame;
}

void GalleryTileView::setHovered(bool hovered) {
  if (body_ != Body::localImage && body_ != Body::remoteImage) return;
  isHovered_ = hovered;
  if (captionOverlay_) captionOverlay_->setCaptionVisible(hovered);
}

void GalleryTileView::tap(bool command) {
  tapMediaPicture({.body = body_,
                   .node = node_.get(),
                   .settings = &settings_,
                   .picture = picture_,
                   .reference = reference_,
                   .remoteURL = remoteURL_,
                   .vault = environment_->row.vaultURL},
                  command, [this] { flash_->start(); });
}

}  // namespace kestrow::media::gallery::ui
