// The window's actions on the open note's text, the clipboard, pins, the active rendered note
// and the vault binding.

#include <algorithm>
#include <utility>

#include "app/editor/EditorViewModel.h"
#include "app/editor/assist/RichPasteDispatcher.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/TutorialNoteSeeder.h"
#include "app/vault/VaultStore.h"
#include "app/window/MainWindowActions.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCompare.h"

namespace kestrow::window {

std::set<kf::Text>& openingReferenceWindows() {
  kf::assertMain();
  static std::set<kf::Text> opening;
  return opening;
}

// ---- Other windows and notes.

void MainWindowActions::openReferenceWindow() {
  const auto selected = window_->noteListVM().selectedVaultPath();
  if (!selected) return;
  const auto& open = window_->environment().openWindow;
  if (!open) return;
  // A second request while the first window is on its way opens no second window. The
  // request presents the note's open window or makes one; either way the path leaves the set
  // when it ends, so a later request (after the window closed) opens it again.
  if (!openingReferenceWindows().insert(*selected).second) return;
  const kf::Text path = *selected;
  open("reference", kf::toUtf8(path));
  openingReferenceWindows().erase(path);
}

void MainWindowActions::openTodaysNote() {
  kf::assertMain();
  if (!collaborators_.dailyNotes) return;
  if (auto opened = collaborators_.dailyNotes->openDailyNote(); !opened) {
    MainWindowController::logger().error("Failed to open today's note: {}", opened.error());
    // No note file is made while the vault folder is away: the user is told, as for New Note.
    const auto deps = currentDeps();
    if (deps && deps->vaultManager && !deps->vaultManager->isVaultFolderPresent()) {
      window_->noteCouldNotBeCreated(std::nullopt);
    }
  }
}

void MainWindowActions::restoreTutorialNote() {
  kf::assertMain();
  const auto deps = currentDeps();
  if (!deps || !deps->vaultManager) return;
  // The bound vault's folder went away: the tutorial is not written, which would make the
  // folder again around it.
  if (!deps->vaultManager->isVaultFolderPresent()) {
    MainWindowController::logger().error("Failed to restore the tutorial note: {}",
                                         "the vault folder is away");
    window_->noteCouldNotBeCreated(std::nullopt);
    return;
  }
  namespace seeder = vault::TutorialNoteSeeder;
  const auto restored =
      seeder::restore(*deps->vaultManager, seeder::localizedVariant(seeder::preferredLanguages()),
                      kf::resourcesFolder());
  // Writing it failed: nothing to open.
  if (!restored) return;
  if (restored->restored && deps->vaultStore != nullptr) {
    // Listed at once, without waiting for the file watcher.
    const kf::Date now = kf::Date::now();
    vault::NoteMetadataStore& metadata = deps->noteMetadataStore != nullptr
                                             ? *deps->noteMetadataStore
                                             : deps->vaultStore->metadataStore();
    const vault::NoteMetadataStore::Entry entry = metadata.upsert(restored->vaultPath, now);
    deps->vaultStore->upsert(vault::NoteRef{.vaultPath = restored->vaultPath,
                                            .title = restored->vaultPath,
                                            .relativePath = std::nullopt,
                                            .createdAt = now,
                                            .updatedAt = now,
                                            .firstSeenAt = entry.firstSeenAt,
                                            .contentHash4kb = entry.contentHash4kb});
  }
  window_->cancelBrowse();
  if (window_->noteListVM().selectedVaultPath() != restored->vaultPath) {
    window_->noteListVM().setSelectedVaultPath(restored->vaultPath);
  }
}

// ---- The open note's text and the clipboard.

void MainWindowActions::squashNote() {
  kf::spawnMain(weak_from_this(),
                [this]() -> kf::Task<void> { (void)co_await window_->editorVM()->squashNote(); });
}

void MainWindowActions::copySource() {
  if (!collaborators_.clipboard) return;
  collaborators_.clipboard->setText(window_->editorVM()->text.get());
}

void MainWindowActions::copyRendered() {
  if (!collaborators_.renderedCopier) return;
  if (const auto note = activeNote()) collaborators_.renderedCopier->copyNote(*note);
}

void MainWindowActions::copyRenderedFromToolbar() {
  if (!collaborators_.renderedCopier) return;
  const auto note = activeNote();
  if (!note) return;
  if (settings().stringForKey("copyFormat") == "appleNotes") {
    collaborators_.renderedCopier->exportToAppleNotes(*note);
  } else {
    collaborators_.renderedCopier->copyNote(*note);
  }
}

bool MainWindowActions::isEditorShown() const {
  const MainWindowController& window = *window_;
  return window.bridgeEditorHost() != nullptr && window.showTextPane() &&
         window.currentNote.has_value() && !window.isBrowsing.get() &&
         !window.isMediaBrowsing.get();
}

void MainWindowActions::pasteAsTable() {
  if (!isEditorShown() || !collaborators_.clipboard) return;
  kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> { co_await pasteAsTableTask(); });
}

kf::Task<void> MainWindowActions::pasteAsTableTask() {
  if (!window_->bridgeEditorHost() || !collaborators_.clipboard) co_return;
  // The clipboard answers later: the table goes only into the note it was asked for.
  const auto note = window_->editorVM()->noteVaultPath.get();
  const auto text = co_await collaborators_.clipboard->readText();
  if (!text || text->empty()) co_return;
  const auto shown = window_->editorVM()->noteVaultPath.get();
  if (shown.has_value() != note.has_value() || (shown && !kf::textEqual(*shown, *note))) {
    co_return;
  }
  const markup::TableFormat format = markup::detectTableFormat(*text).value_or(
      rendered::RenderSettings::readDefaultTableFormat(settings()));
  const markup::TableRows rows = markup::parseTable(*text, format);
  if (rows.empty()) co_return;
  kf::Text joined;
  for (const auto& line : editor::assist::tableBlockLines(rows, format)) {
    if (!joined.empty()) joined += u'\n';
    joined += line;
  }
  if (const auto& host = window_->bridgeEditorHost()) host->pasteText(joined);
}

void MainWindowActions::pasteAndMatchStyle() {
  if (!isEditorShown()) return;
  if (const auto& host = window_->bridgeEditorHost()) host->pastePlainText();
}

PaletteEntry MainWindowActions::makeNewNoteEntry() {
  PaletteEntry entry;
  entry.handler = [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->requestNewNote();
  };
  entry.isEnabled = [] { return true; };
  return entry;
}

PaletteEntry MainWindowActions::makeEditorCommandEntry(shortcuts::AppAction action) {
  std::weak_ptr<MainWindowActions> weak = weak_from_this();
  PaletteEntry entry;
  entry.handler = [weak, action] {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto& host = self->window_->bridgeEditorHost()) {
      host->invokeConfigurableCommand(std::string(shortcuts::rawValue(action)));
    }
  };
  entry.isEnabled = [weak] {
    const auto self = weak.lock();
    return self && self->isEditorShown();
  };
  return entry;
}

// ---- Pins.

void MainWindowActions::pinNote() {
  notelist::NoteListViewModel& list = window_->noteListVM();
  if (const auto selected = list.selectedVaultPath()) list.togglePin(*selected);
}

void MainWindowActions::pinNoteToSlot(int64_t slot) {
  notelist::NoteListViewModel& list = window_->noteListVM();
  if (const auto selected = list.selectedVaultPath()) list.pinToSlot(*selected, slot);
}

void MainWindowActions::selectPinnedNote(int64_t index) {
  window_->noteListVM().selectPinnedNote(index);
}

std::optional<kf::Text> MainWindowActions::pinnedNoteTitle(int64_t index) const {
  const auto pinned = window_->noteListVM().pinnedNotesForSlots();
  if (index < 0 || index >= static_cast<int64_t>(pinned.size())) return std::nullopt;
  const kf::Text& title = pinned[static_cast<size_t>(index)].title;
  if (title.empty()) {
    return kf::tr("Untitled", "Fallback title and filename for a note without a title");
  }
  return title;
}

// ---- The active rendered note.

void MainWindowActions::collapseAllSections() {
  window_->renderHost()->setActiveSectionsCollapsed(true);
}

void MainWindowActions::expandAllSections() {
  window_->renderHost()->setActiveSectionsCollapsed(false);
}

void MainWindowActions::restartTimers() {
  window_->renderHost()->restartActiveTimers(*window_->noteSessionState());
}

void MainWindowActions::pinWindowOnTop() {
  kf::Defaults& store = settings();
  store.set("windowPinnedOnTop", kf::PlistValue(!store.boolForKey("windowPinnedOnTop")));
}

// ---- The vault binding.

void MainWindowActions::vaultChanged() {
  kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> { co_await vaultChangedTask(); });
}

kf::Task<void> MainWindowActions::vaultChangedTask() {
  const auto lifecycle = window_->vaultLifecycle();
  if (!lifecycle) co_return;
  // What the open note owes is written to the vault it came from while the editor still holds
  // that vault's services: afterwards its path names a note of the new vault, or none.
  window_->flushOpenNoteState();
  co_await lifecycle->rebind();
  window_->wireVault();
}

void MainWindowActions::mediaStorageChanged() {
  if (const auto& lifecycle = window_->vaultLifecycle()) lifecycle->applyExternalMediaBookmark();
  // Only where the media are read from changed: the note itself is not read again, so a line
  // typed and not yet written stays as the pane shows it.
  window_->renderHost()->refreshActiveMedia();
}

kf::Task<void> MainWindowActions::scanMediaForBrowser() {
  const auto deps = currentDeps();
  if (!deps || !collaborators_.mediaScanner) co_return;
  co_await collaborators_.mediaScanner->scan(*deps, window_->environment().prefixMapping);
}

void MainWindowActions::importNote() {
  kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> { co_await importNoteTask(); });
}

void MainWindowActions::importAndOpenNote() {
  kf::spawnMain(weak_from_this(),
                [this]() -> kf::Task<void> { co_await importNoteTask(AfterImport::open); });
}

kf::Task<void> MainWindowActions::importNoteTask(AfterImport then) {
  if (!collaborators_.importer) co_return;
  const auto imported = co_await collaborators_.importer->importNote();
  if (!imported) {
    // Nothing was imported and the window stays as it was; the user learns why.
    window_->editorVM()->showNotice(kf::toUtf16(imported.error()));
    co_return;
  }
  if (!*imported) co_return;
  if (then == AfterImport::open) {
    window_->selectNote(**imported);
  } else {
    window_->noteListVM().setSelectedVaultPath(**imported);
  }
}

}  // namespace kestrow::window
