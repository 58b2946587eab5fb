#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include "platform/base/Rgba.h"

// How the media views style their parts: labels through Pango attributes (never markup, so a
// reference is always shown as written), symbols through the symbol table.
namespace kestrow::media::views::ui {

struct MediaTextStyle {
  double size = 15;  // points
  kf::Rgba color;
  std::string family;  // empty: the system font
  bool semibold = false;
  bool medium = false;
  bool italic = false;
  double tracking = 0;
  // Where one line too long is cut.
  Pango::EllipsizeMode ellipsize = Pango::EllipsizeMode::END;
  bool underline = false;
  // Wraps at words instead of keeping to one line.
  bool wrap = false;
};

// A label of `text` verbatim, on one line unless the style wraps.
[[nodiscard]] Gtk::Label* mediaLabel(std::string_view text, const MediaTextStyle& style);
void styleMediaLabel(Gtk::Label& label, std::string_view text, const MediaTextStyle& style);

// The symbolic icon of a symbol name, `size` points, in `color`; named after the symbol.
[[nodiscard]] Gtk::Image* mediaSymbol(std::string_view symbolName, double size, kf::Rgba color);

// Fills a rounded rectangle (corner radius `radius`).
void fillMediaRounded(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const graphene_rect_t& bounds,
                      double radius, kf::Rgba color);

// The accessible name of a widget.
void setMediaAccessibleLabel(Gtk::Widget& widget, const std::string& label);

}  // namespace kestrow::media::views::ui
