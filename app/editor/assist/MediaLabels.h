#pragma once

#include <string>
#include <string_view>

// How a media reference is named where the media itself is not shown.
namespace kestrow::editor::assist {

// The reference's last path component ("photo.png" of "trips/photo.png"); a trailing "/" is
// not a component. Empty for an empty reference or one made of "/" only.
[[nodiscard]] std::string lastPathComponent(std::string_view reference);

// The caption of a reference with no better name: its last path component without the extension;
// else "link" for a web address, "video" or "audio" by extension, and "image" otherwise.
[[nodiscard]] std::string mediaFallbackLabel(std::string_view reference);

// The symbol drawn in place of the media: by the extension of a web address's path ("film",
// "music.note", "photo", else "link"), else by the reference's own extension ("film",
// "music.note", "photo", else "photo.badge.exclamationmark").
[[nodiscard]] std::string mediaPlaceholderSymbolName(std::string_view reference);

}  // namespace kestrow::editor::assist
