#include "app/media/views/ui/MediaItemView.h"

#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include "app/media/InlineMediaCache.h"
#include "app/media/MediaKind.h"
#include "app/media/MediaLabels.h"
#include "app/media/views/MediaItemLayout.h"
#include "app/media/views/ui/CompactRowViews.h"
#include "app/media/views/ui/MediaFrames.h"
#include "app/media/views/ui/MediaPlaceholders.h"
#include "app/media/views/ui/MediaViewStyle.h"
#include "app/media/views/ui/VideoItemView.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/section/SectionServices.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/ItemNode.h"
#include "platform/base/L10n.h"

namespace kestrow::media::views::ui {

namespace {

constexpr double loadingHeight = 100;

}  // namespace

MediaItemView::MediaItemView(std::shared_ptr<const document::ItemNode> node,
                             std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                             const rendered::RenderSettings& settings)
    : MediaItemView(std::move(node), std::move(environment), settings, Services{}) {}

MediaItemView::MediaItemView(std::shared_ptr<const document::ItemNode> node,
                             std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                             const rendered::RenderSettings& settings, Services services)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      node_(std::move(node)),
      environment_(std::move(environment)),
      settings_(settings),
      services_(std::move(services)) {
  set_name("mediaItem");
  set_hexpand(true);
  if (!services_.remote) services_.remote = InlineMediaCache::shared();
  flash_ = std::make_unique<rendered::CopyFlashState>([this] {
    if (flashOverlay_) flashOverlay_->setActive(flash_->isFlashing());
  });
  rawReference_ = kf::toUtf8(node_->displayContent().value_or(node_->contentRawText()));
  reference_ = stripEnclosingQuotes(rawReference_);
  rebuild();
}

MediaItemView::~MediaItemView() { remoteChanged_.disconnect(); }

bool MediaItemView::isCopied() const { return flash_->isFlashing(); }

void MediaItemView::rebuild() {
  remoteChanged_.disconnect();
  if (shown_ != nullptr) remove(*shown_);
  shown_ = nullptr;
  frame_ = nullptr;
  caption_ = nullptr;
  flashOverlay_ = nullptr;
  picture_ = nullptr;
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  if (environment.text.isCompactMediaPreview) {
    body_ = Body::compactRow;
    shown_ = CompactMediaRow::forReference(reference_, environment_);
    append(*shown_);
    return;
  }
  const MediaKind kind = MediaKind::classify(reference_, environment.row.vaultURL);
  remoteURL_.clear();
  if (const auto* remote = std::get_if<MediaKind::RemoteImage>(&kind.value)) {
    remoteURL_ = remote->url;
    if (environment.allowRemoteMedia) {
      shown_ = remoteImage(remote->url);
      shown_->set_margin_top(4);
      shown_->set_margin_bottom(4);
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
      shown_ =
          Gtk::make_managed<linkpreview::ui::LinkPreviewDisabledPlaceholder>(reference_,
                                                                              environment_);
    }
  } else if (const auto* local = std::get_if<MediaKind::LocalImage>(&kind.value)) {
    body_ = Body::localImage;
    shown_ = imagePresentation(local->picture, true);
    // The padding is part of the local picture's click area.
    shown_->set_margin_top(4);
    shown_->set_margin_bottom(4);
  } else if (std::holds_alternative<MediaKind::Missing>(kind.value)) {
    body_ = Body::missing;
    shown_ = Gtk::make_managed<BrokenMediaPlaceholder>(*node_, true, false, environment_);
  } else {
    body_ = Body::video;
    shown_ = Gtk::make_managed<VideoItemView>(reference_, node_, environment_);
  }
  append(*shown_);
}

Gtk::Widget* MediaItemView::remoteImage(const std::string& url) {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  // Redrawn when the shared cache's answer changes.
  remoteChanged_ = services_.remote->changed().connect([this, url] {
    if (remotePictureBody(services_.remote->cachedImageOrLoad(url)) != body_) rebuild();
  });
  const InlineMediaCache::Answer answer = services_.remote->cachedImageOrLoad(url);
  if (const auto* picture = std::get_if<std::shared_ptr<const MediaPicture>>(&answer)) {
    body_ = Body::remoteImage;
    return imagePresentation(*picture, false);
  }
  if (std::holds_alternative<InlineMediaCache::Loading>(answer)) {
    body_ = Body::remoteLoading;
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("mediaLoading");
    spinner->set_hexpand(true);
    spinner->set_size_request(-1, static_cast<int>(loadingHeight));
    spinner->start();
    return spinner;
  }
  body_ = Body::remoteFailed;
  auto* failure = remotePictureFailure(environment);
  failure->set_hexpand(true);
  failure->set_halign(Gtk::Align::START);
  return failure;
}

Gtk::Widget* MediaItemView::imagePresentation(const std::shared_ptr<const MediaPicture>& picture,
                                              bool local) {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  picture_ = picture;
  const PictureSize size = picture ? picture->naturalSize() : PictureSize{};
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  Gtk::Widget* image = mediaPictureWidget(picture);
  overlay->set_child(*image);
  if (local) {
    caption_ = Gtk::make_managed<MediaCaptionOverlayModifier>(
        mediaFileStem(reference_), MediaCaptionOverlayModifier::Edge::top, environment.fontSize());
    caption_->setCaptionVisible(isHovered_);
    overlay->add_overlay(*caption_);
  }
  flashOverlay_ = Gtk::make_managed<CopyFlashOverlay>(environment.drawn(environment.theme.copyFlash));
  flashOverlay_->setActive(flash_->isFlashing());
  overlay->add_overlay(*flashOverlay_);
  auto* frame = Gtk::make_managed<FittedMediaFrame>(
      *overlay, FittedMediaFrame::Shape{.aspect = mediaAspectRatio(size),
                                        .maxWidth = mediaMaxWidth(size, environment.mediaMaxHeight),
                                        .maxHeight = environment.mediaMaxHeight});
  frame->set_name("mediaFrame");
  frame_ = frame;
  g_object_set(frame->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
  // The label names the reference as written, quotation marks included.
  accessibleLabel_ =
      kf::toUtf8(kf::trf("Image: %@", "Accessibility label of a media item's picture; %@ is its "
                                      "reference",
                         kf::toUtf16(rawReference_)));
  setMediaAccessibleLabel(*frame, accessibleLabel_);
  // A local picture's padding takes clicks too: the whole padded box is the target.
  auto* target = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  target->append(*frame);
  std::function<void(bool)> hover;
  if (local) hover = [this](bool inside) { setHovered(inside); };
  attachMediaPointer(*target, [this](bool command) { tap(command); }, std::move(hover), false);
  return target;
}

void MediaItemView::setHovered(bool hovered) {
  if (body_ != Body::localImage) return;
  isHovered_ = hovered;
  if (caption_) caption_->setCaptionVisible(hovered);
}

void MediaItemView::tap(bool command) {
  tapMediaPicture({.body = body_,
                   .node = node_.get(),
                   .settings = &settings_,
                   .picture = picture_,
                   .reference = reference_,
                   .remoteURL = remoteURL_,
                   .vault = environment_->row.vaultURL},
                  command, [this] { flash_->start(); });
}

}  // namespace kestrow::media::views::ui
