#pragma once

#include <filesystem>
#include <optional>

#include "app/export/model/ExportResult.h"
#include "platform/base/Data.h"
#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

struct ExportDestination;

// Writing an exported note as a text file into a granted folder. Every write is atomic and
// coordinated with the vault's own writes; access to the folder is held for one write only.
// Main thread.

// The note as "<base>.<fileExtension>" in the destination's granted folder, replacing a file of
// that name, unless another note's export wrote it (ExportFileOwners, by `notePath`, the note's
// vault path, or by the title for a note without one): then as "<base> 2.<fileExtension>"
// ("3", …), the first such name that is free or holds this note's own earlier export. A
// failure message begins with the destination's display name.
[[nodiscard]] ExportResult exportToFolder(kf::TextView title, kf::TextView content,
                                          const ExportDestination& destination,
                                          const std::optional<kf::Text>& notePath = std::nullopt);

// The note written into the vault or library folder `rootBookmark` grants: appended to today's
// daily note for an Obsidian destination with `appendToDailyNote`, else as a file named after
// the title in vaultTargetFolder, by the rule of exportToFolder (`notePath` as there). Every
// failure reads "<name>: file write failed (<reason>)".
[[nodiscard]] ExportResult writeVaultOrLibraryFile(
    kf::TextView content, kf::TextView title, const ExportDestination& destination,
    const kf::Data& rootBookmark, kf::Date now = kf::Date::now(),
    const std::optional<kf::Text>& notePath = std::nullopt);

// Appends `content` to the daily note of `now` below `root`: a missing note is created holding
// the content; an existing one keeps its text with trailing white space removed, then a blank
// line and the content (the content alone when nothing else remains). A note that is not UTF-8
// text, or not a regular file, is left as it is and fails the append.
[[nodiscard]] kf::Expected<void, kf::FsError> appendToDailyNote(
    kf::TextView content, const std::filesystem::path& root, const ExportDestination& destination,
    kf::Date now = kf::Date::now());

// The reason of a file-system error as users read it ("Permission denied").
[[nodiscard]] kf::Text fileErrorDescription(const kf::FsError& error);

// The failure message of a folder export that failed with `error` after the grant resolved.
[[nodiscard]] kf::Text folderWriteFailureMessage(kf::TextView displayName,
                                                 const kf::FsError& error);

}  // namespace kestrow::exporting
