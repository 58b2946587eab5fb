#include "app/vault/VaultManager.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include "app/vault/NotePath.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Clock.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/L10n.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::vault {

namespace fs = std::filesystem;

namespace {

// The stem may take at most this many UTF-8 bytes, so that "<stem>.kestrow" stays a name the
// system accepts once the extension is added on file systems that count the stem alone.
constexpr size_t stemByteLimit = 255;

bool replacedInFileName(char32_t scalar) {
  if (scalar == U':' || scalar == U'/' || scalar == U'\\' || kf::isNewline(scalar)) return true;
  const int8_t category = u_charType(static_cast<UChar32>(scalar));
  return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

bool isSpaceOrHyphen(char32_t scalar) { return scalar == U'-' || kf::isWhitespace(scalar); }

// Drops `drop` scalars from both ends.
std::u32string trimScalars(const std::u32string& text, bool (*drop)(char32_t)) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && drop(text[begin])) ++begin;
  while (end > begin && drop(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

kf::Text untitledTitle() {
  return kf::tr("Untitled", "Fallback title and filename for a note without a title");
}

// The entry of `dir` for the NFC name `name`: an existing canonically equivalent entry when
// there is one, else the NFC name itself.
fs::path entryFor(const fs::path& dir, kf::TextView name) {
  const std::string utf8 = kf::toUtf8(kf::nfc(name));
  if (auto existing = kf::resolveExisting(dir, utf8)) return *existing;
  return dir / utf8;
}

bool entryExists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Whether `title` followed by the extension is a name a folder can hold as it is: not empty, no
// folder separator or NUL, and within the 255-byte limit. ("." and ".." name the files
// "..kestrow" and "...kestrow", which are plain names.)
bool canNameItsOwnFile(kf::TextView title) {
  if (title.empty()) return false;
  if (title.find(u'/') != kf::TextView::npos || title.find(u'\0') != kf::TextView::npos) {
    return false;
  }
  return kf::toUtf8(title).size() + 1 + VaultManager::noteExtension.size() <= 255;
}

kf::Text composedName(std::string_view utf8) { return kf::nfc(kf::toUtf16(utf8)); }

// Lists `dirFd` (taken over: closed here) and the folders below it depth first, in the order
// the folders are read. Returns the errno of a failure to read `dirFd` itself (0: none); folders
// below that cannot be read are passed over.
int listFolder(int dirFd, const fs::path& dirPath, const std::optional<kf::Text>& relativePath,
               std::vector<NoteFile>& out) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(dirFd);
    return error;
  }
  constexpr std::string_view suffix = ".kestrow";
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int error = errno;
      ::closedir(dir);
      return error;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // Without a type from the folder read, ask for the entry itself (never through a link).
      struct stat info {};
      isFolder = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(info.st_mode);
    }
    if (isFolder) {
      if (name.front() == '.' || name == VaultManager::mediaFolderName) continue;
      const int childFd =
          ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (childFd < 0) continue;
      kf::Text childRelative = relativePath ? *relativePath + u'/' : kf::Text();
      childRelative += composedName(name);
      (void)listFolder(childFd, dirPath / name, childRelative, out);
      continue;
    }
    // "name.kestrow" with a non-empty name: a file called ".kestrow" has no extension.
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    // Only regular files are notes (a link counts by what it points at): reading a named pipe,
    // socket or device would wait for good or read what is no note.
    bool isFile = entry->d_type == DT_REG;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isFile = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
    }
    if (!isFile) continue;
    out.push_back(NoteFile{.title = composedName(name.substr(0, name.size() - suffix.size())),
                           .relativePath = relativePath,
                           .url = dirPath / name});
  }
}

kf::FsError folderError(const std::error_code& error, const fs::path& path) {
  return kf::FsError::posix(error.value(), "create folder", path);
}

// Makes a new private folder in the temporary folder (with its missing parents) whose name
// starts with `prefix`: mkdtemp picks a name nobody else holds and creates it 0700, so no other
// user can plant or read the vault in a shared /tmp.
kf::Expected<fs::path, kf::FsError> makePrivateTemporaryFolder(const std::string& prefix) {
  const fs::path parent = kf::temporaryFolder();
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return kf::unexpected(folderError(error, parent));
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return kf::unexpected(kf::FsError::posix(errno, "create folder", pattern));
  }
  return fs::path(pattern);
}

}  // namespace

bool isFileNameSafeInstanceID(std::string_view instanceID) {
  if (instanceID.empty() || instanceID == "." || instanceID == "..") return false;
  for (const char c : instanceID) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

kf::Expected<std::unique_ptr<VaultManager>, kf::FsError> VaultManager::makeForLaunch(
    const VaultLaunchRequest& request, const EphemeralVaultRegistration& registerEphemeral) {
  auto makeManager =
      [](const fs::path& url) -> kf::Expected<std::unique_ptr<VaultManager>, kf::FsError> {
    auto manager = std::make_unique<VaultManager>(url, std::make_shared<WriteEchoTracker>());
    if (auto ensured = manager->ensureFolders(); !ensured) return kf::unexpected(ensured.error());
    return manager;
  };
  if (request.vaultPath) {
    std::error_code error;
    fs::create_directories(*request.vaultPath, error);
    if (error) return kf::unexpected(folderError(error, *request.vaultPath));
    return makeManager(*request.vaultPath);
  }
  if (!request.vaultEphemeral) return makeDefault();

  std::optional<std::string> instanceID = request.instanceID;
  if (instanceID && !isFileNameSafeInstanceID(*instanceID)) {
    kf::Logger("VaultManager")
        .error(
            "Instance identifier {} is unfit for file names; the ephemeral vault is named "
            "anon and leaves no marker",
            *instanceID);
    instanceID.reset();
  }
  const auto seconds = static_cast<int64_t>(std::floor(kf::Date::now().unixTime()));
  const std::string prefix =
      "kestrow-dev-" + instanceID.value_or("anon") + "-" + std::to_string(seconds) + "-";
  auto folder = makePrivateTemporaryFolder(prefix);
  if (!folder) return kf::unexpected(folder.error());
  auto manager = makeManager(*folder);
  if (!manager) {
    // Nobody will delete the folder at quit: it is still empty but for what ensureFolders made.
    std::error_code ignored;
    fs::remove_all(*folder, ignored);
    return manager;
  }
  if (registerEphemeral) registerEphemeral(*folder, instanceID);
  return manager;
}

VaultManager::VaultManager(fs::path vaultURL, std::shared_ptr<WriteEchoTracker> echoTracker)
    : vaultURL_(std::move(vaultURL)),
      echoTracker_(std::move(echoTracker)),
      pinStore_(
          std::make_unique<PinStore>(vaultURL_ / stateFolderName / "pins.json", echoTracker_)),
      spellingIgnoreStore_(std::make_unique<SpellingIgnoreStore>(
          vaultURL_ / stateFolderName / "spelling.json", echoTracker_)),
      settingsFile_(vaultURL_ / stateFolderName / "settings.json", StateFileFormat::unversioned,
                    echoTracker_),
      smartFoldersFile_(vaultURL_ / stateFolderName / "smartFolders.json",
                        StateFileFormat::unversioned, echoTracker_) {}

kf::Expected<fs::path, kf::FsError> VaultManager::defaultVaultURL() {
  const fs::path support = kf::applicationSupportFolder();
  std::error_code error;
  fs::create_directories(support, error);
  if (error) return kf::unexpected(folderError(error, support));
  return support / "Vault";
}

kf::Expected<std::unique_ptr<VaultManager>, kf::FsError> VaultManager::makeDefault() {
  auto url = defaultVaultURL();
  if (!url) return kf::unexpected(url.error());
  auto manager = std::make_unique<VaultManager>(*url, std::make_shared<WriteEchoTracker>());
  if (auto ensured = manager->ensureFolders(); !ensured) return kf::unexpected(ensured.error());
  return manager;
}

kf::Expected<void, kf::FsError> VaultManager::ensureFolders() const {
  for (const fs::path& folder : {vaultURL_ / stateFolderName, vaultURL_ / mediaFolderName,
                                 vaultURL_ / stateFolderName / "themes"}) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return kf::unexpected(folderError(error, folder));
  }
  return {};
}

kf::Text VaultManager::fileName(kf::TextView title) {
  kf::Text kept;
  kept.reserve(title.size());
  for (const kf::Range range : kf::graphemeRanges(title)) {
    const kf::TextView character =
        title.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
    if (character == u"[" || character == u"]" || character == u"|" || character == u"#") {
      continue;
    }
    kept += character;
  }
  const kf::Text composed = kf::nfc(kf::trimmedWhitespaceAndNewlines(kept));

  // Replace, then shrink every run of hyphens to one (what repeating "--" -> "-" comes to).
  std::u32string stem;
  stem.reserve(composed.size());
  for (char32_t scalar : kf::scalars(composed)) {
    if (replacedInFileName(scalar)) scalar = U'-';
    if (scalar == U'-' && !stem.empty() && stem.back() == U'-') continue;
    stem.push_back(scalar);
  }
  stem = trimScalars(stem, isSpaceOrHyphen);
  const size_t dots = stem.find_first_not_of(U'.');
  stem.erase(0, dots == std::u32string::npos ? stem.size() : dots);

  kf::Text result = stem.empty() ? untitledTitle() : kf::fromScalars(stem);
  while (kf::toUtf8(result).size() > stemByteLimit) result = kf::dropLastChars(result, 1);
  return result;
}

namespace {

// True when `folder` is already in the form normalizedFolder gives: pieces joined by single
// slashes, none empty or hidden, the first not the media folder. The listing produces folders
// in this form, so the common case needs no splitting and joining.
bool isNormalizedFolder(kf::TextView folder) {
  if (folder.empty() || folder.front() == u'/' || folder.back() == u'/') return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = folder.find(u'/', start);
    const kf::TextView piece =
        folder.substr(start, slash == kf::TextView::npos ? kf::TextView::npos : slash - start);
    if (piece.empty() || piece.front() == u'.') return false;
    if (start == 0 && piece.size() == VaultManager::mediaFolderName.size() &&
        kf::toUtf8(piece) == VaultManager::mediaFolderName) {
      return false;
    }
    if (slash == kf::TextView::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

std::optional<kf::Text> VaultManager::normalizedFolder(const std::optional<kf::Text>& folder) {
  if (!folder || folder->empty()) return std::nullopt;
  if (isNormalizedFolder(*folder)) return folder;
  std::vector<kf::TextView> pieces;
  const kf::TextView text = *folder;
  size_t start = 0;
  while (start <= text.size()) {
    size_t slash = text.find(u'/', start);
    if (slash == kf::TextView::npos) slash = text.size();
    if (slash > start) pieces.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  if (pieces.empty()) return std::nullopt;
  for (const kf::TextView piece : pieces) {
    if (piece.front() == u'.') return std::nullopt;  // ".", ".." and hidden folders
  }
  if (pieces.front() == kf::toUtf16(mediaFolderName)) return std::nullopt;
  kf::Text joined;
  for (const kf::TextView piece : pieces) {
    if (!joined.empty()) joined += u'/';
    joined += piece;
  }
  return joined;
}

fs::path VaultManager::fileURL(kf::TextView title, const std::optional<kf::Text>& folder) const {
  fs::path url = vaultURL_;
  if (const auto accepted = normalizedFolder(folder)) {
    const kf::TextView text = *accepted;
    size_t start = 0;
    while (start < text.size()) {
      size_t slash = text.find(u'/', start);
      if (slash == kf::TextView::npos) slash = text.size();
      url = entryFor(url, text.substr(start, slash - start));
      start = slash + 1;
    }
  }
  kf::Text stem = fileName(title);
  if (!kf::textEqual(stem, title) && canNameItsOwnFile(title)) {
    // A file made outside the program whose name the title rule would change (".ideas",
    // listed as the note ".ideas"): the note is that file, never a new one of the cleaned name.
    kf::Text own(title);
    own += u'.';
    own += kf::toUtf16(noteExtension);
    if (auto existing = kf::resolveExisting(url, kf::toUtf8(kf::nfc(own)))) return *existing;
  }
  stem += u'.';
  stem += kf::toUtf16(noteExtension);
  return entryFor(url, stem);
}

bool VaultManager::isVaultFolderPresent() const {
  if (heldUnavailable_) return false;
  struct stat info {};
  return ::stat(vaultURL_.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

kf::Expected<std::vector<NoteFile>, kf::FsError> VaultManager::listNoteFiles() const {
  std::vector<NoteFile> files;
  const int rootFd = ::open(vaultURL_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return kf::unexpected(kf::FsError::posix(errno, "open folder", vaultURL_));
  if (const int error = listFolder(rootFd, vaultURL_, std::nullopt, files); error != 0) {
    return kf::unexpected(kf::FsError::posix(error, "read folder", vaultURL_));
  }
  return files;
}

kf::Expected<void, kf::FsError> VaultManager::moveFile(const fs::path& from, const fs::path& to,
                                                       kf::TextView oldVaultPath,
                                                       kf::TextView newVaultPath) {
  if (!entryExists(from) || from == to) return {};
  // Never onto another note's file: two titles can share a file name.
  if (auto moved = kf::CoordinatedFileIO::move(from, to, kf::ExistingFile::keep); !moved) {
    return kf::unexpected(moved.error());
  }
  echoTracker_->recordPathEvent(from, to);
  migratePin(oldVaultPath, newVaultPath);
  return {};
}

kf::Expected<void, kf::FsError> VaultManager::renameNote(kf::TextView oldTitle,
                                                         kf::TextView newTitle,
                                                         const std::optional<kf::Text>& folder) {
  return moveFile(fileURL(oldTitle, folder), fileURL(newTitle, folder),
                  joinRelativePath(folder, oldTitle), joinRelativePath(folder, newTitle));
}

kf::Expected<void, kf::FsError> VaultManager::moveNote(kf::TextView title,
                                                       const std::optional<kf::Text>& oldFolder,
                                                       const std::optional<kf::Text>& newFolder) {
  return moveFile(fileURL(title, oldFolder), fileURL(title, newFolder),
                  joinRelativePath(oldFolder, title), joinRelativePath(newFolder, title));
}

kf::Expected<void, kf::FsError> VaultManager::trashNote(kf::TextView vaultPath) {
  // A vault folder that went away has no file to trash: the note is not gone, only out of reach.
  if (!isVaultFolderPresent()) {
    return kf::unexpected(kf::FsError::posix(ENOENT, "the vault folder is away", vaultURL_));
  }
  const SplitPath split = splitRelativePath(vaultPath);
  const fs::path url = fileURL(split.name, split.folder);
  // A save still on its way would bring the file back after the trash.
  kf::CoordinatedFileIO::waitForBackgroundWrites(url);
  if (!entryExists(url)) return {};
  if (auto trashed = kf::moveToTrash(url); !trashed) return kf::unexpected(trashed.error());
  echoTracker_->recordPathEvent(url);
  return {};
}

void VaultManager::migratePin(kf::TextView oldPath, kf::TextView newPath) {
  const kf::Date now = kf::systemClock().now();
  PinState state = pinStore_->load();
  if (kf::textEqual(oldPath, newPath) || !PinState::isPinned(oldPath, state.entries)) return;
  state = PinState::migrate(oldPath, newPath, now, std::move(state));
  if (auto saved = pinStore_->save(state); !saved) {
    logger_.error("Failed to migrate pin {} -> {}: {}", kf::toUtf8(oldPath), kf::toUtf8(newPath),
                  kf::pub(saved.error().message));
  }
}

VaultSettings VaultManager::loadSettings() const {
  return loadVaultSettings(settingsFile_, logger_);
}

kf::Expected<void, StateFileError> VaultManager::saveSettings(const VaultSettings& settings) const {
  return saveVaultSettings(settingsFile_, settings, logger_);
}

SmartFolderStore VaultManager::loadSmartFolders() const {
  return vault::loadSmartFolders(smartFoldersFile_, logger_);
}

kf::Expected<void, StateFileError> VaultManager::saveSmartFolders(
    const SmartFolderStore& store) const {
  return vault::saveSmartFolders(smartFoldersFile_, store, logger_);
}

}  // namespace kestrow::vault
