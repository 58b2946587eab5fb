#include "app/rendered/rows/ui/RowWidgetsSupport.h"

#include <array>
#include <utility>

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>

#include "app/media/linux/PictureClipboard.h"

namespace kestrow::rendered::ui {

void GdkPasteboard::writePlainText(std::string text) {
  if (display_) display_->get_clipboard()->set_text(text);
}

void GdkPasteboard::writeImageAndText(std::shared_ptr<const MediaPicture> image,
                                      std::optional<std::string> text) {
  if (display_) platform::writePictureAndText(display_->get_clipboard()->gobj(), image.get(), text);
}

std::string symbolIconName(std::string_view symbolName) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 29> icons{{
      {"alarm", "alarm-symbolic"},
      {"arrow.counterclockwise", "view-refresh-symbolic"},
      {"arrow.down.to.line", "go-bottom-symbolic"},
      {"arrow.up.to.line", "go-top-symbolic"},
      {"doc.on.doc", "edit-copy-symbolic"},
      {"externaldrive", "drive-harddisk-symbolic"},
      {"eye", "view-reveal-symbolic"},
      {"eye.slash", "view-conceal-symbolic"},
      {"film", "video-x-generic-symbolic"},
      {"film.fill", "video-x-generic-symbolic"},
      {"gearshape", "emblem-system-symbolic"},
      {"globe.badge.chevron.backward", "network-offline-symbolic"},
      {"hourglass", "hourglass-symbolic"},
      {"keyboard", "input-keyboard-symbolic"},
      {"line.3.horizontal", "list-drag-handle-symbolic"},
      {"link", "insert-link-symbolic"},
      {"music.note", "audio-x-generic-symbolic"},
      {"number.square", "view-list-ordered-symbolic"},
      {"paintbrush", "color-select-symbolic"},
      {"photo", "image-x-generic-symbolic"},
      {"photo.badge.exclamationmark", "image-missing-symbolic"},
      {"rectangle.compress.vertical", "view-restore-symbolic"},
      {"rectangle.expand.vertical", "view-fullscreen-symbolic"},
      {"repeat", "media-playlist-repeat-symbolic"},
      {"sidebar.left", "sidebar-show-symbolic"},
      {"square.and.arrow.up", "send-to-symbolic"},
      {"text.quote", "format-text-italic-symbolic"},
      {"textformat.size", "font-select-symbolic"},
      {"timer", "alarm-symbolic"},
  }};
  for (const auto& [name, icon] : icons) {
    if (name == symbolName) return std::string(icon);
  }
  return "image-missing-symbolic";
}

}  // namespace kestrow::rendered::ui
