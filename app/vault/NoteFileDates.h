#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/base/Fs.h"

namespace kestrow::vault {

// The dates of a note file as the file system keeps them.
struct NoteFileDates {
  // The birth time, where the file system records one.
  std::optional<kf::Date> created;
  // The content modification time.
  std::optional<kf::Date> modified;
};

// Both dates of the file at `path` (a symbolic link is followed); both absent when it cannot be
// examined.
[[nodiscard]] NoteFileDates readNoteFileDates(const std::filesystem::path& path);

// A note file's bytes with its dates, both taken from one open of the file.
struct NoteFileContent {
  std::string bytes;
  NoteFileDates dates;
};

// Reads the file at `path` (up to the size it has when opened) and its dates through the same
// descriptor: one look-up of the path where reading and then asking for the dates would take
// two. Fails as kf::readFile does; the dates are absent when the open file cannot be examined.
[[nodiscard]] kf::Expected<NoteFileContent, kf::FsError> readNoteFile(
    const std::filesystem::path& path);

}  // namespace kestrow::vault
