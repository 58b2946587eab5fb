/*
 * Decides what a video item plays, shows and copies, and returns plain values. videoBody settles
 * the remote placeholder and an earlier failure first and asks videoPlayTarget in the remaining
 * cases, so those two outcomes need no file lookup. videoCopyText is separate from both and starts
 * from the node instead of a resolved target.
 */
#include "app/media/views/VideoItemModel.h"

#include <system_error>

#include <glib.h>

#include "app/media/MediaCopying.h"
#include "app/media/MediaFiles.h"
#include "app/media/MediaLabels.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace kestrow::media::views {

namespace {

bool isWebReference(std::string_view content) {
  return content.starts_with("http://") || content.starts_with("https://");
}

bool parsesAsURL(std::string_view content) {
  // g_uri_parse needs a terminating null, which a string_view does not promise, hence the copy.
  const std::string text(content);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  g_uri_unref(uri);
  return true;
}

}  // namespace

std::optional<VideoPlayTarget> videoPlayTarget(std::string_view content,
                                               const std::optional<std::filesystem::path>& vault) {
  if (isWebReference(content)) {
    // A web reference that does not parse ends here and is not tried as a file name.
    if (!parsesAsURL(content)) return std::nullopt;
    return VideoPlayTarget{.kind = VideoPlayTarget::Kind::remote, .url = std::string(content)};
  }
  std::string path = resolveMediaPath(content, vault);
  if (path.starts_with("~")) {
    // Filesystem calls do not expand "~", so the path must be expanded before the file check
    // below.
    const auto expanded = localPathFromMediaReference(path);
    if (!expanded) return std::nullopt;
    path = *expanded;
  }
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return VideoPlayTarget{.kind = VideoPlayTarget::Kind::localFile, .file = path};
}

VideoBody videoBody(std::string_view content, const std::optional<std::filesystem::path>& vault,
                    bool allowRemoteMedia, bool didFail) {
  // Tested before didFail, so a video that failed while remote media were on goes back to the
  // placeholder once they are turned off.
  if (isWebReference(content) && !allowRemoteMedia)
    return {.kind = VideoBody::Kind::remotePlaceholder};
  // An empty VideoBody has the kind failure, by its default.
  if (didFail) return {};
  auto target = videoPlayTarget(content, vault);
  if (!target) return {};
  return {.kind = VideoBody::Kind::player, .target = std::move(target)};
}

std::string videoCopyText(const document::ItemNode& node, std::string_view copyFormatRaw,
                          std::string_view imageCopyFormatRaw,
                          const std::optional<std::filesystem::path>& vault) {
  const CopyFormat copyFormat = rendered::copyFormatOrFirst(copyFormatRaw);
  const ImageCopyFormat imageFormat = rendered::imageCopyFormatOrFirst(imageCopyFormatRaw);
  if (auto text = mediaCopyText(node, imageFormat, copyFormat, vault)) return std::move(*text);
  // Used when mediaCopyText has no text to give; quotes around the raw reference are removed
  // before it is resolved.
  return resolvedMediaURLString(stripEnclosingQuotes(kf::toUtf8(node.contentRawText())), vault);
}

}  // namespace kestrow::media::views
