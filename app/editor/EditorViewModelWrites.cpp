// The note file write and the title saves of the editor view model.

#include <algorithm>
#include <cerrno>
#include <deque>
#include <future>
#include <system_error>

#include "app/editor/EditorViewModel.h"
#include "app/editor/Note.h"
#include "app/editor/NoteModel.h"
#include "app/editor/TextEquivalence.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/document/DocumentSerializer.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Exec.h"
#include "platform/base/L10n.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

const kf::Logger& log() {
  static const kf::Logger logger("EditorViewModel");
  return logger;
}

}  // namespace

kf::Text writeFailureReason(const std::optional<kf::FsError>& error) {
  if (!error) {
    return kf::tr("the vault folder is unavailable",
                  "Reason a note could not be saved: the vault's folder was moved or unmounted");
  }
  if (error->domain == kf::FsErrorDomain::posix) {
    switch (error->code) {
      case EACCES:
      case EPERM:
        return kf::tr("the file or its folder cannot be written",
                      "Reason a note could not be saved: no permission");
      case EROFS:
        return kf::tr("the disk is read-only", "Reason a note could not be saved");
      case ENOSPC:
      case EDQUOT:
        return kf::tr("the disk is full", "Reason a note could not be saved");
      case ENOTDIR:
      case EEXIST:
        return kf::tr("something else is where its folder should be",
                      "Reason a note could not be saved: a file in place of its folder");
      case ENAMETOOLONG:
        return kf::tr("the file name is too long", "Reason a note could not be saved");
      default: {
        std::string words = std::error_code(error->code, std::generic_category()).message();
        if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] += 'a' - 'A';
        return kf::toUtf16(words);
      }
    }
  }
  return kf::tr("the file could not be written", "Reason a note could not be saved");
}

struct EditorViewModel::BodyWrites {
  struct OnItsWay {
    uint64_t ticket = 0;
    kf::Text path;
    // The editor's text the bytes were made from.
    kf::SharedText text;
    std::shared_future<kf::CoordinatedFileIO::WriteResult> result;
  };
  uint64_t lastTicket = 0;
  std::deque<OnItsWay> onItsWay;
};

void EditorViewModel::scheduleBodyWrite() {
  auto write = [weak = weak_from_this()] {
    if (const auto model = weak.lock()) model->writePendingBody();
  };
  if (lastEditAt_) {
    fileWriteDebouncer_.schedule(std::move(write), *lastEditAt_);
  } else {
    fileWriteDebouncer_.schedule(std::move(write));
  }
}

void EditorViewModel::writePendingBody() {
  kf::assertMain();
  runWorkAfterRows();
  // The list takes the typing's last date with its write (a note typed into after it was
  // deleted outside is listed again, and so written).
  listPendingEntry();
  listedSinceSave_ = false;
  // The open note's cache entry stays unbuilt through a pause: the engine alone holds the tree
  // until someone reads the entry or the note is left (`releaseCacheEntry`).
  const std::optional<kf::Text> path = noteVaultPath.get();
  if (isOpenNoteMissing(path)) {
    log().error("Dropped pending body write for missing note: {}",
                path ? kf::toUtf8(*path) : std::string("<nil>"));
    return;
  }
  // The file changed outside while the editor holds typing: the banner asks the user which
  // version to keep, and until then neither overwrites the other.
  if (externallyModified.get()) return;
  writeBodyInBackground(*path);
}

void EditorViewModel::writeBodyInBackground(const kf::Text& path) {
  const vault::VaultManager& manager = *deps.get()->vaultManager;
  const vault::SplitPath split = Note::splitRelativePath(path);
  const std::filesystem::path url = manager.fileURL(split.name, split.folder);
  // As the synchronous write: a vault folder that went away is not made again around one note.
  if (!manager.isVaultFolderPresent()) {
    bodyWriteFailed(path, std::nullopt);
    return;
  }
  if (!bodyWrites_) bodyWrites_ = std::make_shared<BodyWrites>();
  const uint64_t ticket = ++bodyWrites_->lastTicket;
  // The echo is recorded on the writer thread right before the file changes: the watcher then
  // never sees the new file without it, and its window is not spent while earlier writes run.
  std::shared_ptr<vault::WriteEchoTracker> echoes = manager.echoTracker();
  auto finished = [weak = weak_from_this(), ticket](const kf::CoordinatedFileIO::WriteResult&) {
    kf::postToMain([weak, ticket] {
      if (const auto model = weak.lock()) model->settleBodyWritesThrough(ticket);
    });
  };
  auto result = kf::CoordinatedFileIO::writeInBackground(
      bodyBytesForWrite(), url,
      {.beforeWrite = [echoes = std::move(echoes),
                       url](std::string_view bytes) { echoes->recordWrite(url, bytes); },
       .finished = std::move(finished)});
  bodyWrites_->onItsWay.push_back(
      {.ticket = ticket, .path = path, .text = text.shared(), .result = std::move(result)});
}

void EditorViewModel::settleBodyWrites() {
  kf::assertMain();
  if (bodyWrites_) settleBodyWritesThrough(bodyWrites_->lastTicket);
}

bool EditorViewModel::hasBodyWriteOnItsWay() const {
  return bodyWrites_ && !bodyWrites_->onItsWay.empty();
}

bool EditorViewModel::hasUnsavedBody() const {
  const std::optional<kf::Text> path = noteVaultPath.get();
  if (isOpenNoteMissing(path)) return false;
  return !CanonicallyEqual{}(text.shared(), loadedText.shared());
}

void EditorViewModel::bodyWriteFailed(const kf::Text& path,
                                      const std::optional<kf::FsError>& error) {
  kf::assertMain();
  if (noteVaultPath.get() != path) {
    logBodyWriteFailure(path, error);
    return;
  }
  kf::Text message = kf::trf(
      "“%@” could not be saved: %@. Its text stays here, unsaved, and saving is tried again.",
      "Notice when a note's file could not be written; arguments: the note's title and the "
      "reason",
      Note::splitRelativePath(path).name, writeFailureReason(error));
  // A failure already told is neither logged nor shown again at each retry (the user may have
  // closed the notice): only a change of reason is.
  const bool told = saveFailureNotice_ == message;
  saveFailureNotice_ = std::move(message);
  if (!told) {
    logBodyWriteFailure(path, error);
    showNotice(*saveFailureNotice_);
  }
  bodyRetryDebouncer_.schedule([weak = weak_from_this()] {
    const auto model = weak.lock();
    if (!model) return;
    // Taken back to the file's version meanwhile (a reload): nothing is left to save.
    if (!model->hasUnsavedBody()) {
      model->clearBodyWriteFailure();
      return;
    }
    model->writePendingBody();
  });
}

void EditorViewModel::logBodyWriteFailure(const kf::Text& path,
                                          const std::optional<kf::FsError>& error) const {
  if (!error) {
    log().error("Note body write deferred: the vault folder is unavailable ({})", path);
    return;
  }
  log().error("Note body write failed: {} ({})", path, kf::pub(error->message));
}

void EditorViewModel::bodyWriteSucceeded(const kf::Text& path) {
  if (saveFailureNotice_) log().notice("Note body written after failing: {}", path);
  clearBodyWriteFailure();
}

void EditorViewModel::showUnsavedBodyNotice() {
  if (saveFailureNotice_ && notice.get() != saveFailureNotice_) showNotice(*saveFailureNotice_);
}

void EditorViewModel::clearBodyWriteFailure() {
  bodyRetryDebouncer_.cancel();
  if (!saveFailureNotice_) return;
  if (notice.get() == saveFailureNotice_) closeNotice();
  saveFailureNotice_.reset();
}

bool EditorViewModel::isOwnFileVersion(const kf::SharedText& fileText) const {
  const CanonicallyEqual same;
  if (same(fileText, loadedText.shared())) return true;
  if (!bodyWrites_) return false;
  // Only writes to the open note's file: one still on its way to the note open before holds
  // that note's text.
  return std::any_of(bodyWrites_->onItsWay.begin(), bodyWrites_->onItsWay.end(),
                     [&](const BodyWrites::OnItsWay& write) {
                       return noteVaultPath.get() == write.path && same(fileText, write.text);
                     });
}

void EditorViewModel::settleBodyWritesThrough(uint64_t ticket) {
  kf::assertMain();
  // A copy: setting `loadedText` notifies observers, which may call back into this model.
  const std::shared_ptr<BodyWrites> writes = bodyWrites_;
  while (writes && !writes->onItsWay.empty() && writes->onItsWay.front().ticket <= ticket) {
    const BodyWrites::OnItsWay write = std::move(writes->onItsWay.front());
    writes->onItsWay.pop_front();
    // A failed write leaves `loadedText` behind the editor, so the next change or flush writes
    // again.
    if (const auto& result = write.result.get(); !result) {
      bodyWriteFailed(write.path, result.error());
      continue;
    }
    // The note may have been renamed or left meanwhile: its text is then not this one's saved
    // state, and the save that came with the rename or switch has settled it.
    if (noteVaultPath.get() == write.path) {
      setLoadedText(write.text);
      bodyWriteSucceeded(write.path);
    }
  }
}

bool EditorViewModel::isOpenNoteMissing(const std::optional<kf::Text>& path) const {
  if (!path || !deps.get()) return true;
  const Dependencies& bound = *deps.get();
  if (!bound.vaultStore || !bound.vaultManager) return true;
  if (isOpenNoteFromAnotherVault()) return true;
  return !bound.vaultStore->byPath().contains(kf::nfc(*path));
}

bool EditorViewModel::isOpenNoteFromAnotherVault() const {
  if (!openNoteVault_ || !deps.get() || !deps.get()->vaultManager) return false;
  return *openNoteVault_ != deps.get()->vaultManager->vaultURL();
}

bool EditorViewModel::isModelDocumentCurrent() const {
  const auto model = noteModel.lock();
  // The model may still mirror the note shown before this one, or a text the editor has since
  // moved on from (typing after the last applied sync, a dropped result): its document is then
  // not what the user sees, and writing it would lose the latest typing.
  // A tree parsed under a mapping since replaced would write its items with the new prefixes.
  const bool parsedUnderCurrentMapping =
      !modelDocumentMapping_ || SameRawValue{}(*modelDocumentMapping_, prefixMapping.get());
  return model && model->document && parsedUnderCurrentMapping &&
         CanonicallyEqual{}(model->vaultPath.get(), noteVaultPath.get()) &&
         CanonicallyEqual{}(model->rawText.shared(), text.shared());
}

kf::Text EditorViewModel::bodyTextForWrite() const {
  if (isModelDocumentCurrent()) {
    return document::DocumentSerializer{.prefixMapping = prefixMapping.get(),
                                        .expectedUnits = text.shared().size()}
        .serialize(*noteModel.lock()->document);
  }
  // A copy, not the text made flat: an edited text would keep that flat buffer beside the one it
  // shares with the texts before it.
  return text.shared().substr();
}

std::string EditorViewModel::bodyBytesForWrite() const {
  if (isModelDocumentCurrent()) {
    return document::DocumentSerializer{.prefixMapping = prefixMapping.get(),
                                        .expectedUnits = text.shared().size()}
        .serializeUtf8(*noteModel.lock()->document);
  }
  return kf::toUtf8(text.shared().substr());
}

void EditorViewModel::runTitleSave() {
  const kf::Text candidate = sanitizedTitle(noteTitle.get());
  if (candidate.empty()) return;
  (void)saveTitle(candidate);
}

EditorViewModel::TitleSave EditorViewModel::saveTitle(const kf::Text& title) {
  kf::assertMain();
  if (!deps.get() || !deps.get()->noteRenameService || !noteVaultPath.get()) {
    return TitleSave::notSaved;
  }
  // The new vault's file at the old note's path is not this note: it is not renamed.
  if (isOpenNoteFromAnotherVault()) return TitleSave::notSaved;
  // Copies: the rename tells this model of itself and moves `noteVaultPath` meanwhile.
  const std::shared_ptr<NoteRenameService> service = deps.get()->noteRenameService;
  const kf::Text path = *noteVaultPath.get();
  const auto renamed = service->renameNote(path, title);
  if (!renamed) {
    logRenameFailure("Title save error", renamed.error());
    renameFailed(Note::splitRelativePath(path).name, title, renamed.error());
    return std::holds_alternative<NoteRenameError>(renamed.error()) ? TitleSave::titleTaken
                                                                    : TitleSave::notSaved;
  }
  clearRenameFailure();
  return TitleSave::saved;
}

void EditorViewModel::settleTitleEdit() {
  const kf::Text candidate = sanitizedTitle(noteTitle.get());
  if (candidate.empty() || CanonicallyEqual{}(candidate, loadedTitle.get())) return;
  titleDebouncer_.cancel();
  if (saveTitle(candidate) == TitleSave::titleTaken) setNoteTitleWithoutSaving(loadedTitle.get());
}

void EditorViewModel::logRenameFailure(std::string_view step,
                                       const NoteRenameFailure& failure) const {
  if (const auto* file = std::get_if<kf::FsError>(&failure)) {
    log().error("{}: file error {} ({})", kf::pub(step), file->code, file->message);
    return;
  }
  log().error("{}: {}", kf::pub(step), kf::pub(describeNoteRenameFailure(failure)));
}

void EditorViewModel::renameFailed(const kf::Text& oldTitle, const kf::Text& newTitle,
                                   const NoteRenameFailure& failure) {
  const auto* file = std::get_if<kf::FsError>(&failure);
  const kf::Text reason = file != nullptr
                              ? writeFailureReason(*file)
                              : kf::tr("another note has that name",
                                       "Reason a note could not be renamed: the title is taken");
  kf::Text message = kf::trf("“%@” could not be renamed to “%@”: %@.",
                             "Notice when a note's title could not be saved; arguments: the "
                             "note's title, the title typed and the reason",
                             oldTitle, newTitle, reason);
  if (notice.get() != message) showNotice(message);
  renameFailureNotice_ = std::move(message);
}

void EditorViewModel::clearRenameFailure() {
  if (!renameFailureNotice_) return;
  if (notice.get() == renameFailureNotice_) closeNotice();
  renameFailureNotice_.reset();
}

void EditorViewModel::setNoteTitleWithoutSaving(const kf::Text& title) {
  if (title == noteTitle.get()) return;
  const bool wasLoading = isLoadingNote.get();
  setIsLoadingNote(true);
  setNoteTitle(title);
  setIsLoadingNote(wasLoading);
}

void EditorViewModel::commitTitleEdit(const kf::Text& title) {
  if (title != noteTitle.get()) setNoteTitle(title);
  if (!sanitizedTitle(title).empty()) {
    settleTitleEdit();
    return;
  }
  titleDebouncer_.cancel();
  const kf::Text dated = kf::toUtf16(kf::formatDayStamp(clock_->now()));
  setNoteTitleWithoutSaving(saveTitle(dated) == TitleSave::saved ? dated : loadedTitle.get());
}

void EditorViewModel::cancelTitleEdit() {
  titleDebouncer_.cancel();
  setNoteTitleWithoutSaving(loadedTitle.get());
}

void EditorViewModel::endTitleEdit(const kf::Text& title) {
  if (!sanitizedTitle(title).empty()) {
    settleTitleEdit();
    return;
  }
  titleDebouncer_.cancel();
  setNoteTitleWithoutSaving(loadedTitle.get());
}

void EditorViewModel::noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) {
  kf::assertMain();
  if (!noteVaultPath.get() || *noteVaultPath.get() != oldPath) return;
  const kf::Text newTitle = Note::splitRelativePath(newPath).name;
  setNoteVaultPath(newPath);
  if (const auto model = noteModel.lock(); model && model->vaultPath.get() == oldPath) {
    model->vaultPath.set(newPath);
  }
  if (sanitizedTitle(noteTitle.get()) != newTitle) {
    setIsLoadingNote(true);
    setNoteTitle(newTitle);
    setIsLoadingNote(false);
  }
  setLoadedTitle(newTitle);
}

}  // namespace kestrow::editor
