#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/linkpreview/LinkPreviewCache.h"
#include "app/media/MediaPicture.h"
#include "app/vault/LinkPreviewData.h"
#include "platform/base/BoundedLRU.h"

// What a link preview card shows and does, apart from drawing it. Main thread.
namespace kestrow::linkpreview {

// The host of `url` as the address writes it (no case change, "www." kept); none when the text
// does not parse as an absolute URL or has no host.
[[nodiscard]] std::optional<std::string> urlHostAsWritten(std::string_view url);

// The one-line label of a card in a compact preview: the host lowercased without a leading
// "www.", or the whole address when it has no host.
[[nodiscard]] std::string compactHostLabel(std::string_view url);

// The first line of the placeholder card: the host as written, or the whole address.
[[nodiscard]] std::string placeholderHostText(std::string_view url);

// The video address a card may play in place: only for a video page whose `remoteVideoURL` is an
// "https" address on a public host that has not failed in this card.
[[nodiscard]] std::optional<std::string> inlinePlayableURL(const vault::LinkPreviewData& data,
                                                           const std::set<std::string>& failed);

// "Link: " and the title, the host and "video" that are there, joined with ", "; with none of
// them, "Link: " and the address.
[[nodiscard]] std::string cardAccessibilityLabel(const vault::LinkPreviewData& data,
                                                 std::string_view url);

// What the card shows for the cache's state of `url`.
struct LinkCardContent {
  enum class Face { placeholder, unavailable, ready };
  Face face = Face::placeholder;
  // The record of a ready card; points into the entries it came from.
  const vault::LinkPreviewData* data = nullptr;
};
[[nodiscard]] LinkCardContent linkCardContent(
    const std::map<std::string, LinkPreviewCacheEntry>& entries, const std::string& url);

// What a click on the card does: with Ctrl held copy the address; else start the page's video in
// place when it may play and is not playing; else open the address when its scheme may leave the
// application ("http", "https", "mailto", "tel"); else nothing.
struct LinkTap {
  enum class Kind { copy, play, open, nothing };
  Kind kind = Kind::nothing;
  std::string address;  // the copied or opened address, or the video to play
  bool operator==(const LinkTap&) const = default;
};
[[nodiscard]] LinkTap linkTapOutcome(std::string_view url, bool command,
                                     const vault::LinkPreviewData* data, bool isPlaying,
                                     const std::set<std::string>& failed);

// The pictures of the thumbnail folder, decoded through the installed media image decoder once
// per file name and modification time; a file that is gone, larger than the folder's file limit
// or undecodable gives none. Keeps the latest `capacity` files. Main thread.
class LinkPreviewImages {
 public:
  static constexpr int64_t capacity = 64;

  [[nodiscard]] static LinkPreviewImages& shared();

  [[nodiscard]] std::shared_ptr<const media::MediaPicture> image(
      const std::optional<std::filesystem::path>& folder, const std::optional<kf::Text>& name);
  [[nodiscard]] int64_t decodeCount() const { return decodes_; }

 private:
  struct Stored {
    std::filesystem::file_time_type modified;
    std::shared_ptr<const media::MediaPicture> picture;
  };
  kf::BoundedLRU<std::string, Stored> stored_{capacity};
  int64_t decodes_ = 0;
};

}  // namespace kestrow::linkpreview
