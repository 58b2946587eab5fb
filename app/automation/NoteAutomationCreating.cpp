// Opening today's note, creating notes and shaping the text other programs hand in.

#include <utility>

#include "app/automation/AutomationText.h"
#include "app/automation/NoteAutomationService.h"
#include "app/shell/InAppNoteNavigator.h"
#include "app/vault/VaultManager.h"
#include "core/markup/PrefixMapping.h"
#include "core/math/FormulaClock.h"
#include "platform/base/L10n.h"
#include "platform/base/TimeZone.h"

namespace kestrow::automation {

namespace {

kf::Text untitledTitle() {
  return kf::tr("Untitled", "Fallback title and filename for a note without a title");
}

// The stem of the file a title names, in the form that names that same file again. One pass
// of the file naming may leave a stem it would change once more (dropping leading dots can
// bare a hyphen, which it trims), so it runs until nothing changes; each further pass only
// shortens the stem, so a few passes settle it.
kf::Text fileStemOf(kf::Text title) {
  constexpr int passes = 16;
  for (int pass = 0; pass < passes; ++pass) {
    kf::Text stem = vault::VaultManager::fileName(title);
    if (stem == title) break;
    title = std::move(stem);
  }
  return title;
}

}  // namespace

kf::Text NoteAutomationService::todaysTitle() const {
  std::optional<math::FormulaDate> today;
  if (formulaClock_ != nullptr) {
    if (auto day = formulaClock_->today()) today = *day;
  }
  if (!today) {
    today = math::FormulaDate::fromDate(clock_.now(), kf::Calendar::gregorian());
  }
  // A clock outside the years 1 to 9999 has no day; the note is then named by its instant.
  return today ? kf::toUtf16(today->iso8601()) : untitledTitle();
}

NoteAutomationService::Result<editor::Note> NoteAutomationService::persistNewNote(
    editor::Note note, const std::function<bool(const kf::Text& title)>& isTitleTaken) {
  if (note.title.empty()) note.title = untitledTitle();
  const kf::Text base = note.title;
  // A file name can be shared by several titles (and cut short when long): the write itself is
  // the last word on whether a name is free, so a bounded number of names is tried.
  constexpr int64_t attempts = 1000;
  std::optional<AutomationError> lastFailure;
  for (int64_t number = 1; number <= attempts; ++number) {
    // The note is listed under the stem of the file written, as a later listing of the vault
    // finds it: a "/" in the title would otherwise name a note in a folder, whose file is not
    // the one written, and "get" and "open" would miss the note.
    const kf::Text title =
        fileStemOf(number == 1 ? base : base + u" (" + kf::toUtf16(std::to_string(number)) + u")");
    if (isTitleTaken && isTitleTaken(title)) continue;
    note.title = title;
    note.vaultPath = editor::Note::joinRelativePath(note.relativePath, title);
    if (vaultStore_.byPath().contains(note.vaultPath)) continue;
    auto written = persistNote(note);
    if (written) return note;
    if (!isFileInTheWay(written.error())) return kf::unexpected(written.error());
    lastFailure = written.error();
  }
  return kf::unexpected(
      lastFailure.value_or(AutomationError::of(AutomationError::Code::fileWriteFailed)));
}

NoteAutomationService::Result<AutomationNoteRef> NoteAutomationService::openDailyNote(
    shell::InAppNoteNavigator* navigator) {
  const kf::Text title = todaysTitle();
  kf::Text vaultPath;
  AutomationNoteRef result;
  if (const auto found = vaultStore_.refMatchingTitle(title)) {
    vaultPath = found->vaultPath;
    result = AutomationNoteRef::of(*found);
  } else {
    auto written = persistNewNote(editor::Note::makeNew(title, std::nullopt, clock_), {});
    if (!written) return kf::unexpected(written.error());
    vaultPath = written->vaultPath;
    result = AutomationNoteRef::of(*written);
  }
  if (navigator != nullptr) {
    navigator->pendingOpen.set(
        shell::InAppNoteNavigator::OpenRequest{.vaultPath = vaultPath, .fragment = std::nullopt});
    return result;
  }
  return openNote(vaultPath);
}

kf::Task<std::optional<kf::Text>> NoteAutomationService::readClipboardText() const {
  const std::shared_ptr<AutomationClipboard> clipboard = clipboard_;
  if (!clipboard) co_return std::nullopt;
  co_return co_await clipboard->readPlainText();
}

kf::Task<NoteAutomationService::Result<AutomationNoteRef>> NoteAutomationService::createNote(
    CreateRequest request) {
  std::optional<kf::Text> text = request.text;
  if (request.source == TextSource::clipboard) text = co_await readClipboardText();
  editor::Note note =
      editor::Note::makeNew(request.title.value_or(untitledTitle()), std::nullopt, clock_);
  if (text && !text->empty()) note.rawText = prepareBody(*text, request.itemTypeName);
  auto written = persistNewNote(std::move(note), {});
  if (!written) co_return kf::unexpected(written.error());
  if (request.selectInWindow) pendingSelectVaultPath.set(written->vaultPath);
  if (request.bringToFront) activateUnlessBackground();
  co_return AutomationNoteRef::of(*written);
}

kf::Text NoteAutomationService::prepareBody(const kf::Text& text,
                                            const std::optional<kf::Text>& itemTypeName) const {
  const markup::PrefixMapping mapping = prefixMapping();
  const std::optional<markup::ItemType> type =
      itemTypeName ? itemTypeFromAutomationName(*itemTypeName) : std::nullopt;
  return shapeAutomationText(text, type, mapping, clock_.now(), kf::Calendar::gregorian(), clock_);
}

}  // namespace kestrow::automation
