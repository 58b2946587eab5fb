/*
 * Turns a path into a small JSON record of the path, device and inode, and later checks that
 * record against the file system. Creating and resolving both call stat, which follows symbolic
 * links, so the identity is that of the link's target. Resolving looks only at the stored path and
 * reports a changed identity as stale, not as a failure.
 */
#include "platform/base/Bookmark.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kf {
namespace {

// Device and inode numbers may use all 64 bits, more than a JSON integer here holds, so they
// are kept as decimal strings.
std::optional<uint64_t> parseUnsigned(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so the value never wraps. After 1844674407370955161 the digit 5
    // still fits and gives UINT64_MAX, while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

Expected<Data, FsError> createBookmark(const std::filesystem::path& path) {
  std::error_code ignored;
  auto absolute = std::filesystem::absolute(path, ignored).lexically_normal();
  // Without an absolute form the path is used as given, so that stat reports the error.
  if (absolute.empty()) absolute = path;
  struct stat info {};
  if (::stat(absolute.c_str(), &info) != 0) {
    return unexpected(FsError::posix(errno, "bookmark", absolute));
  }
  const Json record = JsonObject{
      {"device", std::to_string(static_cast<uint64_t>(info.st_dev))},
      {"inode", std::to_string(static_cast<uint64_t>(info.st_ino))},
      {"path", absolute.string()},
  };
  auto bytes = writeJson(record, {.keyOrder = JsonKeyOrder::sorted});
  if (!bytes) return unexpected(FsError::posix(EILSEQ, "bookmark", absolute));
  return Data{.bytes = std::move(*bytes)};
}

std::optional<BookmarkResolution> resolveBookmark(const Data& bookmark) {
  const auto parsed = parseJson(bookmark.view());
  if (!parsed) return std::nullopt;
  const auto reader = JsonReader::object(*parsed);
  if (!reader) return std::nullopt;
  const auto path = reader->req<std::string>("path");
  const auto device = reader->req<std::string>("device");
  const auto inode = reader->req<std::string>("inode");
  if (!path || !device || !inode || path->empty()) return std::nullopt;
  const auto deviceNumber = parseUnsigned(*device);
  const auto inodeNumber = parseUnsigned(*inode);
  if (!deviceNumber || !inodeNumber) return std::nullopt;
  struct stat info {};
  // Any stat failure ends here, a denied search of a parent folder as much as a missing file.
  if (::stat(path->c_str(), &info) != 0) return std::nullopt;
  // An inode number is unique only within its device, so both must match.
  const bool isSame = static_cast<uint64_t>(info.st_dev) == *deviceNumber &&
                      static_cast<uint64_t>(info.st_ino) == *inodeNumber;
  return BookmarkResolution{.path = *path, .isStale = !isSame};
}

bool startAccessingBookmarkedPath(const std::filesystem::path&) { return true; }

void stopAccessingBookmarkedPath(const std::filesystem::path&) {}

}  // namespace kf
