#pragma once

#include <memory>
#include <string>

#include <gtkmm/box.h>

#include "app/linkpreview/ui/LinkPreviewCard.h"
#include "app/media/MediaPicture.h"
#include "app/media/views/ui/MediaPictureParts.h"
#include "core/document/SharedItem.h"

namespace Gtk {
class Overlay;
}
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

class CopyFlashOverlay;

// What a media item shows wherever it is shown (in a note's flow, as a gallery tile): its
// picture (a vault file or a web image, the web one through the shared cache and redrawn once
// its load ends), a link's preview card, a video, or the placeholder that says why
// nothing is shown. A click on a picture opens it, a Ctrl-click copies it and flashes it. The
// presentations lay the parts out in their own way. Main thread.
class MediaBodyView : public Gtk::Box {
 public:
  using Body = MediaBody;
  struct Services {
    // None: the application's inline media cache.
    std::shared_ptr<InlineMediaCache> remote;
    linkpreview::ui::LinkPreviewCard::Services link;
  };

  ~MediaBodyView() override;

  // What a click on the picture does, `command` standing for Ctrl held.
  void tap(bool command);

  [[nodiscard]] Body body() const { return body_; }
  [[nodiscard]] const std::string& mediaReference() const { return reference_; }
  // The picture shown, or null.
  [[nodiscard]] const std::shared_ptr<const MediaPicture>& picture() const { return picture_; }
  [[nodiscard]] bool isHovered() const { return isHovered_; }
  [[nodiscard]] bool isCopied() const;
  // The accessible name of the picture: "Image: " and the reference.
  [[nodiscard]] const std::string& accessibleLabel() const { return accessibleLabel_; }

 protected:
  // `reference` is what the item refers to, as the media kinds read it. The presentation calls
  // rebuild() once it is set up.
  MediaBodyView(document::ConstItemPtr node,
                std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                const rendered::RenderSettings& settings, Services services, std::string reference);

  // Shows what the item refers to now.
  void rebuild();

  // A body shown instead of the item's kind, or null.
  virtual Gtk::Widget* replacementBody() { return nullptr; }
  // A picture (`local` for a vault file), with pictureOverlay's parts.
  virtual Gtk::Widget* pictureBody(const std::shared_ptr<const MediaPicture>& picture,
                                   bool local) = 0;
  // The spinner of a web picture still loading, or the failure it ended in.
  virtual Gtk::Widget* remoteStateBody(Gtk::Widget* state) = 0;
  virtual Gtk::Widget* missingBody() = 0;
  // The shown body, before it is added.
  virtual void place(Gtk::Widget& shown) = 0;
  // Forgets the widgets of the body being replaced.
  virtual void forgetBody() {}

  // The picture drawn with `caption` (when given) and the copy flash over it; it remembers the
  // picture for a click.
  Gtk::Overlay* pictureOverlay(const std::shared_ptr<const MediaPicture>& picture,
                               Gtk::Widget* caption);
  // Names `frame` as an image of `reference`.
  void labelPicture(Gtk::Widget& frame, const std::string& reference);

  document::ConstItemPtr node_;
  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment_;
  const rendered::RenderSettings& settings_;
  Body body_ = Body::missing;
  bool isHovered_ = false;

 private:
  Gtk::Widget* remoteBody(const std::string& url);

  Services services_;
  std::string reference_;
  std::string remoteURL_;
  std::string accessibleLabel_;
  std::shared_ptr<const MediaPicture> picture_;
  std::unique_ptr<rendered::CopyFlashState> flash_;
  CopyFlashOverlay* flashOverlay_ = nullptr;
  Gtk::Widget* shown_ = nullptr;
  sigc::connection remoteChanged_;
};

}  // namespace kestrow::media::views::ui
