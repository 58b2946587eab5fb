/*
 * Resolves the media references of a table and answers questions about them for layout and
 * caching. makeTableCellMediaSnapshot strips the quotes from each content, sorts it into image,
 * video, remote image or icon, and collects the cache identities into one signature. The other
 * functions test whether a table can hold media at all, whether a cell is nothing but one embed,
 * and how large that embed's picture is. Lookups work only with keys stripped the same way as when
 * the snapshot was made.
 */
#include "app/rendered/tables/TableCellMediaSnapshot.h"

#include <cmath>

#include <glib.h>
#include <sys/stat.h>

#include "app/media/MediaFiles.h"
#include "app/media/MediaLabels.h"
#include "app/media/ThumbnailCache.h"
#include "core/document/ItemNode.h"
#include "core/markup/ItemType.h"
#include "platform/base/Hasher.h"
#include "platform/base/Overloaded.h"
#include "platform/base/Whitespace.h"

namespace kestrow::rendered::tables {

namespace {

using Snapshot = TableCellMediaSnapshot;

bool startsWithWebScheme(std::string_view key) {
  return key.starts_with("http://") || key.starts_with("https://");
}

// The path of a web address that parses (no query or fragment); none otherwise.
std::optional<std::string> parsedWebPath(const std::string& key) {
  GUri* uri = g_uri_parse(key.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return path;
}

std::string fileURLOfPath(const std::string& path) {
  // GLib refuses a path that is not absolute; the plain prefix then still yields a string, so a
  // local reference never lacks a URL.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return "file://" + path;
  std::string result(uri);
  g_free(uri);
  return result;
}

std::optional<std::string> pathOfFileURL(const std::string& url) {
  // Null for anything but a file URL, which is how cacheIdentity tells a web icon from a local
  // one.
  gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
  if (path == nullptr) return std::nullopt;
  std::string result(path);
  g_free(path);
  return result;
}

Snapshot::Reference resolvedReference(const std::string& key,
                                      const std::optional<std::filesystem::path>& vault) {
  if (startsWithWebScheme(key)) {
    if (const auto path = parsedWebPath(key)) {
      const std::string extension = media::lowercasedExtension(std::filesystem::path(*path));
      Snapshot::Kind kind = Snapshot::Icon{};
      if (media::imageMediaExtensions().contains(extension)) kind = Snapshot::RemoteImage{key};
      return {.content = key, .resolvedURL = key, .kind = std::move(kind)};
    }
  }
  media::MediaFileIdentity identity =
      media::MediaFileIdentity::of(media::resolveMediaPath(key, vault));
  // Must come before the branches below, which move `identity` away.
  std::string url = fileURLOfPath(identity.resolvedPath);
  Snapshot::Kind kind = Snapshot::Icon{};
  // Video is tested first, so a reference that both tests accept is a video. One that neither
  // accepts stays an icon, and its identity is dropped.
  if (media::isVideoMediaReference(key)) {
    kind = Snapshot::Video{std::move(identity)};
  } else if (media::isImageMediaReference(key)) {
    const bool poster = media::lowercasedExtension(std::filesystem::path(key)) == "gif";
    kind = Snapshot::Image{.identity = std::move(identity), .poster = poster};
  }
  return {.content = key, .resolvedURL = std::move(url), .kind = std::move(kind)};
}

bool isRegularFile(const std::string& path) {
  // stat follows symbolic links, so a link to a regular picture passes; a missing file or a failed
  // call counts as not regular.
  struct stat attributes {};
  return ::stat(path.c_str(), &attributes) == 0 && S_ISREG(attributes.st_mode);
}

}  // namespace

uint64_t TableMediaCacheIdentity::hashValue() const {
  kf::Hasher hasher;
  std::visit(kf::Overloaded{
                 [&](const Local& local) {
                   // The leading 0 or 1 marks the alternative, so a local and a remote identity
                   // feed the hasher different input from the start.
                   hasher.combineUInt(0);
                   hasher.combineUInt(media::MediaFileIdentityHash{}(local.identity));
                 },
                 [&](const Remote& remote) {
                   hasher.combineUInt(1);
                   hasher.combineBytes(remote.url);
                   hasher.combineUInt(remote.url.size());
                 },
             },
             value);
  return hasher.finish();
}

uint64_t TableMediaCacheSignature::hashValue() const {
  kf::Hasher hasher;
  // The count goes in before the identities, so lists of different length differ from the first
  // value.
  hasher.combineUInt(fixedBoxes.size());
  for (const TableMediaCacheIdentity& identity : fixedBoxes)
    hasher.combineUInt(identity.hashValue());
  return hasher.finish();
}

TableMediaCacheIdentity Snapshot::Reference::cacheIdentity() const {
  using Identity = TableMediaCacheIdentity;
  return std::visit(
      kf::Overloaded{
          [](const Image& image) { return Identity{Identity::Local{image.identity}}; },
          [](const Video& video) { return Identity{Identity::Local{video.identity}}; },
          [](const RemoteImage& remote) { return Identity{Identity::Remote{remote.url}}; },
          [this](const Icon&) {
            if (resolvedURL) {
              // A local icon carries no identity of its own, so one is made from the path in its
              // file URL; that way a change to the file still reaches the signature. A web icon
              // has no such path and is keyed by its address.
              if (const auto path = pathOfFileURL(*resolvedURL)) {
                return Identity{Identity::Local{media::MediaFileIdentity::of(*path)}};
              }
              return Identity{Identity::Remote{*resolvedURL}};
            }
            return Identity{Identity::Local{media::MediaFileIdentity::of(content)}};
          },
      },
      kind);
}

const std::shared_ptr<const TableCellMediaSnapshot>& TableCellMediaSnapshot::empty() {
  // One instance for the whole program; tables without media share it instead of allocating their
  // own.
  static const auto snapshot = std::make_shared<const TableCellMediaSnapshot>();
  return snapshot;
}

std::shared_ptr<const TableCellMediaSnapshot> makeTableCellMediaSnapshot(
    const std::vector<kf::Text>& mediaContents, const std::optional<std::filesystem::path>& vault) {
  if (mediaContents.empty()) return TableCellMediaSnapshot::empty();
  auto snapshot = std::make_shared<TableCellMediaSnapshot>();
  TableMediaCacheSignature signature;
  signature.fixedBoxes.reserve(mediaContents.size());
  for (const kf::Text& content : mediaContents) {
    std::string key = media::stripEnclosingQuotes(kf::toUtf8(content));
    // A repeat adds its identity to the signature again but is not resolved again: a.png, "a.png"
    // in quotes and b.png give three boxes and two references.
    if (const auto known = snapshot->references.find(key); known != snapshot->references.end()) {
      signature.fixedBoxes.push_back(known->second.cacheIdentity());
      continue;
    }
    Snapshot::Reference reference = resolvedReference(key, vault);
    signature.fixedBoxes.push_back(reference.cacheIdentity());
    // The key is moved only now, after the reference has taken its own copy of it.
    snapshot->references.emplace(std::move(key), std::move(reference));
  }
  snapshot->cacheSignature = std::move(signature);
  return snapshot;
}

bool tableMayContainMedia(const std::vector<ItemNodePtr>& nodes,
                          const std::vector<kf::Text>& columns,
                          const std::vector<markup::FindDirective>& findDirectives,
                          const markup::PrefixMapping& prefixMapping) {
  std::vector<kf::Text> markers{u"{@"};
  // With an empty prefix the marker would be a lone "{", which matches any brace, so it is left
  // out; so is a mapping equal to the default marker.
  if (kf::Text mapped = u"{" + prefixMapping.prefixForType(markup::ItemType::media);
      mapped.size() > 1 && mapped != markers.front()) {
    markers.push_back(std::move(mapped));
  }
  // A plain text search that may say yes to text that is no embed. That costs only a needless
  // snapshot, whereas a missed embed would go without its reference.
  const auto holdsMarker = [&](kf::TextView text) {
    for (const kf::Text& marker : markers) {
      if (text.find(marker) != kf::TextView::npos) return true;
    }
    return false;
  };
  for (const kf::Text& title : columns) {
    if (holdsMarker(title)) return true;
  }
  for (const ItemNodePtr& node : nodes) {
    if (node && holdsMarker(node->contentRawText())) return true;
  }
  // Replacement text counts as well, because a marker may appear only in what a find directive
  // puts in.
  for (const markup::FindDirective& directive : findDirectives) {
    if (directive.replacement && holdsMarker(*directive.replacement)) return true;
  }
  return false;
}

std::optional<kf::Text> mediaOnlyEmbedContent(kf::TextView text,
                                              std::span<const formatting::InlineSegment> segments) {
  const formatting::InlineEmbedSpan* only = nullptr;
  for (const formatting::InlineSegment& segment : segments) {
    const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
    // Other embeds are passed over here, but their source stays in the remainder checked below, so
    // a cell that holds one is still not media-only.
    if (embed == nullptr || embed->type != formatting::InlineEmbedType::media) continue;
    if (only != nullptr) return std::nullopt;
    only = embed;
  }
  if (only == nullptr) return std::nullopt;
  const kf::Range range = only->sourceRange;
  const auto length = static_cast<int64_t>(text.size());
  // The bound is written as a subtraction so that a huge location plus length cannot overflow.
  if (!range.isFound() || range.location < 0 || range.length < 0 ||
      range.location > length - range.length) {
    return std::nullopt;
  }
  // What lies outside the embed decides. In "  {@a.png} " with the range {2, 8} three spaces
  // remain and the content is returned; in "see {@a.png}" the word "see" remains and the result is
  // none.
  kf::Text rest(text.substr(0, static_cast<size_t>(range.location)));
  rest += text.substr(static_cast<size_t>(range.end()));
  if (!kf::trimmedWhitespaceAndNewlinesView(rest).empty()) return std::nullopt;
  return only->content.rawText;
}

std::optional<media::PictureSize> lookUpMediaOnlyDimensions(
    std::string_view content,
    const std::map<std::string, TableCellMediaSnapshot::Reference, std::less<>>& references) {
  const auto found = references.find(media::stripEnclosingQuotes(content));
  if (found == references.end()) return std::nullopt;
  // Still images and GIFs pass; videos, remote images and icons have no dimensions here.
  const auto* image = std::get_if<Snapshot::Image>(&found->second.kind);
  // Layout never opens a FIFO, socket or device named like a picture.
  if (image == nullptr || !isRegularFile(image->identity.resolvedPath)) return std::nullopt;
  const auto size = media::ThumbnailCache::shared().dimensionsMemo().dimensions(image->identity);
  // The callers scale by these numbers, so zero, negative, infinite and NaN sizes are turned into
  // none.
  if (!size || !std::isfinite(size->width) || !std::isfinite(size->height) || size->width <= 0 ||
      size->height <= 0) {
    return std::nullopt;
  }
  return size;
}

}  // namespace kestrow::rendered::tables
