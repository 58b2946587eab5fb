#include "app/rendered/section/ui/GdkCopyPasteboard.h"

#include <string>

#include <gdk/gdk.h>

namespace kestrow::rendered::ui {

void GdkCopyPasteboard::write(const kf::Text& text, CopyFormat) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  const std::string utf8 = kf::toUtf8(text);
  gdk_clipboard_set_text(gdk_display_get_clipboard(display), utf8.c_str());
}

}  // namespace kestrow::rendered::ui
