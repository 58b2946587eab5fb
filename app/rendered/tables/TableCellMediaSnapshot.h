#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/media/MediaFileIdentity.h"
#include "app/media/MediaPicture.h"
#include "app/rendered/Chunks.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

// A table's media references resolved once per update: where each file is, what kind of media
// it is, and a signature of the files' identities that keys the table's render cache, so a
// media file that changes on disk changes the key. Main thread.
namespace kestrow::rendered::tables {

// The identity a cached table layout depends on for one media reference.
struct TableMediaCacheIdentity {
  struct Local {
    media::MediaFileIdentity identity;
    bool operator==(const Local&) const = default;
  };
  struct Remote {
    std::string url;
    bool operator==(const Remote&) const = default;
  };
  std::variant<Local, Remote> value;
  bool operator==(const TableMediaCacheIdentity&) const = default;
  [[nodiscard]] uint64_t hashValue() const;
};

// One identity per media content of the table, in order, repeats included.
struct TableMediaCacheSignature {
  std::vector<TableMediaCacheIdentity> fixedBoxes;
  bool operator==(const TableMediaCacheSignature&) const = default;
  [[nodiscard]] uint64_t hashValue() const;
};

struct TableCellMediaSnapshot {
  struct Image {
    media::MediaFileIdentity identity;
    // A GIF, shown by a still poster frame.
    bool poster = false;
    bool operator==(const Image&) const = default;
  };
  struct Video {
    media::MediaFileIdentity identity;
    bool operator==(const Video&) const = default;
  };
  struct RemoteImage {
    std::string url;
    bool operator==(const RemoteImage&) const = default;
  };
  // Neither image nor video: a placeholder icon.
  struct Icon {
    bool operator==(const Icon&) const = default;
  };
  using Kind = std::variant<Image, Video, RemoteImage, Icon>;

  struct Reference {
    // The content without the spaces and tabs around it and one pair of enclosing quotes.
    std::string content;
    // The remote address, or the file URL of the resolved local path.
    std::optional<std::string> resolvedURL;
    Kind kind;
    bool operator==(const Reference&) const = default;
    // The identity the render cache keys on; an icon's file is looked at again.
    [[nodiscard]] TableMediaCacheIdentity cacheIdentity() const;
  };

  // Absent only in the empty snapshot.
  std::optional<TableMediaCacheSignature> cacheSignature;
  std::map<std::string, Reference, std::less<>> references;
  bool operator==(const TableCellMediaSnapshot&) const = default;

  // The shared snapshot of a table without media: no signature, no references.
  [[nodiscard]] static const std::shared_ptr<const TableCellMediaSnapshot>& empty();
};

// Resolves each distinct reference once (remote by an exact "http://" or "https://" prefix that
// parses, else a local path through the media folders); an empty list gives `empty()`. Never
// fails: a missing file keeps an identity without date and size. Main thread.
[[nodiscard]] std::shared_ptr<const TableCellMediaSnapshot> makeTableCellMediaSnapshot(
    const std::vector<kf::Text>& mediaContents, const std::optional<std::filesystem::path>& vault);

// Whether the table may hold a media embed, so that it needs a snapshot at all: some column
// title, item text or find replacement holds "{@" or "{" and the user's own media prefix
// (embeds follow the mapping, so a remapped embed still counts). Reads no file.
[[nodiscard]] bool tableMayContainMedia(const std::vector<ItemNodePtr>& nodes,
                                        const std::vector<kf::Text>& columns,
                                        const std::vector<markup::FindDirective>& findDirectives,
                                        const markup::PrefixMapping& prefixMapping);

// The media content of a cell that is exactly one media embed (white space around it allowed);
// none for text cells, two embeds or a range outside the text.
[[nodiscard]] std::optional<kf::Text> mediaOnlyEmbedContent(
    kf::TextView text, std::span<const formatting::InlineSegment> segments);

// The display size in points of the local picture behind `content`, from the shared thumbnail
// cache's memo; none for anything but an image reference to a regular file of usable size (a
// FIFO or device is never opened).
[[nodiscard]] std::optional<media::PictureSize> lookUpMediaOnlyDimensions(
    std::string_view content,
    const std::map<std::string, TableCellMediaSnapshot::Reference, std::less<>>& references);

}  // namespace kestrow::rendered::tables
