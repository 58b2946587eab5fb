// Adding text to, updating, moving, deleting, exporting and copying notes on request from
// outside the editor.

#include <utility>

#include "app/automation/AutomationRendering.h"
#include "app/automation/NoteAutomationService.h"
#include "app/automation/SpotlightIndexing.h"
#include "app/capture/QuickCaptureService.h"
#include "app/rename/NoteLinkRenamePropagator.h"
#include "app/rename/NoteRenameService.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/TextCompare.h"

namespace kestrow::automation {

namespace {

using Code = AutomationError::Code;

// The answer of the operations here that cannot go on without a vault manager. It is a file error,
// so callers handle it like any other failure of the disk.
AutomationError noVault() {
  return AutomationError::ofFile(Code::fileWriteFailed, kf::FsError::posix(ENOENT, "no vault", {}));
}

}  // namespace

// ---- The note the main window shows, and its editor.

bool NoteAutomationService::isShownInWindow(const kf::Text& vaultPath) const {
  // The delegate is held weakly, so it can be gone; then no note counts as shown and callers take
  // the path through the file. Both paths are normalized to NFC, so an "é" stored as one character
  // equals one stored as letter and accent.
  const auto delegate = renderingDelegate_.lock();
  if (!delegate) return false;
  const std::optional<kf::Text> shown = delegate->currentVaultPath();
  return shown && kf::nfc(*shown) == kf::nfc(vaultPath);
}

// Looks first at the capture's target and then at the note in the window. A path counts only when
// the vault store lists it, so a target that is no longer listed falls through to the window's
// note.
std::optional<vault::NoteRef> NoteAutomationService::currentNote() const {
  const auto listed = [this](const std::optional<kf::Text>& path) -> std::optional<vault::NoteRef> {
    if (!path) return std::nullopt;
    const auto found = vaultStore_.byPath().find(kf::nfc(*path));
    if (found == vaultStore_.byPath().end()) return std::nullopt;
    return found->second;
  };
  if (captureService_) {
    if (auto target = listed(captureService_->targetVaultPath.get())) return target;
  }
  if (const auto delegate = renderingDelegate_.lock()) return listed(delegate->currentVaultPath());
  return std::nullopt;
}

// The callback is optional; without one this does nothing. Callers run it before they read,
// replace, move or trash a file, so that typing still held by an editor is in the file by then.
void NoteAutomationService::flushOpenNote(const kf::Text& vaultPath) const {
  if (flushOpenNote_) flushOpenNote_(vaultPath);
}

// True means the text was taken or is queued, and the caller is done with it; false means the
// caller has to write it to the file itself. The capture service must exist, which both callers
// check beforehand.
bool NoteAutomationService::insertIntoEditor(const kf::Text& text, const kf::Text& vaultPath) {
  auto& pending = captureService_->pendingInsertion;
  if (pending.get()) {
    // The editor has not taken the last insertion yet: this one waits behind it.
    queuedInsertions_.emplace_back(text, vaultPath);
    // One connection serves the whole queue, however many texts wait in it.
    if (!insertionTaken_.connected()) {
      insertionTaken_ = pending.changed().connect([this] { deliverQueuedInsertion(); });
    }
    return true;
  }
  const capture::CapturedContent content{.text = text, .targetVaultPath = vaultPath};
  pending.set(content);
  // The window showing the note takes it while the assignment runs; one still there found no
  // editor and is taken back.
  if (pending.get() == content) {
    // Left in place, it would make each later insertion queue up behind a text that the caller is
    // about to write to the file.
    pending.set(std::nullopt);
    return false;
  }
  return true;
}

void NoteAutomationService::deliverQueuedInsertion() {
  // The change that calls this may have filled the slot instead of emptying it, so the slot is
  // checked first. The flag stops nested runs: insertIntoEditor sets the same slot and can bring
  // control back here while the loop is still running.
  if (!captureService_ || captureService_->pendingInsertion.get() || deliveringInsertions_) return;
  deliveringInsertions_ = true;
  // The slot is checked before each round, because an insertion may leave it filled; the rest of
  // the queue then waits for the next change.
  while (!queuedInsertions_.empty() && !captureService_->pendingInsertion.get()) {
    // Moved out before the pop, which destroys the front element, and popped before the insertion,
    // so that the queue no longer holds this text when insertIntoEditor runs.
    auto [text, vaultPath] = std::move(queuedInsertions_.front());
    queuedInsertions_.pop_front();
    if (insertIntoEditor(text, vaultPath)) continue;
    // No editor shows the note any more: the text goes to its file.
    if (auto ref = resolveRef(vaultPath)) {
      if (auto appended = appendText(text, *ref); !appended) {
        // The request that queued this text was already answered with success, so a failure can
        // only be logged.
        automationLog().error("Failed to add text to '{}': {}", vaultPath,
                              appended.error().errorDescription());
      }
    }
  }
  deliveringInsertions_ = false;
  // While texts remain, the connection stays for the next change. Once the queue is empty it goes,
  // and insertIntoEditor connects again when it next has to queue.
  if (queuedInsertions_.empty()) insertionTaken_.disconnect();
}

// ---- Adding text.

kf::Task<NoteAutomationService::Result<AutomationNoteRef>> NoteAutomationService::addText(
    AddTextRequest request) {
  std::optional<kf::Text> text = request.text;
  // The clipboard replaces whatever text the request carries. The request is held by value, so it
  // is still valid after this suspension.
  if (request.source == TextSource::clipboard) text = co_await readClipboardText();
  if (!text || text->empty())
    co_return kf::unexpected(AutomationError::of(Code::missingParameter, u"text"));
  const kf::Text shaped = prepareBody(*text, request.itemTypeName);
  vault::NoteRef ref;
  // A note that was named but cannot be resolved is an error; the current note is used only when
  // none was named.
  if (request.note) {
    auto found = resolveRef(request.note);
    if (!found) co_return kf::unexpected(found.error());
    // The current note is looked up after the clipboard read, so it is the one that is current
    // when the coroutine resumes.
    ref = std::move(*found);
  } else if (auto current = currentNote()) {
    ref = std::move(*current);
  } else {
    co_return kf::unexpected(AutomationError::of(Code::noNoteSpecified));
  }
  // Taken before the text is added, so the answer carries the dates the note had when it was
  // found.
  const AutomationNoteRef found = AutomationNoteRef::of(ref);
  if (request.position == TextPosition::prepend) {
    // What the editors hold reaches the file first, so the prepended text joins it.
    flushOpenNote(ref.vaultPath);
    auto note = loadNote(ref);
    if (!note) co_return kf::unexpected(note.error());
    // "- a" put before "b" gives "- a\nb"; in an empty note it stands alone, without a trailing
    // newline.
    note->rawText = note->rawText.empty() ? shaped : shaped + u"\n" + note->rawText;
    note->updatedAt = clock_.now();
    if (auto written = persistNote(*note); !written) co_return kf::unexpected(written.error());
    // Selecting only a note that is already shown keeps the request from switching the window to
    // another note.
    if (isShownInWindow(ref.vaultPath)) pendingSelectVaultPath.set(ref.vaultPath);
    co_return found;
  }
  // The order matters: the null check guards the calls after it, and insertIntoEditor comes last
  // because it has effects. If any condition fails, the text goes to the file below.
  if (captureService_ && captureService_->isEditorAvailable.get() &&
      isShownInWindow(ref.vaultPath) && insertIntoEditor(shaped, ref.vaultPath)) {
    co_return found;
  }
  flushOpenNote(ref.vaultPath);
  if (auto appended = appendText(shaped, ref); !appended) {
    co_return kf::unexpected(appended.error());
  }
  co_return found;
}

// ---- Updating.

NoteAutomationService::Result<vault::NoteRef> NoteAutomationService::renameForUpdate(
    const vault::NoteRef& ref, const kf::Text& title) {
  // Falls back to the reference from before the rename when the store does not list the path.
  const auto listed = [this, &ref](const kf::Text& path) {
    const auto found = vaultStore_.byPath().find(path);
    return found != vaultStore_.byPath().end() ? found->second : ref;
  };
  // With a rename service the whole rename is its work; the steps further down are for running
  // without one.
  if (noteRenameService_) {
    auto renamed = noteRenameService_->renameNote(ref.vaultPath, title);
    if (!renamed) {
      // The error holds one of two things: a refusal that names the vault path already taken, or a
      // file system error.
      if (const auto* refused = std::get_if<editor::NoteRenameError>(&renamed.error())) {
        return kf::unexpected(AutomationError::of(Code::titleCollision, refused->vaultPath));
      }
      return kf::unexpected(
          AutomationError::ofFile(Code::fileMoveFailed, std::get<kf::FsError>(renamed.error())));
    }
    // An unchanged path means there was nothing to rename, so the reference already in hand still
    // holds.
    return *renamed == ref.vaultPath ? ref : listed(*renamed);
  }
  // A standalone service renames here, links rewritten at once.
  if (!vaultManager_) return kf::unexpected(noVault());
  const kf::Text cleaned = editor::sanitizedTitle(title);
  // A title with nothing left after cleaning, or equal to the present one, is no error: the note
  // keeps its name and the update goes on.
  if (cleaned.empty() || cleaned == ref.title) return ref;
  const kf::Text oldPath = ref.vaultPath;
  const kf::Text newPath = editor::Note::joinRelativePath(ref.relativePath, cleaned);
  if (newPath != oldPath && vaultStore_.byPath().contains(newPath)) {
    return kf::unexpected(AutomationError::of(Code::titleCollision, newPath));
  }
  // The file moves first. The store and the cache are touched only after that succeeds, so a
  // refused move leaves them matching the disk.
  if (auto moved = vaultManager_->renameNote(ref.title, cleaned, ref.relativePath); !moved) {
    return kf::unexpected(AutomationError::ofFile(Code::fileMoveFailed, moved.error()));
  }
  vaultStore_.renameNote(oldPath, newPath);
  // The entry under the old path is dropped, not carried over to the new one.
  if (parsedNoteCache_) parsedNoteCache_->remove(oldPath);
  (void)rename::NoteLinkRenamePropagator::propagate(oldPath, newPath, *vaultManager_, vaultStore_,
                                                    parsedNoteCache_.get(), prefixMapping());
  return listed(newPath);
}

NoteAutomationService::Result<AutomationNoteRef> NoteAutomationService::updateNote(
    const std::optional<kf::Text>& note, const std::optional<kf::Text>& title,
    const std::optional<kf::Text>& text) {
  if (!title && !text)
    return kf::unexpected(AutomationError::of(Code::missingParameter, u"title or text"));
  auto found = resolveRef(note);
  if (!found) return kf::unexpected(found.error());
  vault::NoteRef ref = std::move(*found);
  // The rename comes before the text, so that the text is written under the new path. If that
  // write then fails, the rename stays.
  if (title) {
    auto renamed = renameForUpdate(ref, *title);
    if (!renamed) return kf::unexpected(renamed.error());
    ref = std::move(*renamed);
  }
  if (!text) return AutomationNoteRef::of(ref);
  // The whole text is replaced, so the old one is not read; what the editors hold is written
  // first so that their next save does not bring it back over the new text.
  flushOpenNote(ref.vaultPath);
  editor::Note updated = editor::Note::of(ref);
  updated.rawText = *text;
  updated.updatedAt = clock_.now();
  if (auto written = persistNote(updated); !written) return kf::unexpected(written.error());
  if (isShownInWindow(updated.vaultPath)) pendingSelectVaultPath.set(updated.vaultPath);
  return AutomationNoteRef::of(updated);
}

// ---- Moving and deleting.

NoteAutomationService::Result<AutomationNoteRef> NoteAutomationService::moveNote(
    const std::optional<kf::Text>& note, const std::optional<kf::Text>& folder) {
  auto found = resolveRef(note);
  if (!found) return kf::unexpected(found.error());
  const vault::NoteRef ref = std::move(*found);
  if (!vaultManager_) return kf::unexpected(noVault());
  // The text loaded next is written back after the move, so the editors' typing has to be in the
  // file before it is read.
  flushOpenNote(ref.vaultPath);
  auto loaded = loadNote(ref);
  if (!loaded) return kf::unexpected(loaded.error());
  const std::optional<kf::Text> target = vault::VaultManager::normalizedFolder(folder);
  // Comparing has_value first makes the second part safe to evaluate: ref.relativePath is
  // dereferenced only when both folders are set. Two unset folders count as the same.
  const bool sameFolder = target.has_value() == ref.relativePath.has_value() &&
                          (!target || kf::nfc(*target) == kf::nfc(*ref.relativePath));
  // A note already in the folder is a success that changes neither its path nor its updatedAt.
  if (sameFolder) return AutomationNoteRef::of(ref);
  const kf::Text oldPath = ref.vaultPath;
  const kf::Text newPath = editor::Note::joinRelativePath(target, ref.title);
  // Another note of the list at the target: refused before anything moves or is re-keyed.
  if (vaultStore_.byPath().contains(newPath)) {
    return kf::unexpected(AutomationError::ofFile(
        Code::fileMoveFailed,
        kf::FsError::posix(EEXIST, "move note", vaultManager_->fileURL(ref.title, target))));
  }
  editor::Note moved = std::move(*loaded);
  moved.relativePath = target;
  moved.vaultPath = newPath;
  moved.updatedAt = clock_.now();
  // The file move never replaces a file: one already at the target fails it here.
  if (auto fileMoved = vaultManager_->moveNote(ref.title, ref.relativePath, target); !fileMoved) {
    return kf::unexpected(AutomationError::ofFile(Code::fileMoveFailed, fileMoved.error()));
  }
  vaultStore_.renameNote(oldPath, newPath);
  if (parsedNoteCache_) parsedNoteCache_->remove(oldPath);
  // Must follow the file move: written earlier, `moved` would put a file at the target, and the
  // move refuses to replace one.
  if (auto written = persistNote(moved); !written) return kf::unexpected(written.error());
  (void)rename::NoteLinkRenamePropagator::propagate(oldPath, newPath, *vaultManager_, vaultStore_,
                                                    parsedNoteCache_.get(), prefixMapping());
  // This move does not go through the rename service, so its display preferences and participants
  // are told here, once the file, the store and the links have the new path.
  if (noteRenameService_) {
    noteRenameService_->displayPreferenceStore().renameEntry(oldPath, newPath);
    noteRenameService_->notifyParticipants(oldPath, newPath);
  }
  return AutomationNoteRef::of(moved);
}

NoteAutomationService::Result<AutomationNoteRef> NoteAutomationService::deleteNote(
    const std::optional<kf::Text>& note) {
  auto found = resolveRef(note);
  if (!found) return kf::unexpected(found.error());
  const vault::NoteRef ref = std::move(*found);
  if (!vaultManager_) return kf::unexpected(noVault());
  // Typing the window still holds goes into the file first, so the Trash keeps all of it.
  flushOpenNote(ref.vaultPath);
  // A note whose file stays is not forgotten: the list would lose a note still on disk.
  if (auto trashed = vaultManager_->trashNote(ref.vaultPath); !trashed) {
    return kf::unexpected(AutomationError::ofFile(Code::trashFailed, trashed.error()));
  }
  // Only after the file is in the Trash do the store, the cache and the search index forget the
  // note.
  vaultStore_.remove(ref.vaultPath);
  if (parsedNoteCache_) parsedNoteCache_->remove(ref.vaultPath);
  deindexNoteFromSpotlight(searchableIndex_, ref.vaultPath);
  if (isShownInWindow(ref.vaultPath)) {
    // Clears a selection still waiting, which could otherwise name the deleted note.
    pendingSelectVaultPath.set(std::nullopt);
    // Left on the deleted note, the window would write it back with the next keystroke.
    if (const auto delegate = renderingDelegate_.lock()) delegate->shownNoteDeleted(ref.vaultPath);
  }
  return AutomationNoteRef::of(ref);
}

// ---- Handing notes to other applications.

NoteAutomationService::Result<std::optional<AutomationNoteRef>> NoteAutomationService::exportNote(
    const std::optional<kf::Text>& note, const std::optional<kf::Text>& destinationName) {
  std::optional<AutomationNoteRef> named;
  if (note) {
    auto found = resolveRef(note);
    if (!found) return kf::unexpected(found.error());
    // The delegate exports its current note and takes no path, so the named note has to be
    // selected before the export is asked for.
    pendingSelectVaultPath.set(found->vaultPath);
    named = AutomationNoteRef::of(*found);
  }
  const auto delegate = renderingDelegate_.lock();
  if (delegate) {
    if (auto exported = delegate->exportCurrentNote(destinationName); !exported) {
      return kf::unexpected(exported.error());
    }
  }
  // The answer is the named note if there was one, else the note the window shows. An empty value
  // is still a success: no delegate, no note shown, or one the store does not list.
  if (named) return named;
  if (!delegate) return std::optional<AutomationNoteRef>();
  const std::optional<kf::Text> shown = delegate->currentVaultPath();
  if (!shown) return std::optional<AutomationNoteRef>();
  const auto listed = vaultStore_.byPath().find(kf::nfc(*shown));
  if (listed == vaultStore_.byPath().end()) return std::optional<AutomationNoteRef>();
  return std::optional<AutomationNoteRef>(AutomationNoteRef::of(listed->second));
}

NoteAutomationService::Result<AutomationNoteRef> NoteAutomationService::copyNoteForAppleNotes(
    const std::optional<kf::Text>& note) {
  auto found = resolveRef(note);
  if (!found) return kf::unexpected(found.error());
  auto loaded = loadNote(*found);
  if (!loaded) return kf::unexpected(loaded.error());
  // Checked after the note is resolved and loaded, so an unknown or unreadable note reports its
  // own error even when no writer is installed.
  if (!appleNotesClipboardWriter_)
    return kf::unexpected(AutomationError::of(Code::appleNotesUnavailable));
  std::string html;
  std::string markdown;
  const auto delegate = renderingDelegate_.lock();
  if (delegate && isShownInWindow(found->vaultPath)) {
    // What the window shows, so that the copy matches the screen.
    html = delegate->renderedHTML();
    markdown = delegate->renderedMarkdown();
  } else {
    // The title goes to the writer separately, so neither form carries it here, and the sections
    // can start at level 1.
    html = kf::toUtf8(renderNoteBodyHTML(loaded->rawText, 1, vaultURL()));
    markdown = kf::toUtf8(renderNoteMarkdown(loaded->rawText));
  }
  // The writer reports only success or failure, so any refusal by it becomes renderFailed.
  if (!appleNotesClipboardWriter_(loaded->title, html, markdown)) {
    return kf::unexpected(AutomationError::of(Code::renderFailed));
  }
  return AutomationNoteRef::of(*found);
}

}  // namespace kestrow::automation
