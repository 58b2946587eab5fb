/*
 * Keeps preview images as files in one folder, with no index besides the folder itself. A write
 * checks the bytes, derives the name from the address and kind, replaces the file and then lists
 * the whole folder to bring it back under budget. Because the name depends on nothing else,
 * fetching an address again overwrites its files instead of adding more. Deletion by name accepts
 * only names of the form that writing produces, so the two must change together.
 */
#include "app/linkpreview/LinkPreviewThumbnails.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "app/linkpreview/LinkPreviewFetcher.h"
#include "platform/base/Fnv1a.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

namespace kestrow::linkpreview {

namespace {

const kf::Logger& thumbnailLog() {
  // Messages from here appear under "LinkPreviewCache", not under a name of their own.
  static const kf::Logger logger("LinkPreviewCache");
  return logger;
}

struct ListedThumbnail {
  std::filesystem::path path;
  int64_t size = 0;
  std::filesystem::file_time_type modified;
};

}  // namespace

std::string linkPreviewFileHash(std::string_view text) {
  // Sixteen digits and the terminating zero. The format pads on the left, so a hash of 0xab
  // becomes "00000000000000ab" and the dash in a file name is always at index 16.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(kf::fnv1a64(text)));
  return digits;
}

bool isLinkPreviewFileName(std::string_view name) {
  // The length test guards the read of index 16.
  if (name.size() < 17 || name[16] != '-') return false;
  for (char c : name.substr(0, 16)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string_view rest = name.substr(17);
  // The whole remainder must match, so a name with a path separator or a further suffix is refused
  // and an accepted one lies directly in the folder.
  return rest == "thumb.bin" || rest == "icon.bin";
}

std::optional<std::filesystem::path> defaultLinkPreviewThumbnailDirectory() {
  const std::filesystem::path folder = kf::applicationSupportFolder() / "link-thumbnails";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The error is tested rather than the return value, which is also false when the folder already
  // exists.
  if (error) {
    thumbnailLog().error("Failed to resolve thumbnail directory: {}", error.message());
    return std::nullopt;
  }
  return folder;
}

std::optional<std::string> writeLinkPreviewImage(const std::optional<std::filesystem::path>& folder,
                                                 std::string_view url, std::string_view kind,
                                                 const std::optional<std::string>& bytes) {
  if (!bytes || static_cast<int64_t>(bytes->size()) > maxLinkPreviewImageBytes) return std::nullopt;
  if (!isAllowlistedPreviewImage(*bytes) || !folder) return std::nullopt;
  // A failure here needs no handling of its own: the write below then fails and is logged.
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);
  // `kind` must be "thumb" or "icon"; any other would make a name that `isLinkPreviewFileName`
  // refuses, leaving a file that is neither shown nor deleted by name.
  std::string name = linkPreviewFileHash(url) + "-" + std::string(kind) + ".bin";
  const auto written = kf::writeFileAtomically(*folder / name, *bytes);
  if (!written) {
    thumbnailLog().error("Failed to write thumbnail: {}", kf::pub(written.error().message));
    return std::nullopt;
  }
  // Runs after the write so that the new file is counted. At 10485760 bytes each, twenty files
  // fill the default budget of 209715200 exactly; a twenty-first makes the oldest go.
  enforceLinkPreviewFolderBudget(*folder);
  return name;
}

void enforceLinkPreviewFolderBudget(const std::filesystem::path& folder, int64_t budget) {
  std::error_code error;
  std::filesystem::directory_iterator listing(folder, error);
  if (error) return;
  std::vector<ListedThumbnail> files;
  int64_t total = 0;
  for (const auto& entry : listing) {
    if (entry.path().filename().string().starts_with('.')) continue;
    // Errors are kept per entry, so a file that cannot be examined is passed over without ending
    // the count.
    std::error_code statError;
    if (!entry.is_regular_file(statError) || statError) continue;
    const auto size = entry.file_size(statError);
    if (statError) continue;
    const auto modified = entry.last_write_time(statError);
    if (statError) continue;
    files.push_back(
        {.path = entry.path(), .size = static_cast<int64_t>(size), .modified = modified});
    total += static_cast<int64_t>(size);
  }
  if (total <= budget) return;
  std::sort(files.begin(), files.end(), [](const ListedThumbnail& a, const ListedThumbnail& b) {
    return a.modified < b.modified;
  });
  for (const ListedThumbnail& file : files) {
    if (total <= budget) break;
    std::error_code removeError;
    // `remove` gives false both for a failure and for a file already gone; the total then stays as
    // it is and the next older file is tried.
    if (!std::filesystem::remove(file.path, removeError)) continue;
    total -= file.size;
    thumbnailLog().info("LinkPreview disk LRU evicted {}", kf::pub(file.path.filename().string()));
  }
}

int64_t deleteLinkPreviewFiles(const std::optional<std::filesystem::path>& folder,
                               const std::vector<std::string>& names) {
  if (!folder) return 0;
  int64_t deleted = 0;
  for (const std::string& name : names) {
    if (!isLinkPreviewFileName(name)) continue;
    std::error_code ignored;
    // True only when a file was really removed, so missing files are not counted.
    if (std::filesystem::remove(*folder / name, ignored)) ++deleted;
  }
  return deleted;
}

}  // namespace kestrow::linkpreview
