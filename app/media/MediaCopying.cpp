/*
 * Builds the clipboard text of a media reference: mediaCopyText settles the format and takes the
 * reference from a node, and imageCopyText writes the text.
 */
#include "app/media/MediaCopying.h"

#include "app/media/MediaFiles.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace kestrow::media {

std::string imageCopyText(std::string_view reference, const std::optional<std::string>& resolvedURL,
                          CopyFormat format, const std::optional<std::filesystem::path>& vault) {
  // A given URL is used as it is, even when empty; the vault matters only when there is none.
  const std::string url = resolvedURL ? *resolvedURL : resolvedMediaURLString(reference, vault);
  switch (format) {
    case CopyFormat::plainText:
      return url;
    case CopyFormat::kestrow:
      return "@ " + std::string(reference);
    case CopyFormat::markdown:
    case CopyFormat::richText:
    case CopyFormat::rtfd:
    case CopyFormat::html:
    case CopyFormat::appleNotes:
      // The remaining formats are listed without a default, so a compiler can warn when an
      // enumerator is added.
      break;
  }
  return "![" + std::string(reference) + "](" + url + ")";
}

std::optional<std::string> mediaCopyText(const document::ItemNode& node,
                                         ImageCopyFormat imageFormat, CopyFormat copyFormat,
                                         const std::optional<std::filesystem::path>& vault) {
  const std::optional<CopyFormat> format = rendered::imageCopyTextFormat(imageFormat, copyFormat);
  if (!format) return std::nullopt;
  // No resolved URL is passed, so the link follows from the vault.
  return imageCopyText(kf::toUtf8(node.contentRawText()), std::nullopt, *format, vault);
}

}  // namespace kestrow::media
