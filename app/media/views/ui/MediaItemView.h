#pragma once

#include <memory>
#include <string>

#include "app/media/views/ui/MediaBodyView.h"

namespace kestrow::media::views::ui {

class MediaCaptionOverlayModifier;

// One media item of a note, in its flow; one row in compact previews. A picture is drawn at its
// own size at most, no taller than the media height, and a local picture shows its file name
// along the top while the pointer is over it. Main thread.
class MediaItemView : public MediaBodyView {
 public:
  MediaItemView(document::ConstItemPtr node,
                std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                const rendered::RenderSettings& settings, Services services = {});

  void setHovered(bool hovered);

  // The frame the picture is drawn in, when one is shown.
  [[nodiscard]] Gtk::Widget* pictureFrame() const { return frame_; }

 private:
  Gtk::Widget* replacementBody() override;
  Gtk::Widget* pictureBody(const std::shared_ptr<const MediaPicture>& picture,
                           bool local) override;
  Gtk::Widget* remoteStateBody(Gtk::Widget* state) override;
  Gtk::Widget* missingBody() override;
  void place(Gtk::Widget& shown) override;
  void forgetBody() override;

  // The reference as written, quotation marks included.
  std::string rawReference_;
  MediaCaptionOverlayModifier* caption_ = nullptr;
  Gtk::Widget* frame_ = nullptr;
};

}  // namespace kestrow::media::views::ui
