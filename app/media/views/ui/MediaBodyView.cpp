/*
 * Sorts an item's reference into a kind and shows one child widget for it, while the presentation
 * supplies the layout through virtual hooks. rebuild() drops the old child, asks for a replacement
 * body, and otherwise classifies the reference and sets body_ before the picture hooks run, since
 * they may read it. A web picture still loading listens to the cache and rebuilds when its answer
 * changes. tap() hands the state left by the last rebuild to tapMediaPicture(), and a copy shows
 * through the flash state on the overlay.
 */
#include "app/media/views/ui/MediaBodyView.h"

#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include "app/media/InlineMediaCache.h"
#include "app/media/MediaKind.h"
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

// Does not build the body: inside this constructor the virtual hooks would not reach the
// presentation, and several are pure. `settings` is kept by reference, so it must outlive the
// view.
MediaBodyView::MediaBodyView(document::ConstItemPtr node,
                             std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                             const rendered::RenderSettings& settings, Services services,
                             std::string reference)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      node_(std::move(node)),
      environment_(std::move(environment)),
      settings_(settings),
      services_(std::move(services)),
      reference_(std::move(reference)) {
  if (!services_.remote) services_.remote = InlineMediaCache::shared();
  // The overlay pointer is tested because a flash can end after a rebuild has put up a body
  // without an overlay.
  flash_ = std::make_unique<rendered::CopyFlashState>([this] {
    if (flashOverlay_) flashOverlay_->setActive(flash_->isFlashing());
  });
}

// A sigc::connection does not disconnect by itself when destroyed, and the slot holds a bare
// `this` that the shared cache could still call after the view is gone.
MediaBodyView::~MediaBodyView() { remoteChanged_.disconnect(); }

bool MediaBodyView::isCopied() const { return flash_->isFlashing(); }

void MediaBodyView::rebuild() {
  remoteChanged_.disconnect();
  // Removing the managed child can destroy it and the widgets in it, so the pointers into it are
  // cleared before anything new is built.
  if (shown_ != nullptr) remove(*shown_);
  shown_ = nullptr;
  flashOverlay_ = nullptr;
  picture_ = nullptr;
  forgetBody();
  if (Gtk::Widget* replacement = replacementBody()) {
    body_ = Body::compactRow;
    shown_ = replacement;
    append(*shown_);
    return;
  }
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  const MediaKind kind = MediaKind::classify(reference_, environment.row.vaultURL);
  remoteURL_.clear();
  if (const auto* remote = std::get_if<MediaKind::RemoteImage>(&kind.value)) {
    remoteURL_ = remote->url;
    if (environment.allowRemoteMedia) {
      shown_ = remoteBody(remote->url);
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
    shown_ = pictureBody(local->picture, true);
  } else if (std::holds_alternative<MediaKind::Missing>(kind.value)) {
    body_ = Body::missing;
    shown_ = missingBody();
  } else {
    // Whatever kind the tests above did not take is shown as a video.
    body_ = Body::video;
    shown_ = Gtk::make_managed<VideoItemView>(reference_, node_, environment_);
  }
  place(*shown_);
  append(*shown_);
}

Gtk::Widget* MediaBodyView::remoteBody(const std::string& url) {
  const InlineMediaCache::Answer answer = services_.remote->cachedImageOrLoad(url);
  if (const auto* picture = std::get_if<std::shared_ptr<const MediaPicture>>(&answer)) {
    body_ = Body::remoteImage;
    return pictureBody(*picture, false);
  }
  if (std::holds_alternative<InlineMediaCache::Loading>(answer)) {
    // Only a picture still loading listens for the cache's changes: a shown picture or a
    // failure is final, and asking again for a shown picture the cache has let go of would
    // load it again.
    remoteChanged_ = services_.remote->changed().connect([this, url] {
      // The signal carries no URL, so this can also run for other pictures. While this one is
      // still loading, the mapped body equals body_ and nothing happens; once it has a picture or
      // a failure, rebuild() disconnects this slot and asks the cache again.
      if (remotePictureBody(services_.remote->cachedImageOrLoad(url)) != body_) rebuild();
    });
    body_ = Body::remoteLoading;
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("mediaLoading");
    spinner->start();
    return remoteStateBody(spinner);
  }
  body_ = Body::remoteFailed;
  return remoteStateBody(remotePictureFailure(*environment_));
}

// Stacks from the bottom up: picture, caption, then flash, so that the flash tints the caption
// too.
Gtk::Overlay* MediaBodyView::pictureOverlay(const std::shared_ptr<const MediaPicture>& picture,
                                            Gtk::Widget* caption) {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  picture_ = picture;
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->set_child(*mediaPictureWidget(picture));
  if (caption) overlay->add_overlay(*caption);
  flashOverlay_ =
      Gtk::make_managed<CopyFlashOverlay>(environment.drawn(environment.theme.copyFlash));
  // A rebuild during a flash makes a new overlay, which has to take up the running state.
  flashOverlay_->setActive(flash_->isFlashing());
  overlay->add_overlay(*flashOverlay_);
  return overlay;
}

void MediaBodyView::labelPicture(Gtk::Widget& frame, const std::string& reference) {
  // GTK does not let an accessible role change once it is in use, so the frame has to be newly
  // made and not yet shown.
  g_object_set(frame.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
  accessibleLabel_ = kf::toUtf8(
      kf::trf("Image: %@", "Accessibility label of a media item's picture; %@ is its reference",
              kf::toUtf16(reference)));
  setMediaAccessibleLabel(frame, accessibleLabel_);
}

void MediaBodyView::tap(bool command) {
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
