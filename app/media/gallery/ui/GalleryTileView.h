#pragma once

#include <memory>
#include <string>

#include <gtkmm/box.h>

#include "app/linkpreview/ui/LinkPreviewCard.h"
#include "app/media/MediaPicture.h"
#include "app/media/views/ui/MediaPictureParts.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::rendered {
class RenderSettings;
class CopyFlashState;
}  // namespace kestrow::rendered
namespace kestrow::rendered::ui {
struct ItemViewEnvironment;
}
namespace kestrow::media {
class InlineMediaCache;
}
namespace kestrow::media::views::ui {
class MediaCaptionOverlayModifier;
class CopyFlashOverlay;
}  // namespace kestrow::media::views::ui

namespace kestrow::media::gallery::ui {

// One item of a gallery, filling the frame the mosaic gives it: a picture (its file name with
// the extension along the bottom while hovered), a link's card, a video, or the placeholder
// that says why nothing is shown (never offering to import). A click opens a picture, a
// Ctrl-click copies it and flashes the tile. Main thread.
class GalleryTileView : public Gtk::Box {
 public:
  using Body = views::ui::MediaBody;
  struct Services {
    // None: the application's inline media cache.
    std::shared_ptr<InlineMediaCache> remote;
    linkpreview::ui::LinkPreviewCard::Services link;
  };

  GalleryTileView(std::shared_ptr<const document::ItemNode> node,
                  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                  const rendered::RenderSettings& settings, Services services = {});
  ~GalleryTileView() override;

  // What a click does, `command` standing for Ctrl held.
  void tap(bool command);
  void setHovered(bool hovered);

  [[nodiscard]] Body body() const { return body_; }
  [[nodiscard]] const std::string& mediaReference() const { return reference_; }
  [[nodiscard]] bool isHovered() const { return isHovered_; }
  [[nodiscard]] bool isCopied() const;
  [[nodiscard]] const std::string& caption() const { return caption_; }
  [[nodiscard]] const std::string& accessibleLabel() const { return accessibleLabel_; }

 private:
  void rebuild();
  Gtk::Widget* imageTile(const std::shared_ptr<const MediaPicture>& picture);
  Gtk::Widget* remoteTile(const std::string& url);

  std::shared_ptr<const document::ItemNode> node_;
  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment_;
  const rendered::RenderSettings& settings_;
  Services services_;
  std::string reference_;
  std::string remoteURL_;
  std::string caption_;
  std::string accessibleLabel_;
  Body body_ = Body::missing;
  std::shared_ptr<const MediaPicture> picture_;
  bool isHovered_ = false;
  std::unique_ptr<rendered::CopyFlashState> flash_;
  views::ui::CopyFlashOverlay* flashOverlay_ = nullptr;
  views::ui::MediaCaptionOverlayModifier* captionOverlay_ = nullptr;
  Gtk::Widget* shown_ = nullptr;
  sigc::connection remoteChanged_;
};

}  // namespace kestrow::media::gallery::ui
