#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include "app/media/linux/TexturePicture.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/rows/RowPayloads.h"
#include "platform/base/Text.h"

namespace kestrow::rendered::ui {

// A decoded picture the rows can draw: a GDK texture.
using platform::TexturePicture;

// The copies of the rendered pane go to the display's clipboard. Main thread.
class GdkPasteboard final : public Pasteboard {
 public:
  explicit GdkPasteboard(Glib::RefPtr<Gdk::Display> display) : display_(std::move(display)) {}
  void writePlainText(std::string text) override;
  void writeImageAndText(std::shared_ptr<const MediaPicture> image,
                         std::optional<std::string> text) override;

 private:
  Glib::RefPtr<Gdk::Display> display_;
};

// The icon name of a symbol of the symbol catalogue: its "-symbolic" icon of the desktop's
// icon theme, or one bundled with the program (made available to the default display's icon
// theme on first use); `fallback` for a name the table lacks. The one table of symbols for the
// whole program: rows, chips, the palette and settings all draw a symbol with the same icon.
[[nodiscard]] std::string symbolIconName(std::string_view symbolName,
                                         std::string_view fallback = "image-missing-symbolic");
// Every symbol name the table knows.
[[nodiscard]] std::vector<std::string_view> knownSymbolNames();

// Names a drawn text widget for assistive technology by the words it shows, so a screen reader
// reads the line it draws. `named` holds the name last given: the same words are not sent again
// (a row is shown afresh with each letter typed elsewhere). No words, no name. Main thread.
void nameByShownWords(Gtk::Widget& widget, const kf::Text& words, std::string& named);

}  // namespace kestrow::rendered::ui
