#pragma once

#include <functional>

#include <gtkmm/button.h>
#include <gtkmm/widget.h>

#include "app/themes/Theme.h"

namespace kestrow::themes {
class SystemColors;
}

namespace kestrow::themes::ui {

// The tile of one theme in the picker's grids: a 50-point preview of the editor (a heading
// bar, three item-colour dots and two text lines on the editor background) over a strip with
// the theme's name, in a rounded rectangle with a 2-point border that is the accent colour
// when selected and clear otherwise (it keeps its space, so marking a tile moves nothing).
// A frameless button: clicking it runs `onSelect`. The preview draws the theme's named colours
// in the theme's own appearance, the border in the current accent. Main thread; borrows
// `systemColors`.
class ThemeSwatchView final : public Gtk::Button {
 public:
  static constexpr int tileHeight = 70;
  static constexpr int shadowOffset = 1;

  ThemeSwatchView(Theme theme, bool isSelected, std::function<void()> onSelect,
                  const SystemColors& systemColors);

  [[nodiscard]] const Theme& theme() const { return theme_; }
  [[nodiscard]] bool isSelected() const { return isSelected_; }

 private:
  // Draws the whole tile; the button around it only takes clicks, focus and the cursor.
  class Face final : public Gtk::Widget {
   public:
    explicit Face(const ThemeSwatchView& tile) : tile_(tile) {}

   protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

   private:
    const ThemeSwatchView& tile_;
  };

  Theme theme_ = Theme::fallback();
  bool isSelected_;
  std::function<void()> onSelect_;
  const SystemColors& systemColors_;
  Face face_;
};

}  // namespace kestrow::themes::ui
