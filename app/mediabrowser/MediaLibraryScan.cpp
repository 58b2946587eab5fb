/*
 * Loads the media library by joining two sources: the names that notes reference, gathered from
 * cached or freshly parsed documents, and the files found by walking the media folders.
 * `loadMedia` builds the reference index on the main thread, yielding between batches of notes,
 * then walks the folders in the background and attaches notes to files by normalized relative
 * path. `readMediaReferences` runs a similar note pass over several vaults without yielding and
 * reports whether a note could not be read. Both get their documents from `noteDocument`.
 */
#include "app/mediabrowser/MediaLibraryScan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "app/media/MediaFiles.h"
#include "app/media/OrphanedMediaCleanup.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NotePath.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Exec.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::mediabrowser {

namespace fs = std::filesystem;

namespace {

constexpr double videoAspectRatio = 16.0 / 9.0;
// The note pass gives the main loop a turn after this many notes.
constexpr size_t notesPerTurn = 64;

// The same visible name can be stored as "é" in one code point or as "e" plus a combining accent.
// NFC makes both one key, so in `loadMedia` a note's spelling still finds the file.
std::string nfcText(std::string_view text) { return kf::toUtf8(kf::nfc(kf::toUtf16(text))); }

bool isListedExtension(const fs::path& file) {
  const std::string extension =
      kf::toUtf8(kf::lowerPosix(kf::toUtf16(file.extension().string())));
  // "IMG.PNG" becomes ".png" and then "png". A name without extension gives "" and a trailing dot
  // gives ".", both too short to have anything after the dot.
  if (extension.size() < 2) return false;
  const std::string_view bare = std::string_view(extension).substr(1);
  return media::imageMediaExtensions().contains(bare) || media::videoMediaExtensions().contains(bare);
}

kf::Date dateOf(const statx_timestamp& stamp) {
  return kf::Date::fromUnix(static_cast<double>(stamp.tv_sec) +
                            static_cast<double>(stamp.tv_nsec) / 1e9);
}

// Size and dates in one request, the link itself never followed.
void readFileDates(const fs::path& file, MediaFileItem& item) {
  struct statx status {};
  if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_SIZE | STATX_MTIME | STATX_BTIME, &status) != 0) {
    // The caller still lists the file, with size 0 and its dates in the distant past.
    return;
  }
  // `stx_mask` tells which of the requested fields the file system really filled in; a missing one
  // leaves the item's default in place.
  if ((status.stx_mask & STATX_SIZE) != 0) item.fileSize = static_cast<int64_t>(status.stx_size);
  if ((status.stx_mask & STATX_MTIME) != 0) item.modifiedDate = dateOf(status.stx_mtime);
  if ((status.stx_mask & STATX_BTIME) != 0) {
    item.createdDate = dateOf(status.stx_btime);
    // Linux records no date of arrival in a folder: the birth time stands in for it.
    item.addedDate = item.createdDate;
  }
}

void scanFolder(const fs::path& folder, std::set<std::string>& seen,
                std::vector<MediaFileItem>& result) {
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                        error);
  if (error) return;
  // With the folder "/v/media", the file "/v/media/a/b.png" loses the prefix "/v/media/" and gets
  // the id "a/b.png".
  const std::string prefix = folder.string() + "/";
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) {
      error.clear();
      continue;
    }
    const fs::path& path = walk->path();
    const std::string name = path.filename().string();
    if (name.starts_with('.') || !kf::isValidUtf8(name)) {
      // Skipping the entry alone would still let the walk descend into a hidden folder.
      walk.disable_recursion_pending();
      continue;
    }
    std::error_code statusError;
    const fs::file_status status = fs::symlink_status(path, statusError);
    // Folders stop here as well, but the walk still enters them on its next step.
    if (statusError || !fs::is_regular_file(status)) continue;
    if (!isListedExtension(path)) continue;
    const std::string full = path.string();
    if (!full.starts_with(prefix)) continue;
    std::string relative = full.substr(prefix.size());
    // The set holds the normalized spelling while `id` keeps the one on disk. `seen` spans the
    // whole scan, so "a.png" from an earlier folder hides the one in a later folder.
    if (!kf::isValidUtf8(relative) || !seen.insert(nfcText(relative)).second) continue;
    MediaFileItem item;
    item.filename = name;
    item.id = std::move(relative);
    item.url = path;
    readFileDates(path, item);
    item.isVideo = media::isVideoMediaReference(item.filename);
    item.aspectRatio = item.isVideo
                           ? videoAspectRatio
                           : media::mediaImageAspectRatio(path).value_or(1.0);
    result.push_back(std::move(item));
  }
}

// Prefers the cached parse and otherwise reads and parses the file. `unreadable` is set when the
// read fails and is not reset here, so callers pass a fresh false for each note.
std::shared_ptr<const document::DocumentNode> noteDocument(const vault::NoteRef& note, vault::ParsedNoteCache* cache,
                                       const vault::VaultManager& manager,
                                       std::optional<sync::SyncEngine>& engine,
                                       const markup::PrefixMapping& mapping,
                                       markup::ParseFlags flags, bool& unreadable) {
  if (cache != nullptr) {
    if (const auto cached = cache->cachedNote(note.vaultPath); cached && cached->document) {
      return cached->document;
    }
  }
  const vault::SplitPath split = vault::splitRelativePath(note.vaultPath);
  const auto text = kf::CoordinatedFileIO::readString(manager.fileURL(split.name, split.folder));
  if (!text) {
    unreadable = true;
    return nullptr;
  }
  // Built at the first note the cache cannot answer and kept by the caller for the rest of its
  // pass; a fully cached vault needs no engine.
  if (!engine) engine.emplace(mapping, [] { return nullptr; }, [] { return nullptr; });
  return engine->syncSynchronous(note.vaultPath, *text, {}, flags, std::nullopt).document;
}

}  // namespace

std::vector<fs::path> mediaScanFolders(const fs::path& vaultURL) {
  std::vector<fs::path> folders;
  const std::string folderName(media::mediaFolderName);
  if (const auto root = media::externalMediaRoot()) folders.push_back(*root / folderName);
  folders.push_back(vaultURL / folderName);
  folders.push_back(media::appMediaDirectory());
  return folders;
}

std::vector<MediaFileItem> scanMediaFiles(const std::vector<fs::path>& folders) {
  std::set<std::string> seen;
  std::vector<MediaFileItem> result;
  for (const auto& folder : folders) scanFolder(folder, seen, result);
  return result;
}

kf::Task<void> loadMedia(std::shared_ptr<MediaBrowserViewModel> model,
                         vault::VaultStore& vaultStore,
                         std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
                         std::shared_ptr<vault::VaultManager> vaultManager,
                         markup::PrefixMapping prefixMapping) {
  kf::assertMain();
  // Taken before the first suspension, so a deletion or a second load during the waits below makes
  // this result stale.
  const uint64_t generation = model->beginLoad();
  MediaReferenceIndex index;
  std::optional<sync::SyncEngine> engine;
  // A copy, because the store may change while the loop gives up its turn; the store itself is not
  // read again after this.
  const std::vector<vault::NoteRef> notes = vaultStore.notes().get();
  for (size_t position = 0; position < notes.size(); ++position) {
    const vault::NoteRef& note = notes[position];
    bool unreadable = false;
    const std::shared_ptr<const document::DocumentNode> document =
        noteDocument(note, parsedNoteCache.get(), *vaultManager, engine, prefixMapping, {},
                     unreadable);
    if (unreadable) continue;
    if (document) {
      for (const document::ItemNode* item : document->flattenedItems()) {
        for (const auto& name : media::referencedMediaFileNames(*item)) {
          index[nfcText(name)].push_back({.vaultPath = note.vaultPath, .noteTitle = note.title});
        }
      }
    }
    // With 64 notes per turn the loop pauses after positions 63, 127 and so on.
    if (position % notesPerTurn == notesPerTurn - 1) co_await kf::nextTurn();
  }
  const std::vector<fs::path> folders = mediaScanFolders(vaultManager->vaultURL());
  // The task waits for the walk, so the walk may borrow its folders.
  std::vector<MediaFileItem> items = co_await kf::onBackground(
      kf::TaskPriority::userInitiated, [&folders] { return scanMediaFiles(folders); });
  for (auto& item : items) {
    // Normalized like the index keys; a file without an entry keeps its empty list and so counts
    // as orphaned.
    if (const auto found = index.find(nfcText(item.id)); found != index.end()) {
      item.referencingNotes = found->second;
    }
  }
  model->finishLoad(generation, std::move(items));
}

MediaReferencePass readMediaReferences(const std::vector<media::MediaReferenceVault>& vaults) {
  kf::assertMain();
  MediaReferencePass pass;
  for (const auto& source : vaults) {
    if (source.vaultStore == nullptr || source.vaultManager == nullptr) continue;
    std::optional<sync::SyncEngine> engine;
    for (const auto& note : source.vaultStore->notes().get()) {
      bool unreadable = false;
      const std::shared_ptr<const document::DocumentNode> document =
          noteDocument(note, source.parsedNoteCache, *source.vaultManager, engine,
                       source.prefixMapping, source.flags, unreadable);
      // The pass goes on, so the references of the readable notes are still collected for the
      // caller.
      if (unreadable) pass.complete = false;
      if (!document) continue;
      for (const auto& name : media::mediaNamesReferencedBy(*document)) {
        pass.references[name].push_back({.vaultPath = note.vaultPath, .noteTitle = note.title});
      }
    }
  }
  return pass;
}

}  // namespace kestrow::mediabrowser
