#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "app/media/gallery/ui/GalleryTileView.h"
#include "platform/base/Rgba.h"

namespace kestrow::media::gallery::ui {

class MosaicLayout;

// A gallery of media items: a tinted, bordered card holding, when the gallery is named, its
// name in capitals after a stack-of-photos symbol above a thin rule, then the items' tiles as
// a mosaic. The tiles' ratios are worked out anew whenever the inline media cache changes, so
// a web picture takes its own ratio once it has loaded. Main thread.
class MediaGalleryView : public Gtk::Box {
 public:
  MediaGalleryView(std::vector<document::ConstItemPtr> nodes, std::optional<std::string> name,
                   std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                   const rendered::RenderSettings& settings,
                   GalleryTileView::Services services = {});
  ~MediaGalleryView() override;

  [[nodiscard]] MosaicLayout& mosaic() const { return *mosaic_; }
  [[nodiscard]] const std::vector<GalleryTileView*>& tiles() const { return tiles_; }
  // The title as shown, when the gallery is named.
  [[nodiscard]] std::optional<std::string> title() const { return title_; }
  [[nodiscard]] std::vector<double> aspectRatios() const;

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void updateRatios();

  std::vector<document::ConstItemPtr> nodes_;
  std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment_;
  GalleryTileView::Services services_;
  std::optional<std::string> title_;
  kf::Rgba media_;
  MosaicLayout* mosaic_ = nullptr;
  std::vector<GalleryTileView*> tiles_;
  sigc::connection remoteChanged_;
};

}  // namespace kestrow::media::gallery::ui
