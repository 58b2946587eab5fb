#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/export/model/MediaDrop.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// The folder beside an exported note that holds its images, named as the vault's own.
inline constexpr std::string_view folderExportMediaName = "kestrow-media";

// A note's markdown with its local images made relative to the export folder, and the images
// left out of it.
struct FolderExportImageCopy {
  kf::Text markdown;
  // Each local image not copied, in text order, with why: "noFolderAccess" for a file outside
  // the readable roots that is no image, the local-file rule's other refusals as "missingFile",
  // "oversized" or "copyFailed" (with the cause as detail).
  std::vector<MediaDrop> refused;
};

// Makes a note written into `folder` self-contained: each local image ("file:///" link) that
// the local-file rule accepts against `readableRoots` is copied into "kestrow-media" inside
// the folder and linked as "../" per `depth` level, "kestrow-media/" and its name. A picture
// file outside the roots (an image by its name's extension, a readable regular file) is copied
// the same way; any other file outside them is not read. An image already there (the vault's
// own folder) is linked without a copy; one whose name is taken by other bytes is copied as
// "name 2.ext" (the next free number) and linked so. Refused files keep their link and are
// listed; targets that are no URL keep theirs silently. The media folder is made only when
// something is copied. Fails, with the images copied so far left in place, when the folder
// cannot be made or a copy fails. Main thread.
[[nodiscard]] kf::Expected<FolderExportImageCopy, kf::FsError> copyLocalImagesForFolderExport(
    kf::TextView markdown, const std::filesystem::path& folder, int64_t depth,
    const std::vector<std::filesystem::path>& readableRoots);

// The same against the process's readable roots (exportReadableRoots).
[[nodiscard]] kf::Expected<FolderExportImageCopy, kf::FsError> copyLocalImagesForFolderExport(
    kf::TextView markdown, const std::filesystem::path& folder, int64_t depth);

}  // namespace kestrow::exporting
