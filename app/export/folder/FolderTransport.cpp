/*
 * Writes an exported note as text below a granted folder and turns failures into messages that
 * begin with the destination's name. Both export routes resolve a bookmark, hold access through
 * FolderAccess while they write, and release it on return. exportToFolder writes straight into the
 * granted folder; writeVaultOrLibraryFile goes through writeIntoRoot, which appends to the daily
 * note or first asks for a target folder. Named files are chosen from the ExportFileOwners record,
 * which is updated after a successful write, so the next export of the same note finds its own
 * file again.
 */
#include "app/export/folder/FolderTransport.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <gio/gio.h>
#include <sys/stat.h>

#include "app/export/folder/BookmarkManager.h"
#include "app/export/folder/ExportFileName.h"
#include "app/export/folder/ExportFileOwners.h"
#include "app/export/model/ExportDestination.h"
#include "platform/base/Bookmark.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Log.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {

namespace fs = std::filesystem;

namespace {

const kf::Logger& folderLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

// The reason is joined on without a separator, so callers pass one that starts with its own ": ".
ExportResult failed(kf::TextView displayName, kf::TextView reason) {
  kf::Text message(displayName);
  message += reason;
  return ExportFailure{.message = std::move(message)};
}

// The numbered names a note tries after its own name is another note's export.
constexpr int64_t lastFileCounter = 999;

// A file name from the title and a user-set extension must stay one name inside the folder.
kf::Expected<fs::path, kf::FsError> fileInFolder(const fs::path& folder, kf::TextView title,
                                                 const ExportDestination& destination,
                                                 int64_t counter) {
  const kf::Text name = exportFileName(title, destination.fileExtension, counter);
  const std::string utf8 = kf::toUtf8(name);
  // These checks run on the finished UTF-8 name, after the user-set extension has gone in. Joining
  // a path that starts with "/" would replace the folder altogether, an inner "/" would lead into
  // another folder, and a NUL would end the name early in the system calls.
  if (utf8.find('/') != std::string::npos || utf8.find('\0') != std::string::npos || utf8 == "." ||
      utf8 == "..") {
    return kf::unexpected(exportNameRefusal("The file extension makes no single file name"));
  }
  return folder / utf8;
}

// The file the note titled `title` (of owner key `owner`) is written to: its own name
// ("Plan- Q3.md"), replacing the file there unless the record says another note's export wrote
// it; then the first numbered name ("Plan- Q3 2.md", " 3", …) that is free or holds this note's
// own earlier export. A numbered name whose file no export is known to have written is left
// alone too.
kf::Expected<fs::path, kf::FsError> noteFileInFolder(const fs::path& folder, kf::TextView title,
                                                     const kf::Text& owner,
                                                     const ExportDestination& destination,
                                                     const ExportFileOwners& owners) {
  // Counter 0 stands for the plain name and 1 is skipped, so the sequence is 0, 2, 3 up to 999. If
  // "Plan.md" is recorded for another note, "Plan 2.md" exists without a record and "Plan 3.md" is
  // absent, the third pass returns "Plan 3.md".
  for (int64_t counter = 0; counter <= lastFileCounter; counter += counter == 0 ? 2 : 1) {
    auto file = fileInFolder(folder, title, destination, counter);
    if (!file) return file;
    const std::optional<kf::Text> recorded = owners.ownerOf(*file);
    // The record alone decides here: the note gets its earlier name back even when that file has
    // since been deleted.
    if (recorded == owner) return file;
    std::error_code error;
    // The status is taken without following links, so a dangling link still counts as taken. A
    // lookup that fails for a reason other than absence also yields a type different from
    // not_found and counts as taken.
    const bool taken = fs::symlink_status(*file, error).type() != fs::file_type::not_found;
    // An existing file without a record is replaced under the plain name but passed over under a
    // numbered one.
    if (!taken || (counter == 0 && !recorded)) return file;
  }
  return kf::unexpected(exportNameRefusal("Too many other notes' exports have this file name"));
}

// Writes the note into `folder` by noteFileInFolder and records it as the file's writer.
kf::Expected<void, kf::FsError> writeNoteFile(kf::TextView content, kf::TextView title,
                                              const std::optional<kf::Text>& notePath,
                                              const ExportDestination& destination,
                                              const fs::path& folder) {
  ExportFileOwners owners(ExportFileOwners::defaultRecordFile());
  const kf::Text owner = exportOwnerKey(title, notePath);
  auto file = noteFileInFolder(folder, title, owner, destination, owners);
  if (!file) return kf::unexpected(file.error());
  auto written = kf::CoordinatedFileIO::write(kf::toUtf8(content), *file);
  // Recording waits for the write to succeed; a failed write must not claim a file that may hold
  // something else.
  if (written) owners.record(*file, owner);
  return written;
}

// Holds access to a granted folder for one operation; stops it on every path out.
class FolderAccess {
 public:
  explicit FolderAccess(fs::path folder) : folder_(std::move(folder)) {
    // The result is kept because the destructor may stop only an access that really started.
    // Callers must test granted() before they touch the folder.
    granted_ = kf::startAccessingBookmarkedPath(folder_);
  }
  ~FolderAccess() {
    if (granted_) kf::stopAccessingBookmarkedPath(folder_);
  }
  FolderAccess(const FolderAccess&) = delete;
  FolderAccess& operator=(const FolderAccess&) = delete;
  [[nodiscard]] bool granted() const { return granted_; }

 private:
  fs::path folder_;
  bool granted_ = false;
};

// The POSIX codes matter more than the texts: fileErrorDescription builds the user's wording from
// the code, while the text given here goes to the log.
kf::FsError bookmarkFailure(BookmarkError error, const fs::path& folder) {
  return error == BookmarkError::staleBookmark
             ? kf::FsError::posix(ENOENT, "the granted folder is no longer there", folder)
             : kf::FsError::posix(EACCES, "access to the granted folder was refused", folder);
}

kf::Expected<void, kf::FsError> writeIntoRoot(kf::TextView content, kf::TextView title,
                                              const std::optional<kf::Text>& notePath,
                                              const ExportDestination& destination,
                                              const fs::path& root, kf::Date now) {
  // On the daily note route the title, the note's path and the owner record play no part, since
  // the file is named by the date and shared by many exports.
  if (destination.presetId == u"obsidian" && destination.appendToDailyNote) {
    return appendToDailyNote(content, root, destination, now);
  }
  // A refused target folder passes through and_then unchanged, and nothing is written.
  return vaultTargetFolder(root, destination).and_then([&](const fs::path& folder) {
    return writeNoteFile(content, title, notePath, destination, folder);
  });
}

}  // namespace

kf::Text fileErrorDescription(const kf::FsError& error) {
  switch (error.domain) {
    case kf::FsErrorDomain::posix:
      // For POSIX errors the system's text for the code is used and error.message is ignored.
      return kf::toUtf16(std::strerror(error.code));
    case kf::FsErrorDomain::file:
      if (error.code == kf::FsError::fileReadInapplicableStringEncoding) {
        return u"The file is not UTF-8 text";
      }
      return u"The file could not be read";
    case kf::FsErrorDomain::gio:
      break;
  }
  return error.message.empty() ? kf::Text(u"The operation failed") : kf::toUtf16(error.message);
}

kf::Text folderWriteFailureMessage(kf::TextView displayName, const kf::FsError& error) {
  kf::Text message(displayName);
  // Missing permission and a missing folder get wording the user can act on and return before the
  // log line; other errors are logged and described by fileErrorDescription.
  if (error.domain == kf::FsErrorDomain::posix && (error.code == EACCES || error.code == EPERM)) {
    return message + u": no permission to write to the configured folder";
  }
  if (error.isNotFound()) return message + u": destination folder does not exist on disk";
  folderLog().error("Export to folder failed: {}", kf::priv(error.message));
  return message + u": " + fileErrorDescription(error);
}

ExportResult exportToFolder(kf::TextView title, kf::TextView content,
                            const ExportDestination& destination,
                            const std::optional<kf::Text>& notePath) {
  if (!destination.folderBookmark) {
    folderLog().error("Folder export requested with no bookmark set");
    return failed(destination.displayName, u": no folder selected. Re-pick in Settings.");
  }
  const auto folder = BookmarkManager::resolveBookmark(*destination.folderBookmark);
  if (!folder) {
    folderLog().error("Folder bookmark is stale (folder moved or deleted)");
    return failed(destination.displayName,
                  u": folder no longer accessible. Re-pick the folder in Settings.");
  }
  // This object must stay a named local: it holds the access until the function returns, so the
  // write below happens within it.
  const FolderAccess access(*folder);
  if (!access.granted()) {
    folderLog().error("Folder bookmark access denied by sandbox");
    return failed(destination.displayName,
                  u": access denied. Re-pick the folder in Settings to refresh permissions.");
  }
  const auto written = writeNoteFile(content, title, notePath, destination, *folder);
  if (!written) {
    return ExportFailure{.message =
                             folderWriteFailureMessage(destination.displayName, written.error())};
  }
  return ExportSuccess{};
}

ExportResult writeVaultOrLibraryFile(kf::TextView content, kf::TextView title,
                                     const ExportDestination& destination,
                                     const kf::Data& rootBookmark, kf::Date now,
                                     const std::optional<kf::Text>& notePath) {
  // The lambda gathers each early exit into one result, so all failures share the message built
  // below, such as "Vault: file write failed (Permission denied)". It also ends the folder access
  // before anything is logged.
  const auto written = [&]() -> kf::Expected<void, kf::FsError> {
    const auto root = BookmarkManager::resolveBookmark(rootBookmark);
    // No folder was resolved, so the error carries an empty path.
    if (!root) return kf::unexpected(bookmarkFailure(BookmarkError::staleBookmark, {}));
    const FolderAccess access(*root);
    if (!access.granted()) {
      return kf::unexpected(bookmarkFailure(BookmarkError::accessDenied, *root));
    }
    return writeIntoRoot(content, title, notePath, destination, *root, now);
  }();
  if (written) return ExportSuccess{};
  folderLog().error("Vault/library file write failed: {}", kf::priv(written.error().message));
  return failed(destination.displayName,
                u": file write failed (" + fileErrorDescription(written.error()) + u")");
}

kf::Expected<void, kf::FsError> appendToDailyNote(kf::TextView content, const fs::path& root,
                                                  const ExportDestination& destination,
                                                  kf::Date now) {
  // vaultTargetFolder reads the location from the destination's folder, so a copy is given the
  // whole note path as its folder: "Daily" and the name "today.md" become "Daily/today.md". The
  // caller's destination stays as it was.
  ExportDestination named = destination;
  // An empty pattern names the note as the summary line says it does.
  const kf::TextView pattern = destination.dailyNoteFormat.empty() ? kf::TextView(u"YYYY-MM-DD")
                                                                   : destination.dailyNoteFormat;
  const kf::Text name = formatDatePattern(pattern, now) + u"." + destination.fileExtension;
  // The daily note's name may itself hold folders ("Journal/YYYY-MM-DD"): it goes below the
  // folder by the same rules, ".." refused.
  named.folder = destination.folder.value_or(u"") + u"/" + name;
  const auto file = vaultTargetFolder(root, named);
  if (!file) return kf::unexpected(file.error());
  // A result equal to the root means that no name was left, and writing there would aim at the
  // folder itself.
  if (*file == root) {
    return kf::unexpected(exportNameRefusal("The daily note has no name"));
  }
  struct stat status {};
  // lstat describes a link itself and not its target, which is what lets the regular-file test
  // below refuse links. Absence alone leads to a new note; other failures are returned.
  if (::lstat(file->c_str(), &status) != 0) {
    if (errno != ENOENT) return kf::unexpected(kf::FsError::posix(errno, "stat", *file));
    return kf::CoordinatedFileIO::write(kf::toUtf8(content), *file);
  }
  // Reading a FIFO or a device would stall or stream forever, and a link would be replaced
  // by the written file: only a plain file is appended to.
  if (!S_ISREG(status.st_mode)) {
    return kf::unexpected(kf::FsError{.domain = kf::FsErrorDomain::gio,
                                      .code = G_IO_ERROR_NOT_REGULAR_FILE,
                                      .message = "The daily note is not a regular file"});
  }
  // The whole note is read and rewritten, so a read failure must return before the write, or the
  // existing text would be lost.
  const auto existing = kf::CoordinatedFileIO::readString(*file);
  if (!existing) return kf::unexpected(existing.error());
  kf::Text text = kf::trimmedEndWhitespaceAndNewlines(*existing);
  // An existing "A\n\n\n" with the content "B" gives "A\n\nB"; a note of white space alone gives
  // just "B".
  if (!text.empty()) text += u"\n\n";
  text += content;
  return kf::CoordinatedFileIO::write(kf::toUtf8(text), *file);
}

}  // namespace kestrow::exporting
