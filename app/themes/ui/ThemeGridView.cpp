/*
 * Measures and places theme tiles in a grid whose column count follows from the width. The height
 * request and the allocation both take their columns from ThemePickerModel::gridLayout, so the
 * same width gives the same rows in each. Tiles fill a row from the left before the next one
 * starts, in the order of the vector.
 */
#include "app/themes/ui/ThemeGridView.h"

#include <cmath>
#include <utility>

#include "app/themes/ThemePickerModel.h"

namespace kestrow::themes::ui {
namespace {

// The shadow falls below the tile, so each row reserves room for it; the tile's face requests the
// same height.
constexpr int rowHeight = ThemeSwatchView::tileHeight + ThemeSwatchView::shadowOffset;
constexpr int spacing = static_cast<int>(ThemePickerModel::tileSpacing);
// Four tiles in a row when the panel lets the grid choose.
constexpr int naturalColumns = 4;

}  // namespace

ThemeGridView::ThemeGridView(std::vector<std::unique_ptr<ThemeSwatchView>> tiles)
    : tiles_(std::move(tiles)) {
  for (auto& tile : tiles_) tile->set_parent(*this);
}

ThemeGridView::~ThemeGridView() {
  // Runs before tiles_ is destroyed, while both the grid and its tiles still exist, since GTK
  // wants children unparented before their parent is finalized.
  for (auto& tile : tiles_) tile->unparent();
}

Gtk::SizeRequestMode ThemeGridView::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

int ThemeGridView::heightForWidth(int width) const {
  // Without this an empty grid would come out at minus one spacing.
  if (tiles_.empty()) return 0;
  const auto layout = ThemePickerModel::gridLayout(width);
  // Rounds up, so a part-filled row counts: 9 tiles in 4 columns give (9 + 3) / 4 = 3 rows, with 2
  // gaps between them.
  const int rows =
      static_cast<int>((tiles_.size() + static_cast<size_t>(layout.columns) - 1) / layout.columns);
  return rows * rowHeight + (rows - 1) * spacing;
}

void ThemeGridView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                  int& natural, int& minimumBaseline, int& naturalBaseline) const {
  minimumBaseline = naturalBaseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    minimum = static_cast<int>(ThemePickerModel::minimumTileWidth);
    natural = naturalColumns * static_cast<int>(ThemePickerModel::maximumTileWidth) +
              (naturalColumns - 1) * spacing;
    return;
  }
  // GTK passes -1 when it has no width in mind; the height is then that of the natural width.
  const int width = forSize >= 0
                        ? forSize
                        : naturalColumns * static_cast<int>(ThemePickerModel::maximumTileWidth) +
                              (naturalColumns - 1) * spacing;
  minimum = natural = heightForWidth(width);
}

void ThemeGridView::size_allocate_vfunc(int width, int, int) {
  const auto layout = ThemePickerModel::gridLayout(width);
  // Rounded down so that the columns cannot add up to more than the width; the spare pixels stay
  // at the right.
  const int columnWidth = static_cast<int>(std::floor(layout.columnWidth));
  for (size_t index = 0; index < tiles_.size(); ++index) {
    // Tile 5 in a grid of 4 columns lands in column 1 of row 1, both counted from 0.
    const int column = static_cast<int>(index % static_cast<size_t>(layout.columns));
    const int row = static_cast<int>(index / static_cast<size_t>(layout.columns));
    const Gtk::Allocation cell(column * (columnWidth + spacing), row * (rowHeight + spacing),
                               columnWidth, rowHeight);
    tiles_[index]->size_allocate(cell, -1);
  }
}

}  // namespace kestrow::themes::ui
