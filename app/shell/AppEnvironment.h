#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/connection.h>

#include "app/shell/AppServices.h"
#include "app/shell/InAppNoteNavigator.h"
#include "app/shell/VaultDependencies.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::automation {
class NoteAutomationService;
}  // namespace kestrow::automation

namespace kestrow::capture {
class QuickCaptureService;
}  // namespace kestrow::capture

namespace kestrow::editor {
class NoteSessionState;
}  // namespace kestrow::editor

namespace kestrow::markup {
class ParseSettings;
}  // namespace kestrow::markup

namespace kestrow::math {
class FormulaClock;
}  // namespace kestrow::math

namespace kestrow::rename {
class NoteRenameService;
}  // namespace kestrow::rename

namespace kestrow::switcher {
class NoteAliasIndex;
class NoteMRUStore;
}  // namespace kestrow::switcher

namespace kestrow::sync {
class ColdLoadEngine;
}  // namespace kestrow::sync

namespace kestrow::timers {
class TimerNotificationScheduler;
}  // namespace kestrow::timers

namespace kestrow::shell {

class BoundRenderHost;
class VaultLifecycleCoordinator;

// The process-wide container of the application's long-lived services: the vault's note list
// and caches, the stores of the application support folder, the parser settings and cold-load
// parser, the in-app navigator and the formula clock, plus the services later areas plug in.
// Built once at launch from the launch's vault manager and the user's prefix mapping; each
// window re-points it at its vault (`adoptVaultManager`) and registers its own models, so that
// quit, URL actions and settings changes find them. Main thread only.
class AppEnvironment : public std::enable_shared_from_this<AppEnvironment> {
 public:
  // What a window hands the container once it has bound its vault. Held weakly: a window that
  // goes away leaves the container by itself.
  struct WindowModels {
    std::weak_ptr<EditorSession> editor;
    std::weak_ptr<editor::NoteSessionState> noteSessionState;
    std::weak_ptr<VaultLifecycleCoordinator> vaultLifecycle;
    // The window's rendered pane; an expired one leaves the registered host as it is.
    std::weak_ptr<BoundRenderHost> renderHost;
  };

  // Builds every service over `vaultManager` (which must not be null) and fills the note list
  // from the vault; a vault that cannot be listed leaves the list empty.
  [[nodiscard]] static std::shared_ptr<AppEnvironment> create(
      std::shared_ptr<vault::VaultManager> vaultManager, markup::PrefixMapping prefixMapping);
  ~AppEnvironment();
  AppEnvironment(const AppEnvironment&) = delete;
  AppEnvironment& operator=(const AppEnvironment&) = delete;

  [[nodiscard]] const std::shared_ptr<vault::VaultManager>& vaultManager() const {
    return vaultManager_;
  }
  // The stored "prefixMapping", followed as it changes.
  [[nodiscard]] const markup::PrefixMapping& currentPrefixMapping() const {
    return currentPrefixMapping_;
  }
  [[nodiscard]] InAppNoteNavigator& inAppNavigator() const { return *inAppNavigator_; }
  [[nodiscard]] math::FormulaClock& formulaClock() const { return *formulaClock_; }
  [[nodiscard]] vault::NoteMetadataStore& noteMetadataStore() const { return *noteMetadataStore_; }
  [[nodiscard]] vault::DisplayPreferenceStore& displayPreferenceStore() const {
    return *displayPreferenceStore_;
  }
  [[nodiscard]] vault::LinkPreviewStore& linkPreviewStore() const { return *linkPreviewStore_; }
  [[nodiscard]] vault::VaultStore& vaultStore() const { return *vaultStore_; }
  [[nodiscard]] const std::shared_ptr<vault::NoteLinkIndex>& noteLinkIndex() const {
    return noteLinkIndex_;
  }
  // Replaced by an empty cache on every vault binding.
  [[nodiscard]] const std::shared_ptr<vault::ParsedNoteCache>& parsedNoteCache() const {
    return parsedNoteCache_;
  }
  [[nodiscard]] markup::ParseSettings& parseSettings() const { return *parseSettings_; }
  [[nodiscard]] const std::shared_ptr<sync::ColdLoadEngine>& coldLoadEngine() const {
    return coldLoadEngine_;
  }

  // The aliases of the vault's notes, for the note switcher; rebound on every vault binding.
  [[nodiscard]] const std::shared_ptr<switcher::NoteAliasIndex>& noteAliasIndex() const {
    return noteAliasIndex_;
  }
  // The vault's recently opened notes; a new store (a rename participant) for every binding.
  [[nodiscard]] const std::shared_ptr<switcher::NoteMRUStore>& noteMRUStore() const {
    return noteMRUStore_;
  }

  // The one quick-capture service: every window reports its editor to it, the rename service
  // tells it of renames, and it follows each vault binding.
  [[nodiscard]] const std::shared_ptr<capture::QuickCaptureService>& quickCaptureService() const {
    return quickCaptureService_;
  }

  // The one automation service: the desktop search and other programs reach the notes
  // through it; it follows every vault binding.
  [[nodiscard]] const std::shared_ptr<automation::NoteAutomationService>& noteAutomationService()
      const {
    return noteAutomationService_;
  }

  // The URL-scheme handler with the automation service's file opening; null until the
  // automation area provides one.
  [[nodiscard]] UrlActionHandling* urlActionHandler() const { return urlActionHandler_.get(); }
  void setUrlActionHandler(std::shared_ptr<UrlActionHandling> handler);
  // The one scheduler of timer notifications, made and started at launch by the program (it
  // needs the desktop's notification centre); null where none was installed.
  [[nodiscard]] const std::shared_ptr<timers::TimerNotificationScheduler>&
  timerNotificationScheduler() const {
    return timerNotificationScheduler_;
  }
  void setTimerNotificationScheduler(
      std::shared_ptr<timers::TimerNotificationScheduler> scheduler) {
    timerNotificationScheduler_ = std::move(scheduler);
  }
  // The one rename service: the editors rename through it, the windows add their models as
  // participants and the vault binding tells it of renames found on disk.
  [[nodiscard]] const std::shared_ptr<rename::NoteRenameService>& noteRenameService() const {
    return renameService_;
  }
  // The pending link rewrite the quit flush and the vault switch run first; the rename
  // service's own unless replaced.
  void setNoteRenameService(std::shared_ptr<PendingRenameFlushing> service);

  // A debounced store whose pending write the quit flush forces, after the session state, in
  // the order the stores were added. The container adds its own stores at construction.
  void addPersistentStore(std::string name, kf::AsyncAction flushPendingWrite);

  // Records a window's models: its editor joins `editorVMs` and becomes `editorVM`, its session
  // state becomes `noteSessionState`, its rendered pane `renderHost`.
  void registerWindow(const WindowModels& models);
  // The session state of the window registered last, while it lives.
  [[nodiscard]] std::shared_ptr<editor::NoteSessionState> noteSessionState() const {
    return noteSessionState_.lock();
  }
  // The vault binding of the window registered last, while it lives.
  [[nodiscard]] std::shared_ptr<VaultLifecycleCoordinator> vaultLifecycle() const {
    return vaultLifecycle_.lock();
  }
  // The editor of the window registered last, while it lives.
  [[nodiscard]] std::shared_ptr<EditorSession> editorVM() const { return editorVM_.lock(); }
  // Every registered editor that still lives, in registration order.
  [[nodiscard]] std::vector<std::shared_ptr<EditorSession>> editorVMs() const;

  // Re-points the services at `vaultManager` (also when it is the same manager): a pending
  // link rewrite of the old vault runs first, the rename service follows the new manager and
  // cache, the parser settings' handler is installed again and the note list is reloaded from
  // the new vault.
  void adoptVaultManager(std::shared_ptr<vault::VaultManager> vaultManager);

  // Writes every pending debounced change now, in this order: the pending link rewrite, every
  // live editor (its pending changes, then its session state), the session-state file, then
  // the stores in the order they were added. A note that cannot be written is logged with its
  // vault path and kept in `notesLeftUnsaved`. The quit bounds it with a time-out.
  [[nodiscard]] kf::Task<void> flushAllPersistence();
  // The titles of the notes the last flushAllPersistence could not write, in the editors' order:
  // what quitting now would lose.
  [[nodiscard]] const std::vector<kf::Text>& notesLeftUnsaved() const { return notesLeftUnsaved_; }

  // Re-parses what is on screen after a parser switch changed; `invalidateParsedNotes` first
  // empties the parsed-note cache and cancels its loads.
  void reparseAfterSettingsChange(bool invalidateParsedNotes);

  // The modification date the note list records for `vaultPath` (taken in NFC): what decides
  // whether a cached parsed note is still fresh.
  [[nodiscard]] std::optional<kf::Date> noteModificationDate(const kf::Text& vaultPath) const;

  // The vault path of the note open in the editor shown in `window`, if a registered editor
  // lives there.
  [[nodiscard]] std::optional<kf::Text> noteVaultPathForWindow(WindowId window) const;

 private:
  struct PersistentStore {
    std::string name;
    kf::AsyncAction flushPendingWrite;
  };

  AppEnvironment(std::shared_ptr<vault::VaultManager> vaultManager,
                 markup::PrefixMapping prefixMapping);
  void installParseSettingsHandler();
  // Follows the stored "prefixMapping": notes read after a change are parsed with it.
  void installPrefixMappingHandler();
  void followPrefixMapping();
  [[nodiscard]] std::shared_ptr<vault::ParsedNoteCache> makeParsedNoteCache();
  void reloadVaultStore();
  void makeNoteMRUStore();
  void makeQuickCaptureService();
  void attachQuickCaptureService();
  void makeNoteAutomationService();
  [[nodiscard]] std::optional<kf::Text> metadataPrefix() const;

  std::shared_ptr<vault::VaultManager> vaultManager_;
  std::shared_ptr<UrlActionHandling> urlActionHandler_;
  std::shared_ptr<timers::TimerNotificationScheduler> timerNotificationScheduler_;
  std::unique_ptr<InAppNoteNavigator> inAppNavigator_;
  std::unique_ptr<math::FormulaClock> formulaClock_;
  std::unique_ptr<vault::NoteMetadataStore> noteMetadataStore_;
  std::unique_ptr<vault::DisplayPreferenceStore> displayPreferenceStore_;
  std::unique_ptr<vault::LinkPreviewStore> linkPreviewStore_;
  std::unique_ptr<vault::VaultStore> vaultStore_;
  std::shared_ptr<vault::NoteLinkIndex> noteLinkIndex_;
  std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache_;
  std::shared_ptr<PendingRenameFlushing> noteRenameService_;
  std::shared_ptr<rename::NoteRenameService> renameService_;
  std::shared_ptr<sync::ColdLoadEngine> coldLoadEngine_;
  std::shared_ptr<switcher::NoteAliasIndex> noteAliasIndex_;
  std::shared_ptr<switcher::NoteMRUStore> noteMRUStore_;
  std::shared_ptr<capture::QuickCaptureService> quickCaptureService_;
  std::shared_ptr<automation::NoteAutomationService> noteAutomationService_;
  std::unique_ptr<markup::ParseSettings> parseSettings_;
  sigc::connection parseSettingsChange_;
  sigc::connection prefixMappingChange_;
  markup::PrefixMapping currentPrefixMapping_;
  std::weak_ptr<EditorSession> editorVM_;
  std::weak_ptr<editor::NoteSessionState> noteSessionState_;
  std::weak_ptr<VaultLifecycleCoordinator> vaultLifecycle_;
  std::weak_ptr<BoundRenderHost> renderHost_;
  std::vector<std::weak_ptr<EditorSession>> editorVMs_;
  std::vector<PersistentStore> persistentStores_;
  std::vector<kf::Text> notesLeftUnsaved_;
  kf::Logger logger_{"AppEnvironment"};
};

}  // namespace kestrow::shell
