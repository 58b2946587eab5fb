/*
 * Creates, duplicates, renames, reads and deletes notes of the bound vault, keeping files, store,
 * list and selection in step. When a call makes a file, it writes without replacing an existing
 * one, then registerWrittenNote enters the note in the metadata and the store, resyncs the list
 * and selects it. Deletion runs the other way: media names are gathered while the text can still
 * be read, the file is trashed, and only then do store, cache, search index and pins forget the
 * note. Private helpers that dereference deps_ rely on their caller having checked hasVault first.
 * The calls that change notes assert the main thread.
 */
#include <cerrno>
#include <string>
#include <system_error>

#include "app/editor/Note.h"
#include "app/media/MediaFiles.h"
#include "app/media/OrphanedMediaCleanup.h"
#include "app/notelist/NoteListViewModel.h"
#include "app/shell/ParsedNoteLoader.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/NotePath.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/document/DocumentNode.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::notelist {

namespace {

// How many names a creation tries when each one it picked was taken on disk meanwhile.
constexpr int maxCreationAttempts = 64;

// Anything at `path`, a dangling link included, occupies the name.
bool isOccupied(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status looks at the name itself and does not follow a link, which is why a link
  // without a target still counts. The error_code overload keeps a failed lookup from throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

// Needs a bound vault: deps_ is dereferenced without a check.
std::filesystem::path NoteListViewModel::fileOf(const kf::Text& vaultPath) const {
  const vault::SplitPath split = vault::splitRelativePath(vaultPath);
  return deps_.get()->vaultManager->fileURL(split.name, split.folder);
}

// The guard for the rest of this code: once it holds, vaultManager and vaultStore can be used
// without a test. The other dependencies (metadata store, parsed-note cache, search index, parse
// settings) may still be null and are tested where they are used.
bool NoteListViewModel::hasVault() const {
  const auto& deps = deps_.get();
  return deps && deps->vaultManager != nullptr && deps->vaultStore != nullptr;
}

// Needs a bound vault. Callers ask right before they touch files, since the folder can go away
// while the vault stays bound.
bool NoteListViewModel::isVaultFolderAway() const {
  return !deps_.get()->vaultManager->isVaultFolderPresent();
}

// Titles of every listed note, whatever its folder. A note "Plan" in one folder therefore makes
// "Plan" a taken title for a new note in another.
std::vector<kf::Text> NoteListViewModel::storeTitles() const {
  std::vector<kf::Text> titles;
  const auto& refs = deps_.get()->vaultStore->notes().get();
  titles.reserve(refs.size());
  for (const auto& ref : refs) titles.push_back(ref.title);
  return titles;
}

// Picks a title, tests its file name and writes, round after round, until a write succeeds or
// fails for good. The title returned can differ from `base`, so callers must register the returned
// one. Needs a bound vault.
kf::Expected<NoteListViewModel::WrittenNote, kf::FsError> NoteListViewModel::writeUnderFreeTitle(
    const kf::Text& base, const std::optional<kf::Text>& folder, const std::string& text) {
  std::vector<kf::Text> taken = storeTitles();
  for (int attempt = 0;; ++attempt) {
    // A title the store does not know may still name a file (one not listed yet, or another
    // title the file naming maps to the same name): the next number is taken then, and the
    // write itself never replaces a file that appeared since.
    const kf::Text title = uniqueTitle(base, taken);
    const std::filesystem::path url = deps_.get()->vaultManager->fileURL(title, folder);
    if (!isOccupied(url)) {
      auto written = kf::CoordinatedFileIO::write(text, url, kf::ExistingFile::keep);
      if (written) return WrittenNote{.title = title, .url = url};
      // Only EEXIST, a file that appeared between the test above and the write, leads to another
      // name. Any other error goes back at once, as a new title would not cure it.
      if (written.error().code != EEXIST || attempt >= maxCreationAttempts) {
        return kf::unexpected(written.error());
      }
    }
    // Each rejected title joins the taken ones, so the next round cannot be offered it again.
    // Without this the loop would keep testing the same name.
    taken.push_back(title);
  }
}

// The shared last step of every creation, to be called only after the file is on disk. `text` must
// be the very bytes written, because the echo tracker is given them to know this write by. Returns
// the vault path under which the note is now listed and selected.
kf::Text NoteListViewModel::registerWrittenNote(const WrittenNote& written,
                                                const std::optional<kf::Text>& folder,
                                                const std::string& text, kf::Date createdAt,
                                                kf::Date updatedAt) {
  const auto& deps = *deps_.get();
  // Recorded before anything else here, so that the tracker knows the write before the store and
  // the list change.
  deps.vaultManager->echoTracker()->recordWrite(written.url, std::string_view(text));
  const kf::Text vaultPath = vault::joinRelativePath(folder, written.title);
  // A metadata store given with the dependencies wins; otherwise the vault store's own is used.
  vault::NoteMetadataStore& metadata = deps.noteMetadataStore != nullptr
                                           ? *deps.noteMetadataStore
                                           : deps.vaultStore->metadataStore();
  // Has to come before the store's upsert: the note's first-seen date and content hash are taken
  // from the entry it returns.
  const vault::NoteMetadataStore::Entry entry = metadata.upsert(vaultPath, createdAt);
  deps.vaultStore->upsert(vault::NoteRef{.vaultPath = vaultPath,
                                         .title = written.title,
                                         .relativePath = folder,
                                         .createdAt = createdAt,
                                         .updatedAt = updatedAt,
                                         .firstSeenAt = entry.firstSeenAt,
                                         .contentHash4kb = entry.contentHash4kb});
  // The list takes in the new note before the selection moves to it.
  resyncAfterOwnChange();
  setSelectedVaultPath(vaultPath);
  return vaultPath;
}

// Uses the injected calendar's time zone and kind when there is one, else the current ones. Near
// midnight the zone decides which day names the note.
kf::Text NoteListViewModel::todayTitle() const {
  const kf::TimeZone zone = calendar_ ? calendar_->timeZone() : kf::TimeZone::current();
  const kf::CalendarKind kind = calendar_ ? calendar_->kind() : kf::CalendarKind::current;
  return kf::formatDate(clock_->now(), "yyyy-MM-dd", kf::currentLocaleId(), zone, kind);
}

// Makes an empty note in the vault root and returns its vault path, or null when nothing was made.
// A null title is treated like an empty one and ends up as today's date. If the title is taken,
// writeUnderFreeTitle finds another, so the call does not open an existing note.
std::optional<kf::Text> NoteListViewModel::createNote(const std::optional<kf::Text>& title) {
  kf::assertMain();
  if (!hasVault()) return std::nullopt;
  kf::Text base = editor::sanitizedTitle(title ? *title : kf::Text());
  // A title made only of characters a title drops names no note: today's date stands in.
  if (base.empty()) base = editor::sanitizedTitle(todayTitle());
  base = kf::nfc(base);
  // A vault folder that went away (renamed, deleted, unmounted) is not made again around a
  // new note, and a folder standing in its place is not the vault.
  if (isVaultFolderAway()) {
    logger_.error("Failed to create note: {}", kf::pub(std::string("the vault folder is away")));
    // An empty error tells observers that no file operation was tried; a failed write below passes
    // its own error along.
    noteCreationFailed_.emit(std::nullopt);
    return std::nullopt;
  }
  const kf::Date createdAt = clock_->now();
  auto written = writeUnderFreeTitle(base, std::nullopt, std::string());
  if (!written) {
    logger_.error("Failed to create note: {}", kf::pub(written.error().message));
    noteCreationFailed_.emit(written.error());
    return std::nullopt;
  }
  // The creation date was read before the write and the update date is read after it, so the
  // latter is not the earlier of the two unless the clock was set back.
  return registerWrittenNote(*written, std::nullopt, std::string(), createdAt, clock_->now());
}

// Opens the note a link names, or creates it empty when there is none. Unlike createNote it never
// settles for a numbered title, since the link would not lead to such a note. The checks run from
// cheap to costly: a listed path, then an occupied file name, then the write.
std::optional<kf::Text> NoteListViewModel::createNoteFromLinkTarget(const kf::Text& target) {
  kf::assertMain();
  if (!hasVault()) return std::nullopt;
  const kf::Text trimmed = kf::trimmedWhitespaceAndNewlines(target);
  if (trimmed.empty()) return std::nullopt;
  // Normalized to NFC before splitting, so that a target typed with combining marks finds the note
  // listed under the composed spelling.
  const vault::SplitPath split = vault::splitRelativePath(kf::nfc(trimmed));
  const kf::Text title = kf::nfc(editor::sanitizedTitle(split.name));
  if (title.empty()) return std::nullopt;
  const std::optional<kf::Text> folder = vault::VaultManager::normalizedFolder(split.folder);
  // A target that names a folder which normalizes to nothing differs from one that names no
  // folder: the second is meant for the root and goes on.
  if (split.folder && !folder) {
    // The file would land in the vault root (or in a hidden or media folder): refused.
    logger_.error("Failed to create note from link target: {}",
                  kf::pub(std::string("not a note folder")));
    return std::nullopt;
  }
  const auto& deps = *deps_.get();
  const kf::Text vaultPath = vault::joinRelativePath(folder, title);
  // A listed note is selected without looking at the disk, so this works even while the vault
  // folder is away.
  if (deps.vaultStore->byPath().contains(kf::nfc(vaultPath))) {
    setSelectedVaultPath(vaultPath);
    return vaultPath;
  }
  const std::filesystem::path url = deps.vaultManager->fileURL(title, folder);
  if (isOccupied(url)) {
    // Another title maps to this file: the link opens the note that owns it.
    if (auto owner = noteOwningFile(folder, url)) {
      setSelectedVaultPath(*owner);
      return owner;
    }
    logger_.error("Failed to create note from link target: {}",
                  kf::pub(std::string("a file that is no listed note has its name")));
    return std::nullopt;
  }
  // Asked only now, because the paths above that open an existing note create nothing.
  if (isVaultFolderAway()) {
    logger_.error("Failed to create note from link target: {}",
                  kf::pub(std::string("the vault folder is away")));
    return std::nullopt;
  }
  const kf::Date createdAt = clock_->now();
  // `keep` makes the write fail if a file has appeared since isOccupied was asked. The call then
  // gives up instead of trying another name.
  if (auto written = kf::CoordinatedFileIO::write(std::string(), url, kf::ExistingFile::keep);
      !written) {
    logger_.error("Failed to create note from link target: {}", kf::pub(written.error().message));
    return std::nullopt;
  }
  return registerWrittenNote(WrittenNote{.title = title, .url = url}, folder, std::string(),
                             createdAt, clock_->now());
}

// Finds the listed note whose file is `url`, first by the file's stem, then by asking the file
// system about each note in the same folder. The second way costs a disk lookup per note, so it
// runs only when the first finds nothing. Null means that no listed note owns the file.
std::optional<kf::Text> NoteListViewModel::noteOwningFile(const std::optional<kf::Text>& folder,
                                                          const std::filesystem::path& url) const {
  // The store lists a file under its own stem, which the file naming need not map back to it.
  const auto& byPath = deps_.get()->vaultStore->byPath();
  const kf::Text stem = kf::nfc(kf::toUtf16(url.stem().string()));
  if (const auto found = byPath.find(vault::joinRelativePath(folder, stem));
      found != byPath.end()) {
    return found->second.vaultPath;
  }
  // The same file under another spelling (a file system blind to case).
  for (const auto& ref : deps_.get()->vaultStore->notes().get()) {
    if (ref.relativePath != folder) continue;
    const auto listed = url.parent_path() / (kf::toUtf8(ref.title) + "." +
                                             std::string(vault::VaultManager::noteExtension));
    std::error_code error;
    // `equivalent` compares the files themselves, not their spelling: on a disk blind to case,
    // "plan.x" and "Plan.x" are one file. When a listed note's file is missing it sets the error
    // and returns false, so that note is passed over.
    if (std::filesystem::equivalent(listed, url, error)) return ref.vaultPath;
  }
  return std::nullopt;
}

// Copies a note's text into a new file in the same folder, registers it and selects the copy. The
// text is read from the file, not from the parsed-note cache. An unknown path returns null.
std::optional<kf::Text> NoteListViewModel::duplicateNote(const kf::Text& vaultPath) {
  kf::assertMain();
  if (!hasVault()) return std::nullopt;
  const auto& byPath = deps_.get()->vaultStore->byPath();
  const auto found = byPath.find(kf::nfc(vaultPath));
  if (found == byPath.end()) return std::nullopt;
  if (isVaultFolderAway()) {
    logger_.error("Failed to write duplicate note {}: {}", kf::toUtf8(vaultPath),
                  kf::pub(std::string("the vault folder is away")));
    noteCreationFailed_.emit(std::nullopt);
    return std::nullopt;
  }
  // A copy, not a reference: registering the duplicate changes the store that `found` points into.
  const vault::NoteRef source = found->second;
  auto text = kf::CoordinatedFileIO::readString(
      deps_.get()->vaultManager->fileURL(source.title, source.relativePath));
  if (!text) {
    logger_.error("Failed to read source note for duplicate {}: {}", kf::toUtf8(vaultPath),
                  kf::pub(text.error().message));
    return std::nullopt;
  }
  // The source's own title is among the taken ones, so a title that sanitizing leaves alone leads
  // to a different one for the copy. If sanitizing leaves nothing, the name the vault uses for the
  // file stands in.
  kf::Text base = kf::nfc(editor::sanitizedTitle(source.title));
  if (base.empty()) base = vault::VaultManager::fileName(source.title);
  // Converted once, so that the file and the echo tracker get the same bytes.
  const std::string bytes = kf::toUtf8(*text);
  const kf::Date createdAt = clock_->now();
  auto written = writeUnderFreeTitle(base, source.relativePath, bytes);
  if (!written) {
    logger_.error("Failed to write duplicate note {}: {}",
                  kf::toUtf8(vault::joinRelativePath(source.relativePath, base)),
                  kf::pub(written.error().message));
    return std::nullopt;
  }
  return registerWrittenNote(*written, source.relativePath, bytes, createdAt, createdAt);
}

// Returns true once the file is out of the way and every trace of the note is dropped. Up to the
// trashing step nothing is changed, so a failure leaves the note as it was.
bool NoteListViewModel::deleteNote(const kf::Text& vaultPath) {
  kf::assertMain();
  if (!hasVault()) return false;
  const auto& deps = *deps_.get();
  // With the vault folder away the file is out of reach, not gone: nothing changes.
  if (!deps.vaultManager->isVaultFolderPresent()) {
    logger_.error("Failed to delete note: the vault folder is unavailable");
    noteDeleteFailed_.emit(vaultPath, std::nullopt);
    return false;
  }
  // Sent before the outcome is known, while the file still exists. If trashing fails,
  // noteDeleteFailed follows, so an observer must not take this signal as proof of deletion.
  noteWillBeDeleted_.emit(vaultPath);
  // Taken while the file is still there.
  const std::vector<std::string> candidates = mediaNamesOfNote(vaultPath);
  kf::Expected<void, kf::FsError> trashed;
  if (trashFile) {
    // A replacement for the trash is called only when something is at the path. A note whose file
    // is already gone skips it and is still removed from the list.
    if (const auto file = fileOf(vaultPath); isOccupied(file)) trashed = trashFile(file);
  } else {
    trashed = deps.vaultManager->trashNote(vaultPath);
  }
  if (!trashed) {
    // The note stays listed and selected, and its media stay: the file still refers to them.
    logger_.error("Failed to delete note: {}", kf::pub(trashed.error().message));
    noteDeleteFailed_.emit(vaultPath, trashed.error());
    return false;
  }
  // Cleared before the store drops the note, so the selection does not point at a path that is no
  // longer listed.
  if (const auto selected = selectedVaultPath_.get();
      selected && kf::textEqual(*selected, vaultPath)) {
    setSelectedVaultPath(std::nullopt);
  }
  deps.vaultStore->remove(kf::nfc(vaultPath));
  if (deps.parsedNoteCache) deps.parsedNoteCache->remove(vaultPath);
  if (deps.searchIndex) deps.searchIndex->removeNote(vaultPath);
  // A pin left behind would pin the next note given this title.
  if (vault::PinState::isPinned(kf::nfc(vaultPath), deps.vaultManager->pinStore().load().entries)) {
    setVaultSyncedPin(kf::nfc(vaultPath), false);
  }
  resyncAfterOwnChange();
  // Comes last because the cleanup is handed the store and the cache to search for references: the
  // deleted note has to be out of both, or its own media would still count as used.
  deleteOrphanedMediaIfEnabled(candidates);
  return true;
}

// Reads the file each time, without the cache. An unbound vault is reported as ENOENT, so callers
// have one kind of error to handle.
kf::Expected<kf::Text, kf::FsError> NoteListViewModel::readNoteText(
    const kf::Text& vaultPath) const {
  if (!hasVault()) {
    return kf::unexpected(kf::FsError{.code = ENOENT, .message = "no vault is bound"});
  }
  auto text = kf::CoordinatedFileIO::readString(fileOf(vaultPath));
  if (!text) return kf::unexpected(kf::FsError(text.error()));
  return *text;
}

// The rename itself is left to the service; here its result is logged or followed by a resync.
// Without a service, whether the callback is unset or returns null, the answer is null and nothing
// is logged. The returned path is the service's, and callers should go on with it instead of the
// old one.
std::optional<kf::Text> NoteListViewModel::renameNote(const kf::Text& vaultPath,
                                                      const kf::Text& newTitle) {
  kf::assertMain();
  editor::NoteRenameService* service = renameService ? renameService() : nullptr;
  if (service == nullptr) return std::nullopt;
  auto renamed = service->renameNote(vaultPath, newTitle);
  if (!renamed) {
    logger_.error("renameNote failed: {}",
                  kf::pub(editor::describeNoteRenameFailure(renamed.error())));
    return std::nullopt;
  }
  // Whoever follows the rename (the browser's highlight and search, the rendered pane's title)
  // finds the note under its new path at once.
  resyncAfterOwnChange();
  return *renamed;
}

// Lists the media files a note refers to, from the cached document or else by parsing the file. An
// unreadable note gives an empty list, which makes the later cleanup do nothing. A file used by
// two items appears twice.
std::vector<std::string> NoteListViewModel::mediaNamesOfNote(const kf::Text& vaultPath) {
  kf::assertMain();
  if (!hasVault()) return {};
  const auto& deps = *deps_.get();
  std::shared_ptr<const document::DocumentNode> document;
  if (deps.parsedNoteCache) {
    if (const auto cached = deps.parsedNoteCache->cachedNote(vaultPath))
      document = cached->document;
  }
  if (!document) {
    auto text = kf::CoordinatedFileIO::readString(fileOf(vaultPath));
    if (!text) return {};
    // A throwaway engine whose two callbacks supply null. It gets the window's prefixes and flags,
    // because they affect which items, and so which media references, the parse finds.
    sync::SyncEngine engine(
        prefixMapping(), [] { return nullptr; }, [] { return nullptr; });
    document =
        engine.syncSynchronous(vaultPath, *text, disabledPrefixes(), parseFlags(), std::nullopt)
            .document;
  }
  std::vector<std::string> names;
  if (!document) return names;
  for (const document::ItemNode* item : document->flattenedItems()) {
    for (auto& name : media::referencedMediaFileNames(*item)) names.push_back(std::move(name));
  }
  return names;
}

// Does nothing unless the setting is on and there are candidates. The candidates are only names
// the deleted note used; the store, cache and parse settings are passed along so that references
// from the remaining notes can be found.
void NoteListViewModel::deleteOrphanedMediaIfEnabled(const std::vector<std::string>& candidates) {
  kf::assertMain();
  if (!settings().boolForKey(autoDeleteOrphanedMediaKey) || candidates.empty() || !hasVault()) {
    return;
  }
  const auto& deps = *deps_.get();
  media::OrphanedMediaCleanup cleanup{.vaultURL = deps.vaultManager->vaultURL(),
                                      .referencingVaults = {media::MediaReferenceVault{
                                          .vaultStore = deps.vaultStore,
                                          .parsedNoteCache = deps.parsedNoteCache.get(),
                                          .vaultManager = deps.vaultManager.get(),
                                          .prefixMapping = prefixMapping(),
                                          .flags = parseFlags()}}};
  // The same replacement that deleteNote uses for note files, so both kinds of file end up in the
  // same place.
  if (trashFile) cleanup.trash = trashFile;
  (void)media::deleteOrphanedMedia(candidates, cleanup);
}

markup::ItemTypeSet NoteListViewModel::disabledPrefixes() const {
  return shell::loadDisabledPrefixes(settings());
}

// The vault's parse settings win when present. Works without a bound vault too, by reading the
// flags from the settings.
markup::ParseFlags NoteListViewModel::parseFlags() const {
  const auto& deps = deps_.get();
  if (deps && deps->parseSettings != nullptr) return deps->parseSettings->flags();
  return markup::readParseFlags(settings());
}

}  // namespace kestrow::notelist
