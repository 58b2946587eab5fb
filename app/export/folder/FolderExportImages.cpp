/*
 * Copies the local images a note links to into a media folder under the export folder and points
 * the links at the copies. For each link the target is opened under the readable-file rule, a name
 * is picked that is free or already holds the same picture, and the link is rewritten to that
 * name. A refused image keeps its link and is reported as a drop, whereas a failure to place one
 * ends the call with an error. Images placed before such a failure stay in the folder.
 */
#include "app/export/folder/FolderExportImages.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/export/folder/ExportImageLinks.h"
#include "app/export/folder/ExportReadableFile.h"
#include "app/media/MediaFiles.h"
#include "platform/base/Regex.h"

namespace kestrow::exporting {

namespace fs = std::filesystem;

namespace {

const kf::Regex* localImageLinkPattern() {
  static const auto pattern =
      kf::Regex::compile(uR"(!\[([^\]]*)\]\((file:///[^\)]+)\))", {.timeLimit = 2000});
  return pattern ? &*pattern : nullptr;
}

kf::TextView matchedText(kf::TextView text, kf::Range range) {
  if (!range.isFound()) return {};
  return text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

// Past this many names taken by other pictures the copy gives up.
constexpr int maxNumberedCopies = 10000;

// "cat.png", then "cat 2.png", "cat 3.png", …
std::string numberedName(const std::string& name, int number) {
  if (number < 2) return name;
  const fs::path asPath(name);
  // Only the last extension counts: "a.tar.gz" becomes "a.tar 2.gz". A name such as ".hidden" has
  // no extension and becomes ".hidden 2".
  const std::string extension = asPath.extension().string();
  const std::string stem = name.substr(0, name.size() - extension.size());
  return stem + " " + std::to_string(number) + extension;
}

bool sameBytes(const ExportReadableFile& source, const fs::path& target) {
  const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  // The size is compared first, which spares reading files that cannot be equal. The type check
  // keeps folders and devices from being read.
  const bool same = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                    static_cast<uint64_t>(status.st_size) == source.size() &&
                    source.hasSameContent(fd);
  ::close(fd);
  return same;
}

bool isSameFile(const ExportReadableFile& source, const fs::path& target) {
  struct stat status {};
  // stat follows links, so an image that already is the target, directly or through a link, is
  // recognized by device and inode and not copied again.
  return ::stat(target.c_str(), &status) == 0 &&
         static_cast<uint64_t>(status.st_dev) == source.device() &&
         static_cast<uint64_t>(status.st_ino) == source.inode();
}

// Copies through a hidden temporary file, renamed into place only when no file took the name
// meanwhile. EEXIST tells the caller to try the next name.
kf::Expected<void, kf::FsError> copyInto(const ExportReadableFile& source, const fs::path& target) {
  static std::mt19937_64 names{std::random_device{}()};
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system. O_EXCL makes a taken name fail with EEXIST, and the loop then draws another number.
    temporary = target.parent_path() /
                ("." + target.filename().string() + "." + std::to_string(names()) + ".tmp");
    // 0666 through open() so the process umask applies, as for any new file.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      return kf::unexpected(kf::FsError::posix(errno, "create", temporary));
    }
  }
  // Reports EIO and not EEXIST, which the caller would take to mean that the target name is in
  // use.
  if (fd < 0) return kf::unexpected(kf::FsError::posix(EIO, "create", temporary));
  // The data is flushed before the rename, so that a crash does not leave the final name on a file
  // whose content never reached the disk.
  const bool copied = source.copyTo(fd) && ::fsync(fd) == 0;
  // Kept before close and unlink, either of which may change errno.
  const int copyError = errno;
  ::close(fd);
  if (!copied) {
    ::unlink(temporary.c_str());
    return kf::unexpected(kf::FsError::posix(copyError, "copy", temporary));
  }
  auto renamed = kf::renameNoReplace(temporary, target);
  if (!renamed) ::unlink(temporary.c_str());
  return renamed;
}

// The name the image goes by in the media folder, after copying it there when needed.
kf::Expected<std::string, kf::FsError> placeImage(const ExportReadableFile& source,
                                                  const std::string& name,
                                                  const fs::path& mediaFolder) {
  std::error_code made;
  fs::create_directories(mediaFolder, made);
  if (made) return kf::unexpected(kf::FsError::posix(made.value(), "create folder", mediaFolder));
  for (int number = 1; number <= maxNumberedCopies; ++number) {
    const std::string candidate = numberedName(name, number);
    const fs::path target = mediaFolder / candidate;
    // Lets a repeated export reuse its earlier copies. If "cat.png" holds another picture and "cat
    // 2.png" holds this one, the second pass returns "cat 2.png" and writes nothing.
    if (isSameFile(source, target) || sameBytes(source, target)) return candidate;
    std::error_code error;
    // Looks at the entry itself without following it, so a dangling link also counts as taken. A
    // name whose state cannot be determined is passed over as well.
    if (fs::symlink_status(target, error).type() != fs::file_type::not_found) continue;
    auto copied = copyInto(source, target);
    if (copied) return candidate;
    // EEXIST means the name was taken between the check above and the rename, so the next number
    // is tried; other errors end the search.
    if (copied.error().code != EEXIST) return kf::unexpected(copied.error());
  }
  return kf::unexpected(kf::FsError::posix(EEXIST, "find a free name", mediaFolder / name));
}

// The file behind a link, held open: one inside the readable roots, or a picture outside them
// (checked against its own folder, so the open still refuses links swapped in meanwhile).
kf::Expected<ExportReadableFile, ExportFileRefusal> openImage(const fs::path& path,
                                                              const std::vector<fs::path>& roots) {
  auto inside = ExportReadableFile::open(path, std::nullopt, roots);
  // Only a file outside the roots gets a second chance; a missing or unreadable one is refused as
  // it is.
  if (inside || inside.error().cause != ExportFileRefusalCause::outside) return inside;
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  // The resolved name decides, so a link "a.png" that leads to "notes.txt" is judged as
  // "notes.txt". The refusal returned is still the first one, `outside`.
  if (error || !media::isImageMediaReference(real.filename().string())) return inside;
  return ExportReadableFile::open(real, std::nullopt, {real.parent_path()});
}

MediaDrop refusedDrop(kf::Text filename, const ExportFileRefusal& refusal) {
  switch (refusal.cause) {
    case ExportFileRefusalCause::outside:
      return {.filename = std::move(filename), .reason = MediaDrop::Reason::noFolderAccess};
    case ExportFileRefusalCause::missing:
      return {.filename = std::move(filename), .reason = MediaDrop::Reason::missingFile};
    case ExportFileRefusalCause::tooLarge:
      return {.filename = std::move(filename), .reason = MediaDrop::Reason::oversized};
    case ExportFileRefusalCause::notRegularFile:
    // These two have no reason of their own, so they share `copyFailed` and the description tells
    // them apart.
    case ExportFileRefusalCause::unreadable:
      break;
  }
  return {.filename = std::move(filename),
          .reason = MediaDrop::Reason::copyFailed,
          .detail = kf::toUtf16(describe(refusal.cause))};
}

}  // namespace

kf::Expected<FolderExportImageCopy, kf::FsError> copyLocalImagesForFolderExport(
    kf::TextView markdown, const fs::path& folder, int64_t depth,
    const std::vector<fs::path>& readableRoots) {
  FolderExportImageCopy result{.markdown = kf::Text(markdown), .refused = {}};
  kf::Text& text = result.markdown;
  const kf::Regex* pattern = localImageLinkPattern();
  if (pattern == nullptr) return result;
  const auto matches = pattern->allMatches(markdown);
  if (matches.empty()) return result;
  const fs::path mediaFolder = folder / folderExportMediaName;
  kf::Text prefix;
  for (int64_t level = 0; level < depth; ++level) prefix += u"../";
  // Goes backwards so that an edit to `text` leaves the ranges of earlier links valid; the groups
  // are cut from the unedited `markdown`. With an empty media folder and two different pictures
  // named "cat.png", the later link therefore gets "cat.png" and the earlier one "cat 2.png".
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    const auto path = localImagePath(matchedText(markdown, match->group(2)));
    if (!path) continue;
    const auto source = openImage(*path, readableRoots);
    if (!source) {
      result.refused.push_back(refusedDrop(lastPathComponent(*path), source.error()));
      continue;
    }
    // The name as the file system has it (a regular file's path never ends in "/").
    const std::string name = path->filename().string();
    if (name.empty() || name == "." || name == "..") continue;
    const auto placed = placeImage(*source, name, mediaFolder);
    if (!placed) return kf::unexpected(placed.error());
    kf::Text link = u"![";
    link += matchedText(markdown, match->group(1));
    // At depth 2, an image placed as "cat 2.png" is linked as "../../kestrow-media/cat 2.png". The
    // folder name is spelled out here and has to agree with `folderExportMediaName`, which names
    // the folder the copies go to.
    link += u"](" + prefix + u"kestrow-media/" + kf::toUtf16(*placed) + u")";
    text.replace(static_cast<size_t>(match->range.location),
                 static_cast<size_t>(match->range.length), link);
  }
  // The matches were visited from the last.
  std::reverse(result.refused.begin(), result.refused.end());
  return result;
}

kf::Expected<FolderExportImageCopy, kf::FsError> copyLocalImagesForFolderExport(
    kf::TextView markdown, const fs::path& folder, int64_t depth) {
  // Gathering the roots belongs on the main thread, and so does this overload; the other one works
  // with roots collected beforehand.
  return copyLocalImagesForFolderExport(markdown, folder, depth, exportReadableRoots());
}

}  // namespace kestrow::exporting
