#pragma once

#include <memory>
#include <string>

#include "app/media/views/ui/MediaBodyView.h"

namespace kestrow::media::views::ui {
class MediaCaptionOverlayModifier;
}

namespace kestrow::media::gallery::ui {

// One item of a gallery, filling the frame the mosaic gives it: its picture (the file name with
// the extension along the bottom while hovered), stretched to the tile, or what a media item
// shows in its place, centred (never offering to import). Main thread.
class GalleryTileView : public views::ui::MediaBodyView {
 public:
  GalleryTileView(document::ConstItemPtr node,
                  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                  const rendered::RenderSettings& settings, Services services = {});

  void setHovered(bool hovered);

  [[nodiscard]] const std::string& caption() const { return caption_; }

 private:
  Gtk::Widget* pictureBody(const std::shared_ptr<const MediaPicture>& picture,
                           bool local) override;
  Gtk::Widget* remoteStateBody(Gtk::Widget* state) override;
  Gtk::Widget* missingBody() override;
  void place(Gtk::Widget& shown) override;
  void forgetBody() override;

  std::string caption_;
  views::ui::MediaCaptionOverlayModifier* captionOverlay_ = nullptr;
};

}  // namespace kestrow::media::gallery::ui
