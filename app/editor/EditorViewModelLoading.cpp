// The moments the open note changes hands: flushing what it owes the vault, loading a note,
// and answering an outside change of its file.

#include <algorithm>
#include <cerrno>
#include <string>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/NoteModel.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/document/DocumentNode.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Fs.h"
#include "platform/base/L10n.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

const kf::Logger& log() {
  static const kf::Logger logger("EditorViewModel");
  return logger;
}

// The length of `text` in UTF-8, as kf::toUtf8 writes it (a lone surrogate as U+FFFD), without
// making the copy.
int64_t utf8Length(kf::TextView text) {
  int64_t bytes = 0;
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    if (text[i] < 0x80) {
      ++bytes;
      ++i;
      continue;
    }
    UChar32 c;
    U16_NEXT_OR_FFFD(text.data(), i, length, c);
    bytes += U8_LENGTH(c);
  }
  return bytes;
}

}  // namespace

bool EditorViewModel::writeBody(const kf::Text& path) {
  const vault::VaultManager& manager = *deps.get()->vaultManager;
  const vault::SplitPath split = Note::splitRelativePath(path);
  const std::filesystem::path url = manager.fileURL(split.name, split.folder);
  // A vault folder that went away (renamed, unmounted) is not made again around one note: the
  // write fails and the text stays unsaved until the folder is back.
  if (!manager.isVaultFolderPresent()) {
    bodyWriteFailed(path, std::nullopt);
    return false;
  }
  // A write that must happen while the outside version is still unanswered (a flush on switching
  // notes or quitting) keeps that version as a conflict copy first.
  if (externallyModified.get() && !keepOutsideVersion(path)) return false;
  const std::string body = bodyBytesForWrite();
  if (auto written = kf::CoordinatedFileIO::write(body, url); !written) {
    bodyWriteFailed(path, written.error());
    return false;
  }
  manager.echoTracker()->recordWrite(url, std::string_view(body));
  bodyWriteSucceeded(path);
  return true;
}

void EditorViewModel::flushPendingChanges() {
  kf::assertMain();
  // The last result's note-list entry and body write are what this saves at once.
  runWorkAfterRows();
  settleBodyWrites();
  cancelThrottledResync();
  titleDebouncer_.cancel();
  fileWriteDebouncer_.cancel();
  sessionStateDebouncer_.cancel();
  // The flush lists the note itself when it saves its text.
  forgetListedTyping();
  if (!noteVaultPath.get() || !deps.get()) return;
  const kf::Text path = *noteVaultPath.get();
  if (isOpenNoteMissing(path)) return;

  const CanonicallyEqual same;
  const kf::Text cleanTitle = sanitizedTitle(noteTitle.get());
  const bool titleChanged = !cleanTitle.empty() && !same(cleanTitle, loadedTitle.get());
  const bool bodyChanged = !same(text.shared(), loadedText.shared());
  if (!titleChanged && !bodyChanged) return;
  const kf::Date now = clock_->now();
  // Copied: the rename below calls back into this model (noteDidRename) while it runs.
  const Dependencies bound = *deps.get();

  kf::Text newPath = path;
  bool titleSaved = true;
  if (titleChanged && bound.noteRenameService) {
    const auto renamed = bound.noteRenameService->renameNote(path, cleanTitle);
    if (renamed) {
      newPath = *renamed;
      clearRenameFailure();
    } else {
      logRenameFailure("Title save error (flush)", renamed.error());
      renameFailed(Note::splitRelativePath(path).name, cleanTitle, renamed.error());
      if (std::holds_alternative<NoteRenameError>(renamed.error())) {
        // The title is taken: show the note's real title again, without saving it.
        const kf::Text name = Note::splitRelativePath(path).name;
        setNoteTitleWithoutSaving(name);
        setLoadedTitle(name);
      }
      titleSaved = false;
    }
  } else if (titleChanged) {
    titleSaved = false;
  }

  if (bodyChanged) {
    if (const auto host = renderHost.lock()) {
      if (const auto instance = host->activeRenderInstance()) {
        instance->setLastSyncCursorLine(cursorLine.get());
      }
    }
    const markup::ParseFlags flags =
        bound.parseSettings ? bound.parseSettings->flags() : markup::ParseFlags{};
    const markup::ItemTypeSet disabled =
        disabledPrefixes ? disabledPrefixes() : markup::ItemTypeSet{};
    const std::shared_ptr<sync::SyncEngine> engine =
        syncEngineParsingUnder(ParseSettingsKey{.disabledPrefixes = disabled, .flags = flags});
    liveTreeWillChange(newPath);
    const sync::SyncResult result =
        engine->syncSynchronous(newPath, text.get(), disabled, flags, std::nullopt);
    // The page's services get nothing from this run: the next delivery covers it.
    carriedTouched_.formUnion(result.touched);
    requiresNoteLinkWalkOnNextDelivery_ = true;
    keptScan_.forget();
    completionResults.set(result.completionResults);
    actionLineStates.set(result.actionLineStates);
    lastProcessedItems.set(result.processedItems);
    fuzzyTargetDisplayContentByLine.set(noDisplayContent());
    if (result.nodesChanged) applyToRenderInstance(result, newPath);
    if (const auto model = noteModel.lock()) {
      model->vaultPath.set(newPath);
      model->rawText.set(text.shared());
      modelText_ = text.shared();
      modelTextEnds_ = text.follow();
      model->completionResults.set(result.completionResults);
      model->moveMatches.set(result.moveMatches);
      model->processedItems.set(result.processedItems);
      model->editEvents.set(result.editEvents);
      model->footnotePairs.set(result.footnotePairs);
      model->document = result.document;
      modelDocumentMapping_ = engine->prefixMapping();
      model->lastSyncHash = result.nodesHash;
    }
    if (bound.parsedNoteCache && result.document) {
      bound.parsedNoteCache->store(sync::ParsedNote{.document = result.document->deepCopy(),
                                                    .processedItems = result.processedItems,
                                                    .footnotePairs = result.footnotePairs,
                                                    .rawText = text.shared(),
                                                    .mtime = now,
                                                    .parsedAt = clock_->now(),
                                                    .resolverOutput = std::nullopt},
                                   newPath);
    }
  }

  if (titleChanged && titleSaved) setLoadedTitle(cleanTitle);
  // A rename alone rewrites the file too. Only a written body counts as saved.
  const kf::SharedText written = text.shared();
  if (writeBody(newPath)) setLoadedText(written);
  refreshNoteListEntry(newPath, now);
  if (bound.noteRenameService) bound.noteRenameService->flushPendingPropagation();
}

std::optional<std::string> EditorViewModel::documentKey(const std::optional<kf::Text>& path) const {
  if (!path || path->empty() || !deps.get() || !deps.get()->vaultManager) return std::nullopt;
  std::string key = deps.get()->vaultManager->vaultURL().string();
  key.push_back('\0');
  key += kf::toUtf8(*path);
  return key;
}

void EditorViewModel::loadNote(Note note, const std::optional<Selection>& selections,
                               double scrollOffset) {
  kf::assertMain();
  runWorkAfterRows();
  // The size only: the vault path is a title and stays on this machine.
  recordNoteOpenBreadcrumb(utf8Length(note.rawText));
  // The note being left keeps its cache entry as a copy of its tree, while one is still exact.
  releaseCacheEntry();
  settleBodyWrites();
  lastEditAt_.reset();
  forgetListedTyping();
  // A failure to save belonged to the note being left.
  clearBodyWriteFailure();
  clearRenameFailure();
  const std::optional<std::string> saveKey = documentKey(noteVaultPath.get());
  const std::optional<std::string> loadKey = documentKey(note.vaultPath);

  setPendingFirstSync(true);
  setIsLoadingNote(true);
  ++noteLoads_;
  setNoteVaultPath(note.vaultPath);
  loadedListedAt_ = note.updatedAt;
  openNoteVault_ = deps.get() && deps.get()->vaultManager
                       ? std::optional(deps.get()->vaultManager->vaultURL())
                       : std::nullopt;
  setNoteCreatedAt(note.createdAt);
  setNoteTitle(note.title);
  setEditable(true);
  // A text decoded from a file keeps room for a unit a byte: one with many characters of
  // several bytes is trimmed to its size rather than held at up to three times it.
  kf::Text loaded = std::move(note.rawText);
  if (loaded.capacity() - loaded.size() > loaded.size() / 8) loaded.shrink_to_fit();
  setText(std::move(loaded));
  setLoadedTitle(note.title);
  setLoadedText(text.shared());

  const kf::SharedText& body = text.shared();
  const auto length = static_cast<int64_t>(body.size());
  Selection fitted = NoteSessionState::sanitizedSelection(selections, length);
  setSelectedRanges(fitted);
  const int64_t limit = std::clamp<int64_t>(fitted.front().location, 0, length);
  setCursorLine(static_cast<int64_t>(body.count(0, static_cast<std::size_t>(limit), u'\n')));
  const double scroll = std::max(scrollOffset, 0.0);
  setScrollOffsetY(scroll);

  completionResults.set({});
  actionLineStates.set({});
  lastProcessedItems.set({});
  fuzzyTargetDisplayContentByLine.set(noDisplayContent());
  carriedTouched_ = document::TouchedCategories{};
  requiresNoteLinkWalkOnNextDelivery_ = false;
  findLinesAwaitOpening_ = true;
  pagePaintedSinceLoad_ = false;

  setExternallyModified(false);
  setIsLoadingNote(false);

  if (const auto host = bridgeHost.get().lock()) {
    EditorPageServices& services = host->services();
    services.resetSpelling();
    services.holdSpellingUntilPainted();
    services.resetMediaValidity();
    services.resetAutocomplete();
    services.resetMediaReferences();
    std::vector<SelectionSpan> spans;
    spans.reserve(fitted.size());
    for (const SelectionRange& range : fitted) {
      spans.push_back({.location = range.location, .length = range.length});
    }
    if (const auto translator = host->translator()) {
      translator->loadDocument(text.shared(), spans, saveKey, loadKey, scroll);
    }
  }

  kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> { co_await resync(); });
}

void EditorViewModel::reloadFromDisk() {
  kf::assertMain();
  runWorkAfterRows();
  if (!deps.get() || !noteVaultPath.get() || !deps.get()->vaultManager) return;
  // A write or resync still waiting belongs to the text being replaced: it must not put that
  // text back into the file.
  cancelThrottledResync();
  fileWriteDebouncer_.cancel();
  settleBodyWrites();
  lastEditAt_.reset();
  forgetListedTyping();
  setExternallyModified(false);
  const vault::SplitPath split = Note::splitRelativePath(*noteVaultPath.get());
  const std::filesystem::path url = deps.get()->vaultManager->fileURL(split.name, split.folder);
  auto read = kf::CoordinatedFileIO::readString(url);
  if (read) {
    setIsLoadingNote(true);
    setText(std::move(*read));
    setLoadedText(text.shared());
    setIsLoadingNote(false);
  } else if (!read.error().isNotFound()) {
    // A file is there but does not read as text: the editor keeps its text, and the banner
    // stands again, so that no save writes over a version it could not read; "Dismiss" keeps
    // that version as a conflict copy first. The user is told why the reload took nothing.
    log().error("Reload of {} failed: {}", *noteVaultPath.get(), read.error().message);
    setExternallyModified(true);
    showNotice(kf::trf("The file of “%@” changed on disk but could not be read as text.",
                       "Notice when the open note's file cannot be read; argument: its title",
                       split.name));
  }
  // Unreadable: the editor keeps its text, which stays unsaved (`loadedText` as it was).
  pushReloadedText(text.shared());
  submitResync();
}

void EditorViewModel::pushReloadedText(const kf::SharedText& newText) {
  const auto host = bridgeHost.get().lock();
  if (!host) return;
  EditorPageServices& services = host->services();
  services.resetSpelling();
  services.resetMediaValidity();
  services.resetAutocomplete();
  services.resetMediaReferences();
  // The file's text is a new start: no undo brings back what the editor held before it.
  if (const auto translator = host->translator()) {
    translator->setDoc(newText, UndoHistory::startAfresh);
  }
}

bool EditorViewModel::keepOutsideVersion(const kf::Text& path) {
  const vault::VaultManager& manager = *deps.get()->vaultManager;
  const vault::SplitPath split = Note::splitRelativePath(path);
  const std::filesystem::path url = manager.fileURL(split.name, split.folder);
  // The bytes as they are: a version that does not read as text is kept whole all the same.
  const auto outside = kf::CoordinatedFileIO::readData(url);
  // Nothing to keep: no file.
  if (!outside && outside.error().isNotFound()) return true;
  if (!outside) {
    log().error("Could not keep the outside version of {}: {}", path, outside.error().message);
    return false;
  }
  const std::string& bytes = *outside;
  // Nor when it holds what the editor loaded or is about to write.
  if (const auto decoded = kf::decodeUtf8File(bytes, url)) {
    const CanonicallyEqual same;
    if (same(*decoded, loadedText.get()) || same(*decoded, bodyTextForWrite())) return true;
  }
  // "<title> 2.kestrow", "<title> 3.kestrow", ...: the names the vault lists as conflict copies
  // of the note; never written over an existing file.
  for (int number = 2; number < 10000; ++number) {
    const kf::Text name = split.name + u" " + kf::toUtf16(std::to_string(number));
    const std::filesystem::path copyURL = manager.fileURL(name, split.folder);
    const auto written = kf::writeFileAtomically(copyURL, bytes, kf::ExistingFile::keep);
    if (written) {
      // Not an echo: the copy enters the note list as a new note when the watcher sees it; but
      // the watcher is told that this conflict-shaped name is the program's own.
      manager.echoTracker()->recordOwnCopy(copyURL);
      // The other program's text now lives under another name: the user is told which.
      showNotice(kf::trf("“%@” changed on disk; that version was kept as the note “%@”.",
                         "Notice when the editor's text replaced a version another program "
                         "wrote; arguments: the note's title, the title of the copy",
                         split.name, name));
      return true;
    }
    if (!(written.error().domain == kf::FsErrorDomain::posix && written.error().code == EEXIST)) {
      log().error("Could not keep the outside version of {}: {}", path, written.error().message);
      return false;
    }
  }
  log().error("Could not keep the outside version of {}: no free name", path);
  return false;
}

void EditorViewModel::dismissExternalChange() {
  kf::assertMain();
  runWorkAfterRows();
  settleBodyWrites();
  setExternallyModified(false);
  if (!deps.get() || !noteVaultPath.get() || !deps.get()->vaultManager) return;
  if (isOpenNoteFromAnotherVault()) return;
  // The file of the open note's path, whatever the title field shows. The other program's version
  // is kept as a conflict copy first; when that fails the file is left alone and the banner stays.
  const kf::Text path = *noteVaultPath.get();
  if (!keepOutsideVersion(path)) {
    setExternallyModified(true);
    return;
  }
  // What was written is the file's text now: the editor holds nothing unsaved, so the next
  // outside change is taken as it comes instead of raising the banner again.
  const kf::SharedText written = text.shared();
  if (writeBody(path)) setLoadedText(written);
}

}  // namespace kestrow::editor
