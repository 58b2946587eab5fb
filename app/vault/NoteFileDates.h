#pragma once

#include <filesystem>
#include <optional>

#include "platform/base/Date.h"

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

}  // namespace kestrow::vault
