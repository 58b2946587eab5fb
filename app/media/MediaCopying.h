#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/rendered/settings/CopyFormat.h"

namespace kestrow::document {
class ItemNode;
}

// The texts a copied media reference puts on the clipboard. References resolve with the vault
// of the note they were copied from, so a vault picture's link points at the vault's media
// folder. Main thread.
namespace kestrow::media {

using rendered::CopyFormat;
using rendered::ImageCopyFormat;

// The text of one image in `format`: the URL text for plain text, "@ " and the reference for
// the application's own markup, and "![reference](URL text)" for every other format. The URL
// text is `resolvedURL` when given, else the reference's media URL string.
[[nodiscard]] std::string imageCopyText(std::string_view reference,
                                        const std::optional<std::string>& resolvedURL,
                                        CopyFormat format,
                                        const std::optional<std::filesystem::path>& vault);

// The text a media item copies: `imageCopyText` of its raw content in the format the image
// format chooses (matchDocument: `copyFormat`; url: plain text); none for the image format
// `image`, which copies the picture alone.
[[nodiscard]] std::optional<std::string> mediaCopyText(
    const document::ItemNode& node, ImageCopyFormat imageFormat, CopyFormat copyFormat,
    const std::optional<std::filesystem::path>& vault);

}  // namespace kestrow::media
