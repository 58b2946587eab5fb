#pragma once

#include <memory>
#include <vector>

#include <gtkmm/widget.h>

#include "app/themes/ui/ThemeSwatchView.h"

namespace kestrow::themes::ui {

// Lays tiles in as many columns of 90 to 120 points as the width allows, 8 points apart both
// ways, in rows that grow downwards (ThemePickerModel::gridLayout). Owns its tiles. Main
// thread.
class ThemeGridView final : public Gtk::Widget {
 public:
  explicit ThemeGridView(std::vector<std::unique_ptr<ThemeSwatchView>> tiles);
  ~ThemeGridView() override;
  ThemeGridView(const ThemeGridView&) = delete;
  ThemeGridView& operator=(const ThemeGridView&) = delete;

  [[nodiscard]] const std::vector<std::unique_ptr<ThemeSwatchView>>& tiles() const {
    return tiles_;
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  [[nodiscard]] int heightForWidth(int width) const;

  std::vector<std::unique_ptr<ThemeSwatchView>> tiles_;
};

}  // namespace kestrow::themes::ui
