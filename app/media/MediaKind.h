#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/media/MediaPicture.h"

// What a media reference is, decided in one place for every view that shows media, and how a
// media reference opens.
namespace kestrow::media {

struct MediaKind {
  struct RemoteImage {
    std::string url;
    bool operator==(const RemoteImage&) const = default;
  };
  struct RemoteLink {
    std::string url;
    bool operator==(const RemoteLink&) const = default;
  };
  struct LocalImage {
    std::shared_ptr<const MediaPicture> picture;
    bool operator==(const LocalImage&) const = default;
  };
  // The address, for the player; consumers that only switch on the kind ignore it.
  struct RemoteVideo {
    std::string url;
    bool operator==(const RemoteVideo&) const = default;
  };
  struct LocalVideo {
    bool operator==(const LocalVideo&) const = default;
  };
  struct Missing {
    bool operator==(const Missing&) const = default;
  };
  std::variant<RemoteImage, RemoteLink, LocalImage, RemoteVideo, LocalVideo, Missing> value;
  bool operator==(const MediaKind&) const = default;

  // An "http://" or "https://" reference (exact case, as written) that parses is a remote video,
  // image or link by its URL path's extension (a query or fragment never counts). Anything else
  // is local: a video by its extension (the file is not looked at), an image when the media
  // image cache gives its picture (which may read and decode the file), else missing. Main
  // thread.
  [[nodiscard]] static MediaKind classify(std::string_view reference,
                                          const std::optional<std::filesystem::path>& vault);

  // The first steps of `classify` alone, which read no file: a remote reference (any web
  // address that parses), a local video, or a local reference that is a picture when it decodes.
  enum class Rough { remote, localVideo, local };
  [[nodiscard]] static Rough roughKind(std::string_view reference);
};

// The largest height a media item is drawn at, and the height of the pane showing it (absent
// unless a containing view hands it down); in points.
struct MediaMaxHeightKey {
  static constexpr double defaultValue = 400;
};
struct MediaPaneHeightKey {
  static constexpr std::optional<double> defaultValue = std::nullopt;
};

// The opener a reference is handed to: the rendered pane's, which opens a file inside the
// vault and media folders in its application and shows anything else in the file manager.
using MediaURLOpener = std::function<void(const std::string& url)>;

// Opens what a reference names: a web address that parses goes to `open` as it is; anything
// else is resolved (a leading "~" expanded) and, when a file or folder is there, goes to `open`
// as a file URL; nothing happens when nothing is there. Main thread.
void openMediaReference(std::string_view reference,
                        const std::optional<std::filesystem::path>& vault,
                        const MediaURLOpener& open);

}  // namespace kestrow::media
