/*
 * Chooses the picture and the text that a media copy offers, then hands both to the pasteboard in
 * a single write. The image format settles whether picture data goes along, and the copy format
 * shapes the text. An inline copy without a picture, and a reference copy, fall back to the
 * resolved media URL when the formats yield no text. Each path ends in one helper that drops the
 * copy when no pasteboard is installed.
 */
#include "app/rendered/rows/MediaCopy.h"

#include <string>
#include <utility>

#include "app/media/MediaCopying.h"
#include "app/media/MediaFiles.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

namespace {

void writeToGeneralPasteboard(std::shared_ptr<const media::MediaPicture> image,
                              std::optional<std::string> text) {
  if (Pasteboard* pasteboard = generalPasteboard()) {
    pasteboard->writeImageAndText(std::move(image), std::move(text));
  }
}

std::string inlineMediaText(const InlineMediaInfo& info, CopyFormat format) {
  return media::imageCopyText(info.content, info.resolvedURL, format, info.vault);
}

}  // namespace

void InlineMediaInfo::copyToPasteboard(CopyFormat copyFormat, ImageCopyFormat imageFormat) const {
  const InlineMediaInfo& info = *this;
  // A URL already resolved in the payload wins over resolving the content against the vault. Both
  // branches below may fall back on it.
  const std::string urlString = info.resolvedURL
                                    ? *info.resolvedURL
                                    : media::resolvedMediaURLString(info.content, info.vault);
  const std::optional<CopyFormat> textFormat = imageCopyTextFormat(imageFormat, copyFormat);
  if (info.kind != InlineMediaInfo::Kind::image) {
    writeToGeneralPasteboard(nullptr, textFormat ? inlineMediaText(info, *textFormat) : urlString);
    return;
  }
  std::shared_ptr<const media::MediaPicture> picture;
  if (includesImageData(imageFormat)) {
    // The provider is asked first. When it is absent or returns null, the stored picture stands
    // in.
    if (info.imageProvider) picture = info.imageProvider();
    if (!picture) picture = info.storedImage;
  }
  std::optional<std::string> text;
  if (textFormat) {
    text = inlineMediaText(info, *textFormat);
  } else if (!picture) {
    // An image-only copy stays free of text while it has a picture; if none could be had, the URL
    // keeps the copy from being empty.
    text = urlString;
  }
  writeToGeneralPasteboard(std::move(picture), std::move(text));
}

void copyMediaImage(std::shared_ptr<const media::MediaPicture> image,
                    const document::ItemNode& node, const RenderSettings& settings,
                    const std::optional<std::filesystem::path>& vault,
                    const std::function<void()>& onCopied) {
  const ImageCopyFormat imageFormat = imageCopyFormatOrFirst(settings.imageCopyFormatRaw.get());
  const CopyFormat copyFormat = copyFormatOrFirst(settings.copyFormatRaw.get());
  // Only the picture is dropped here; the item's text is still written.
  if (!includesImageData(imageFormat)) image = nullptr;
  writeToGeneralPasteboard(std::move(image),
                           media::mediaCopyText(node, imageFormat, copyFormat, vault));
  if (onCopied) onCopied();
}

void copyMediaReferenceText(const document::ItemNode& node, const RenderSettings& settings,
                            const std::optional<std::filesystem::path>& vault,
                            const std::function<void()>& onCopied) {
  const ImageCopyFormat imageFormat = imageCopyFormatOrFirst(settings.imageCopyFormatRaw.get());
  const CopyFormat copyFormat = copyFormatOrFirst(settings.copyFormatRaw.get());
  std::optional<std::string> text = media::mediaCopyText(node, imageFormat, copyFormat, vault);
  // Without a picture to offer, an absent text would leave nothing to paste, so the URL resolved
  // from the item's raw content replaces it.
  if (!text) text = media::resolvedMediaURLString(kf::toUtf8(node.contentRawText()), vault);
  writeToGeneralPasteboard(nullptr, std::move(text));
  if (onCopied) onCopied();
}

}  // namespace kestrow::rendered
