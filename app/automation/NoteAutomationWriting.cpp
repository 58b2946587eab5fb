/*
 * Loads a note's text, appends to it and saves it. The note is read from its file, changed in
 * memory and handed to persistNote, which decides whether an existing file may be replaced, then
 * to persistNoteAs, which does the saving. There the file comes first; the watcher record, a fresh
 * parse, the metadata, the note list, the parse cache and the search item follow from the same
 * text, so a failed write leaves them untouched.
 */
#include <cerrno>
#include <utility>

#include "app/automation/NoteAutomationService.h"
#include "app/automation/SpotlightIndexing.h"
#include "app/capture/QuickCaptureService.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/CoordinatedFileIO.h"

namespace kestrow::automation {

// A file that is not found, or no vault manager, gives a note with empty text rather than an
// error; a later save without a manager still fails with ENOENT. Any other read error is returned,
// so that an unreadable file is not taken for an empty note and then overwritten.
NoteAutomationService::Result<editor::Note> NoteAutomationService::loadNote(
    const vault::NoteRef& ref) const {
  const vault::SplitPath split = editor::Note::splitRelativePath(ref.vaultPath);
  kf::Text text;
  if (vaultManager_) {
    auto read = kf::CoordinatedFileIO::readString(vaultManager_->fileURL(split.name, split.folder));
    if (read) {
      text = std::move(*read);
    } else if (!read.error().isNotFound()) {
      return kf::unexpected(
          AutomationError::ofFile(AutomationError::Code::fileReadFailed, read.error()));
    }
  }
  return editor::Note::of(ref, std::move(text));
}

NoteAutomationService::Result<void> NoteAutomationService::appendText(const kf::Text& text,
                                                                      const vault::NoteRef& ref) {
  auto note = loadNote(ref);
  if (!note) return kf::unexpected(note.error());
  // The added text starts on its own line: "a" plus "b" becomes "a\nb", while "a\n" plus "b" gets
  // no second break. An empty note takes the text as it is, without a leading blank line.
  if (note->rawText.empty()) {
    note->rawText = text;
  } else {
    if (note->rawText.back() != u'\n') note->rawText += u'\n';
    note->rawText += text;
  }
  // Set before saving, because persistNoteAs copies this time into both the note list and the
  // cached parse.
  note->updatedAt = clock_.now();
  return persistNote(*note);
}

// True just for a write that failed with the POSIX code EEXIST. The error must carry a file error
// before its domain and code are read, and the domain is compared because the same number can mean
// something else in another domain.
bool NoteAutomationService::isFileInTheWay(const AutomationError& error) {
  return error.code == AutomationError::Code::fileWriteFailed && error.fileError &&
         error.fileError->domain == kf::FsErrorDomain::posix && error.fileError->code == EEXIST;
}

NoteAutomationService::Result<void> NoteAutomationService::persistNote(const editor::Note& note) {
  // A note the list does not know never replaces a file.
  const bool listed = vaultStore_.byPath().contains(note.vaultPath);
  return persistNoteAs(note, listed ? kf::ExistingFile::replace : kf::ExistingFile::keep);
}

NoteAutomationService::Result<void> NoteAutomationService::persistNoteAs(
    const editor::Note& note, kf::ExistingFile existing) {
  // Both checks come before the write and report ENOENT as a failed write, so callers handle one
  // kind of error.
  if (!vaultManager_) {
    return kf::unexpected(AutomationError::ofFile(AutomationError::Code::fileWriteFailed,
                                                  kf::FsError::posix(ENOENT, "no vault", {})));
  }
  // A vault folder that went away is not made again around one note.
  if (!vaultManager_->isVaultFolderPresent()) {
    return kf::unexpected(AutomationError::ofFile(
        AutomationError::Code::fileWriteFailed,
        kf::FsError::posix(ENOENT, "the vault folder is away", vaultManager_->vaultURL())));
  }
  // 1.-3. The file, written whole.
  const std::filesystem::path file = vaultManager_->fileURL(note.title, note.relativePath);
  // Returning here keeps the list, the cache and the search from describing text that never
  // reached the disk.
  if (auto written = kf::CoordinatedFileIO::write(kf::toUtf8(note.rawText), file, existing);
      !written) {
    return kf::unexpected(
        AutomationError::ofFile(AutomationError::Code::fileWriteFailed, written.error()));
  }
  // 4. The watcher takes the change for the application's own.
  vaultManager_->echoTracker()->recordWrite(file, kf::TextView(note.rawText));
  // 5.-6. A fresh parse of the whole text: nothing reused, note links left unresolved.
  const markup::ParseFlags flags = parseSettings_ ? parseSettings_->flags() : markup::ParseFlags{};
  const markup::PrefixMapping mapping =
      captureService_ ? captureService_->prefixMapping() : markup::PrefixMapping::defaultMapping();
  sync::SyncResult synced;
  {
    // Both callbacks give null, which is how the engine is told to work without an earlier parse
    // and without a link resolver. The block ends the engine's life once its result has been moved
    // out to synced.
    sync::SyncEngine engine(
        mapping, [] { return static_cast<sync::ParsedNoteSource*>(nullptr); },
        [] { return static_cast<resolution::NoteLinkResolving*>(nullptr); });
    synced = engine.syncSynchronous(note.vaultPath, note.rawText, {}, flags, std::nullopt);
  }
  // Kept as a local because the items are used twice: copied into the cache entry, then read for
  // the search item, which is made even without a cache.
  std::vector<markup::ProcessedItem> items = synced.processedItems.get();
  // 7.-8. Metadata and the note list.
  const vault::NoteMetadataStore::Entry metadata =
      vaultStore_.metadataStore().upsert(note.vaultPath, note.createdAt);
  // Comes after the metadata upsert, whose entry supplies firstSeenAt and contentHash4kb for the
  // list.
  vaultStore_.upsert(vault::NoteRef{.vaultPath = note.vaultPath,
                                    .title = note.title,
                                    .relativePath = note.relativePath,
                                    .createdAt = note.createdAt,
                                    .updatedAt = note.updatedAt,
                                    .firstSeenAt = metadata.firstSeenAt,
                                    .contentHash4kb = metadata.contentHash4kb});
  // 9. The cached parse, dated as the list dates the note so it counts as fresh.
  if (parsedNoteCache_) {
    parsedNoteCache_->store(sync::ParsedNote{.document = synced.document,
                                             .processedItems = items,
                                             .footnotePairs = synced.footnotePairs,
                                             .rawText = note.rawText,
                                             .mtime = note.updatedAt,
                                             .parsedAt = clock_.now(),
                                             .resolverOutput = std::nullopt},
                            note.vaultPath);
  }
  // 10. The desktop search.
  indexNoteInSpotlight(searchableIndex_, note.vaultPath, items);
  // Success covers the file and the records kept here, not the search item, whose indexing ends
  // later and only logs a failure.
  return {};
}

}  // namespace kestrow::automation
