/*
 * Keeps the possible capture targets in observable properties and delivers the bar's text to the
 * one that resolvedTargetVaultPath picks. The editors' open, close and rename reports keep those
 * properties current, and the choice of target is only as good as these reports.
 * captureTextFromBar shapes the text line by line, then offers it to an editor through
 * pendingInsertion or has captureDirectly append it to the file. An offer that no editor takes
 * ends in the file as well.
 */
#include "app/capture/QuickCaptureService.h"

#include <utility>
#include <vector>

#include "app/editor/OpenNoteRegistry.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/vault/NotePath.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Defaults.h"
#include "platform/base/Lines.h"

namespace kestrow::capture {

// The defaults, registry and clock are held by reference, so objects passed in `options` must
// outlive the service.
QuickCaptureService::QuickCaptureService(std::shared_ptr<vault::VaultManager> vaultManager,
                                         markup::PrefixMapping prefixMapping, Options options)
    : vaultManager_(std::move(vaultManager)),
      prefixMapping_(std::move(prefixMapping)),
      defaults_(options.defaults ? *options.defaults : shortcuts::appUserDefaults()),
      openNotes_(options.openNotes ? *options.openNotes : editor::OpenNoteRegistry::shared()),
      clock_(options.clock ? *options.clock : kf::systemClock()) {
  if (!options.restorePersistedTarget) return;
  const auto stored = defaults_.stringForKey(targetDefaultsKey);
  // An empty stored string counts as no target. Going through the setter writes the same value
  // back to the defaults.
  if (stored && !stored->empty()) setTargetVaultPath(kf::toUtf16(*stored));
}

void QuickCaptureService::setVaultManager(std::shared_ptr<vault::VaultManager> vaultManager) {
  vaultManager_ = std::move(vaultManager);
}

void QuickCaptureService::editorDidOpenNote(const kf::Text& vaultPath, const kf::Text& title) {
  editorVaultPath.set(vaultPath);
  isEditorAvailable.set(true);
  currentNoteTitle.set(title);
  // A choice made in the bar does not outlive opening another note.
  captureBarTargetVaultPath.set(std::nullopt);
  // The opened note also becomes the persisted target. Closing it leaves that target alone, so
  // later captures still go to this note until another target is set.
  setTargetVaultPath(vaultPath);
}

// Without a path the close applies to whichever note is recorded.
void QuickCaptureService::editorDidCloseNote(const std::optional<kf::Text>& vaultPath) {
  // A report from a window whose note is not the recorded one changes nothing.
  if (vaultPath && !CanonicalOptionalEqual{}(vaultPath, editorVaultPath.get())) return;
  isEditorAvailable.set(false);
  currentNoteTitle.set(kf::Text());
  editorVaultPath.set(std::nullopt);
}

void QuickCaptureService::setCurrentNoteTitle(const kf::Text& title) {
  currentNoteTitle.set(title);
}

void QuickCaptureService::setPrefixMapping(const markup::PrefixMapping& mapping) {
  prefixMapping_ = mapping;
}

std::optional<kf::Text> QuickCaptureService::resolvedTargetVaultPath() const {
  if (captureBarTargetVaultPath.get()) return captureBarTargetVaultPath.get();
  if (isEditorAvailable.get() && editorVaultPath.get()) return editorVaultPath.get();
  return targetVaultPath.get();
}

std::optional<kf::Text> QuickCaptureService::titleOfPath(const kf::Text& path) const {
  if (vaultStore_ != nullptr) {
    const auto& byPath = vaultStore_->byPath();
    // The lookup uses the NFC form, the same form captureDirectly uses as its key; a differently
    // composed spelling could miss the entry. A note that is not listed, or has an empty title, is
    // named after the last part of its path.
    if (const auto found = byPath.find(kf::nfc(path));
        found != byPath.end() && !found->second.title.empty()) {
      return found->second.title;
    }
  }
  kf::Text name = vault::splitRelativePath(path).name;
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<kf::Text> QuickCaptureService::targetNoteTitle() const {
  if (const auto& chosen = captureBarTargetVaultPath.get()) return titleOfPath(*chosen);
  if (isEditorAvailable.get()) {
    // An untitled open note gives no title rather than falling through to the persisted target,
    // which may be another note.
    if (currentNoteTitle.get().empty()) return std::nullopt;
    return currentNoteTitle.get();
  }
  if (const auto& target = targetVaultPath.get()) return titleOfPath(*target);
  return std::nullopt;
}

void QuickCaptureService::setTargetVaultPath(const std::optional<kf::Text>& path) {
  targetVaultPath.set(path);
  if (path) {
    defaults_.set(std::string(targetDefaultsKey), kf::PlistValue(kf::toUtf8(*path)));
  } else {
    defaults_.remove(std::string(targetDefaultsKey));
  }
}

void QuickCaptureService::setCaptureBarTargetVaultPath(const std::optional<kf::Text>& path) {
  captureBarTargetVaultPath.set(path);
}

void QuickCaptureService::setPendingInsertion(const std::optional<CapturedContent>& content) {
  pendingInsertion.set(content);
}

bool QuickCaptureService::isShownInEditor(const kf::Text& path) const {
  if (isEditorAvailable.get() && CanonicalOptionalEqual{}(editorVaultPath.get(), path)) {
    return true;
  }
  // Another window's editor may show it: writing the file under that editor would lose the
  // lines at its next save.
  return !openNotes_.viewModels(path).empty();
}

CaptureOutcome QuickCaptureService::captureTextFromBar(const kf::Text& text) {
  if (text.empty()) return CaptureOutcome::emptyText;
  const auto target = resolvedTargetVaultPath();
  if (!target) {
    logger_.error("captureTextFromBar: no destination set");
    return CaptureOutcome::noDestination;
  }

  // Read once, so that all "since now" lines of one capture get the same instant.
  const kf::Date now = clock_.now();
  const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::current());
  const kf::Text timerPrefix = prefixMapping_.prefixForType(markup::ItemType::timer);
  kf::Text markup = text;
  // With an empty prefix the timer head would be the bare keyword, and ordinary text starting with
  // "since " would be rewritten as a timer.
  if (!timerPrefix.empty()) {
    std::vector<kf::Text> shaped;
    for (const kf::TextView line : kf::splitLinesLf(text)) {
      shaped.push_back(shapeCapturedLine(line, timerPrefix, now, calendar, clock_));
    }
    markup = kf::joinLines(shaped);
  }

  // Decided on the resolved target, whichever of the candidates it came from.
  if (isShownInEditor(*target)) return insertIntoEditor(markup, *target);
  return captureDirectly(markup, target);
}

CaptureOutcome QuickCaptureService::insertIntoEditor(const kf::Text& markup,
                                                     const kf::Text& target) {
  // The window showing the note takes it while this call runs; one left over found no window
  // and goes to the file instead, so the capture is never left hanging.
  pendingInsertion.set(CapturedContent{.text = markup, .targetVaultPath = target});
  if (pendingInsertion.get()) {
    // Cleared before the append, so that an editor appearing later does not insert the same text a
    // second time.
    pendingInsertion.set(std::nullopt);
    logger_.info("captureTextFromBar: no editor took the capture for '{}'; appending",
                 kf::toUtf8(target));
    return captureDirectly(markup, target);
  }
  // Counts the editor's delivery only; captureDirectly counts its own, so a capture that falls
  // back to the file is counted once.
  dropSuccessCount.set(dropSuccessCount.get() + 1);
  return CaptureOutcome::insertedInEditor;
}

void QuickCaptureService::noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) {
  // A copy, which holds the old path while the properties compared below are being changed.
  const std::optional<kf::Text> old = oldPath;
  // Goes through the setter so the stored target follows the rename too; the other two paths live
  // in memory only. The checks are independent because one note can be all three at once.
  if (CanonicalOptionalEqual{}(targetVaultPath.get(), old)) setTargetVaultPath(newPath);
  if (CanonicalOptionalEqual{}(captureBarTargetVaultPath.get(), old)) {
    captureBarTargetVaultPath.set(newPath);
  }
  if (CanonicalOptionalEqual{}(editorVaultPath.get(), old)) {
    editorVaultPath.set(newPath);
    // The title is taken from the new path, replacing whatever setCurrentNoteTitle had set.
    currentNoteTitle.set(vault::splitRelativePath(newPath).name);
  }
}

}  // namespace kestrow::capture
