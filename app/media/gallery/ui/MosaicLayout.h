#pragma once

#include <cstddef>
#include <vector>

#include <gtkmm/box.h>

#include "app/media/gallery/MosaicLayoutEngine.h"

namespace kestrow::media::gallery::ui {

// The container of a gallery's tiles: asked for its height at a width, it lays the tiles' aspect
// ratios out as a mosaic and places child i at frame i, top-leading; children beyond the frames
// are not placed. The frames are kept per width, so repeated requests at one width and one
// list of ratios never reach the layout engine. Main thread.
class MosaicLayout : public Gtk::Box {
 public:
  struct Cache {
    double width = -1;  // -1: invalid
    std::vector<double> aspectRatios;
    std::vector<MosaicRect> frames;
    double totalHeight = 0;
  };

  explicit MosaicLayout(MosaicTuning tuning);

  // Takes a managed child; child i is drawn at the frame of ratio i.
  void append(Gtk::Widget& child);
  void setAspectRatios(std::vector<double> ratios);

  [[nodiscard]] const std::vector<double>& aspectRatios() const { return aspectRatios_; }
  [[nodiscard]] const MosaicTuning& tuning() const { return tuning_; }
  [[nodiscard]] const Cache& cache() const { return cache_; }
  // How often the engine has run, for checking that the cache answers.
  [[nodiscard]] std::size_t layoutRuns() const { return layoutRuns_; }
  // The height for a width, as the toolkit asks it (a width below 0 for none given).
  [[nodiscard]] double heightForWidth(double width) const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void refresh(double width) const;

  MosaicTuning tuning_;
  std::vector<double> aspectRatios_;
  std::vector<Gtk::Widget*> children_;
  mutable Cache cache_;
  mutable std::size_t layoutRuns_ = 0;
  std::size_t placed_ = 0;
};

}  // namespace kestrow::media::gallery::ui
