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

// One media item of a note: its picture (a vault file or a web image), a link's preview card, a
// video, or the placeholder that says why nothing is shown; one row in compact previews. A
// picture is drawn at its own size at most, no taller than the media height; a click opens it,
// a Ctrl-click copies it, and a local picture shows its file name along the top while the
// pointer is over it. Main thread.
class MediaItemView : public Gtk::Box {
 public:
  using Body = MediaBody;
  struct Services {
    // None: the application's inline media cache.
    std::shared_ptr<InlineMediaCache> remote;
    linkpreview::ui::LinkPreviewCard::Services link;
  };

  MediaItemView(std::shared_ptr<const document::ItemNode> node,
                std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                const rendered::RenderSettings& settings);
  MediaItemView(std::shared_ptr<const document::ItemNode> node,
                std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                const rendered::RenderSettings& settings, Services services);
  ~MediaItemView() override;

  // What a click on the picture does, `command` standing for Ctrl held.
  void tap(bool command);
  void setHovered(bool hovered);

  [[nodiscard]] Body body() const { return body_; }
  [[nodiscard]] const std::string& mediaReference() const { return reference_; }
  [[nodiscard]] bool isHovered() const { return isHovered_; }
  [[nodiscard]] bool isCopied() const;
  // The accessible name of the picture: "Image: " and the reference as written.
  [[nodiscard]] const std::string& accessibleLabel() const { return accessibleLabel_; }
  // The frame the picture is drawn in, when one is shown.
  [[nodiscard]] Gtk::Widget* pictureFrame() const { return frame_; }

 private:
  void rebuild();
  Gtk::Widget* imagePresentation(const std::shared_ptr<const MediaPicture>& picture, bool local);
  Gtk::Widget* remoteImage(const std::string& url);

  std::shared_ptr<const document::ItemNode> node_;
  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment_;
  const rendered::RenderSettings& settings_;
  Services services_;
  std::string rawReference_;
  std::string reference_;
  std::string remoteURL_;
  std::string accessibleLabel_;
  Body body_ = Body::missing;
  std::shared_ptr<const MediaPicture> picture_;
  bool isHovered_ = false;
  std::unique_ptr<rendered::CopyFlashState> flash_;
  CopyFlashOverlay* flashOverlay_ = nullptr;
  MediaCaptionOverlayModifier* caption_ = nullptr;
  Gtk::Widget* frame_ = nullptr;
  Gtk::Widget* shown_ = nullptr;
  sigc::connection remoteChanged_;
};

}  // namespace kestrow::media::views::ui
