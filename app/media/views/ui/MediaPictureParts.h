#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>

#include "app/media/InlineMediaCache.h"
#include "app/media/MediaPicture.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::rendered {
class RenderSettings;
}
namespace kestrow::rendered::ui {
struct ItemViewEnvironment;
}

// The parts a media item's picture is made of wherever it is shown: in a note's flow or as a
// gallery tile.
namespace kestrow::media::views::ui {

// What a media item shows.
enum class MediaBody {
  compactRow,
  localImage,
  remoteImage,
  remoteLoading,
  remoteFailed,
  remotePlaceholder,
  linkCard,
  linkDisabled,
  video,
  missing,
};

// What a web picture shows for the shared cache's answer.
[[nodiscard]] MediaBody remotePictureBody(const InlineMediaCache::Answer& answer);

// The drawn picture, scaled to whatever box it is given; an empty box for a picture that has
// nothing to draw. Named "mediaPicture".
[[nodiscard]] Gtk::Widget* mediaPictureWidget(const std::shared_ptr<const MediaPicture>& picture);

// "Failed to load image" beside its symbol, in the secondary colour. Named "mediaFailure".
[[nodiscard]] Gtk::Box* remotePictureFailure(const rendered::ui::ItemViewEnvironment& environment);

// The pointer over `target`: the hand cursor, a primary click calls `tap` (true with Ctrl held;
// with `firstPressOnly` the second press of a double click does nothing), and when `hover` is
// set, entering and leaving call it with true and false.
void attachMediaPointer(Gtk::Widget& target, std::function<void(bool command)> tap,
                        std::function<void(bool inside)> hover, bool firstPressOnly);

// What a click on a picture does: a local picture opens, or with Ctrl is copied; a web picture
// opens in the browser, or with Ctrl copies its text only, never the picture. `onCopied` starts
// the copy flash. Other bodies do nothing.
struct PictureTap {
  MediaBody body = MediaBody::missing;
  const document::ItemNode* node = nullptr;
  const rendered::RenderSettings* settings = nullptr;
  std::shared_ptr<const MediaPicture> picture;
  std::string reference;
  std::string remoteURL;
  std::optional<std::filesystem::path> vault;
};
void tapMediaPicture(const PictureTap& tap, bool command, const std::function<void()>& onCopied);

}  // namespace kestrow::media::views::ui
