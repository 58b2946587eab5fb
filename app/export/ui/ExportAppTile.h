#pragma once

#include <optional>

#include <glibmm/refptr.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "app/export/settings/ExportDestinationFields.h"
#include "app/export/setup/ExportChooserCard.h"
#include "core/interchange/ExportPreset.h"

namespace Gtk {
class CssProvider;
}

namespace kestrow::exporting::ui {

// A preset's coloured square (corner radius a quarter of its side) with its letters or symbol
// centred on it, as destination cards, rows and setup screens show it. Without a preset it is
// grey and shows the share symbol. Decoration only: hidden from accessibility. Main thread.
class ExportAppTile : public Gtk::Overlay {
 public:
  ExportAppTile(std::optional<interchange::ExportPreset> preset, int size);

  void setPreset(std::optional<interchange::ExportPreset> preset);
  [[nodiscard]] std::optional<interchange::ExportPreset> preset() const { return preset_; }
  [[nodiscard]] int size() const { return size_; }
  [[nodiscard]] TileColor color() const;
  [[nodiscard]] TileGlyph glyph() const;
  [[nodiscard]] ExportAppTileLook look() const;

 private:
  void draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) const;

  std::optional<interchange::ExportPreset> preset_;
  int size_;
  Gtk::DrawingArea square_;
  Gtk::Label text_;
  Gtk::Image symbol_;
  Glib::RefPtr<Gtk::CssProvider> symbolCss_;
};

}  // namespace kestrow::exporting::ui
