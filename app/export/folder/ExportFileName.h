#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/base/Calendar.h"
#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

struct ExportDestination;

// The longest file name the file systems take, in bytes of UTF-8.
inline constexpr int64_t maxExportFileNameBytes = 255;

// The file base name of an exported note: each of / \ : * ? " < > | becomes "-", white space
// and line breaks are trimmed, nothing left gives "Untitled", else the first 200 characters.
// The base is cut further, at a character boundary, so that it with "." and `extension` (and
// `reservedBytes` more, room for a " N" counter) stays within 255 bytes of UTF-8.
[[nodiscard]] kf::Text exportFileBaseName(kf::TextView title, kf::TextView extension = u"md",
                                          int64_t reservedBytes = 0);

// The file name of an exported note: the base, " N" when `counter` is 2 or more, "." and the
// extension, within 255 bytes of UTF-8.
[[nodiscard]] kf::Text exportFileName(kf::TextView title, kf::TextView extension,
                                      int64_t counter = 0);

// Year, month, day, hour and minute of `date` in `calendar` (Gregorian in the local zone by
// default) in place of every "YYYY", "MM", "DD", "HH" and "mm", in that order and
// case-sensitively; all other characters stay.
[[nodiscard]] kf::Text formatDatePattern(kf::TextView pattern, kf::Date date,
                                         const kf::Calendar& calendar = kf::Calendar::gregorian());

// The error of a folder or file name that would lead a write out of its granted folder: GIO's
// invalid-filename error whose message, shown to the user, is `reason`.
[[nodiscard]] kf::FsError exportNameRefusal(std::string reason);

// The folder a vault or library write goes to: the root, or the root plus the destination's
// `folder` (trimmed, one trailing "/" dropped; inner "/" make subfolders) when one is set. A
// folder with a ".." component fails with exportNameRefusal: writes stay inside the granted
// root.
[[nodiscard]] kf::Expected<std::filesystem::path, kf::FsError> vaultTargetFolder(
    const std::filesystem::path& root, const ExportDestination& destination);

}  // namespace kestrow::exporting
