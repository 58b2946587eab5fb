#pragma once

#include <optional>
#include <string>
#include <string_view>

// How a media reference is named where the media itself is not shown: pure functions of the
// reference and the extension sets, safe on any thread. References are UTF-8.
namespace kestrow::media {

// The text without the spaces and tabs around it and without one pair of enclosing quotes
// ('…' or "…"); what is inside the quotes is not trimmed again. A quote at one end only, or
// two different quotes, stays.
[[nodiscard]] std::string stripEnclosingQuotes(std::string_view text);

// The reference's last path component ("photo.png" of "trips/photo.png"); a trailing "/" is
// not a component. Empty for an empty reference or one made of "/" only.
[[nodiscard]] std::string lastPathComponent(std::string_view reference);

// The last path component cut at its last "." ("photo" of "trips/photo.png"); nothing when that
// leaves no text (".mp4", "").
[[nodiscard]] std::optional<std::string> mediaFileStem(std::string_view reference);

// The caption of a reference with no better name: its file stem; else "link" for a web address,
// "video" or "audio" by extension, and "image" otherwise.
[[nodiscard]] std::string mediaFallbackLabel(std::string_view reference);

// The symbol drawn in place of the media: by the extension of a web address's path ("film",
// "music.note", "photo", else "link"), else by the reference's own extension ("film",
// "music.note", "photo", else "photo.badge.exclamationmark").
[[nodiscard]] std::string mediaPlaceholderSymbolName(std::string_view reference);

}  // namespace kestrow::media
