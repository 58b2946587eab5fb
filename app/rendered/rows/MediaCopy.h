#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/media/MediaPicture.h"
#include "app/rendered/rows/RowPayloads.h"
#include "app/rendered/settings/CopyFormat.h"

namespace kestrow::document {
class ItemNode;
}

// What copying media puts on the general pasteboard (the clipboard is replaced each time). Texts
// resolve references with the vault of the note copied from. Main thread.
namespace kestrow::rendered {

class RenderSettings;

// Inline media copies itself: InlineMediaInfo::copyToPasteboard (RowPayloads.h).

// A copy-click on a media item's picture: the picture for the image formats matchDocument and
// image, then the item's `mediaCopyText` when there is one; the formats come from `settings`
// (an unknown image format counts as matchDocument, an unknown copy format as markdown).
// `onCopied` starts the copy flash.
void copyMediaImage(std::shared_ptr<const media::MediaPicture> image,
                    const document::ItemNode& node, const RenderSettings& settings,
                    const std::optional<std::filesystem::path>& vault,
                    const std::function<void()>& onCopied);

// A copy-click on a remote picture that is not to be copied itself: the item's `mediaCopyText`,
// or its media URL string for the image format `image`. Never a picture.
void copyMediaReferenceText(const document::ItemNode& node, const RenderSettings& settings,
                            const std::optional<std::filesystem::path>& vault,
                            const std::function<void()>& onCopied);

}  // namespace kestrow::rendered
