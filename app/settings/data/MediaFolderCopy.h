#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Expected.h"
#include "platform/base/Fs.h"

// The file work behind the storage tab's media folder buttons: copying the media files of one
// media folder into another and clearing the internal one. Pure file system work, safe on a
// worker thread; the callers keep every model on the main thread.
namespace kestrow::settings::data {

// A media file of a folder: a direct entry (hidden ones included) that is a regular file, not
// a link, whose extension lowercased is an image or video extension ("A.PNG" counts, audio and
// names without an extension do not).
[[nodiscard]] bool isMediaFileEntry(const std::filesystem::directory_entry& entry);
// The media files of `folder`, in listing order; a missing or unreadable folder has none.
[[nodiscard]] std::vector<std::filesystem::path> listMediaFiles(const std::filesystem::path& folder);

// Whether both paths name one folder once links are resolved (false when either is missing).
[[nodiscard]] bool isSameFolder(const std::filesystem::path& first,
                                const std::filesystem::path& second);
// Whether two distinct files (not one inode under two names) hold the same bytes, read in
// chunks; false when either cannot be read.
[[nodiscard]] bool areEqualDistinctFiles(const std::filesystem::path& first,
                                         const std::filesystem::path& second);

struct MediaCopyCounts {
  int64_t copied = 0;
  int64_t alreadyPresent = 0;
  int64_t failed = 0;
  [[nodiscard]] int64_t total() const { return copied + alreadyPresent + failed; }
  bool operator==(const MediaCopyCounts&) const = default;
};

// Copies each media file of `from` that `to` has no entry of that name for into `to`; a name
// already there counts as present and is neither compared nor replaced. Each copy is written
// into a hidden temporary of `to`, synced and renamed to its name without replacing, so a
// failed copy leaves no partial file; `from` is never changed. A missing `from` copies nothing.
[[nodiscard]] MediaCopyCounts copyMediaFiles(const std::filesystem::path& from,
                                             const std::filesystem::path& to);

struct MediaClearCounts {
  int64_t deleted = 0;
  int64_t failed = 0;
  // Files left because a note may still show them and the external folder has no equal copy.
  int64_t kept = 0;
  bool operator==(const MediaClearCounts&) const = default;
};

struct MediaClearRequest {
  // The internal media folder whose media files go.
  std::filesystem::path internalFolder;
  // The external "kestrow-media", when one is in use.
  std::optional<std::filesystem::path> externalFolder;
  // The media names the notes of the open vaults use; none when they could not all be read
  // (then only files with an equal external copy go).
  std::optional<std::set<std::string>> referencedNames;
  // How a file goes (the user's trash).
  std::function<kf::Expected<void, kf::FsError>(const std::filesystem::path&)> trash;
};

// Sends to the trash each media file of the internal folder whose loss no note would see: the
// external folder holds its name at another inode with equal bytes, or no note names it.
[[nodiscard]] MediaClearCounts clearMediaFiles(const MediaClearRequest& request);

}  // namespace kestrow::settings::data
