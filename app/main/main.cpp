#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/application.h>
#include <sigc++/adaptors/track_obj.h>

#include "app/automation/NoteAutomationService.h"
#include "app/automation/shortcuts/ShortcutRunCoordinator.h"
#include "app/automation/urls/URLActionHandler.h"
#include "app/clipboard/linux/GdkPasteboardWriter.h"
#include "app/clipboard/linux/GdkTextContent.h"
#include "app/clipboard/rich/CopyDispatch.h"
#include "app/clipboard/rich/VaultPictureSource.h"
#include "app/commands/menu/ui/AppMenuBar.h"
#include "app/editor/bridge/PagePainting.h"
#include "app/editor/bridge/ui/EditorBridge.h"
#include "app/export/clients/CraftAPIExport.h"
#include "app/export/credentials/KeychainService.h"
#include "app/export/credentials/OAuthService.h"
#include "app/export/credentials/linux/LibsecretKeychain.h"
#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/dispatch/NotesNativeItem.h"
#include "app/export/folder/BookmarkManager.h"
#include "app/export/folder/ExportReadableFile.h"
#include "app/export/formats/MassExportService.h"
#include "app/export/formats/ShortcutTransport.h"
#include "app/export/linux/GioUrlOpener.h"
#include "app/export/linux/GtkFolderPicker.h"
#include "app/export/notion/NotionAPIExport.h"
#include "app/export/run/ExportRun.h"
#include "app/export/settings/ExportServiceSetupModel.h"
#include "app/export/steps/MediaStepPlanning.h"
#include "app/export/steps/URLSchemeExportManager.h"
#include "app/export/taskclients/TaskClientExporters.h"
#include "app/export/taskclients/linux/EdsTaskListStore.h"
#include "app/export/ui/GdkClipboardSnapshot.h"
#include "app/export/ui/GtkAlertPresenter.h"
#include "app/export/ui/GtkSavePanel.h"
#include "app/export/urls/URLOpening.h"
#include "app/linkpreview/LinkPreviewCache.h"
#include "app/media/InlineMediaCache.h"
#include "app/media/MediaImageCache.h"
#include "app/media/OrphanedMediaCleanup.h"
#include "app/media/ThumbnailCache.h"
#include "app/media/linux/DesktopThumbnailDecoder.h"
#include "app/media/linux/GstPosterFrame.h"
#include "app/media/linux/PixbufMediaDecoder.h"
#include "app/media/views/RemoteVideoFiles.h"
#include "app/net/linux/SoupHttpClient.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/preview/PreviewContentModel.h"
#include "app/rendered/preview/ui/PreviewWindow.h"
#include "app/rendered/reference/ReferenceWindowKey.h"
#include "app/rendered/reference/ReferenceWindowViewModel.h"
#include "app/rendered/reference/ui/ReferenceWindow.h"
#include "app/rendered/rows/ApplicationMediaPort.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/settings/ExternalURL.h"
#include "app/rendered/tables/TableCellMediaThumbnails.h"
#include "app/rendered/tables/TableCellPorts.h"
#include "app/rendered/tables/TableRenderCache.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/AppSettings.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/NoteFileImporting.h"
#include "app/shell/PreviewFileOpening.h"
#include "app/shell/PreviewSession.h"
#include "app/shell/SceneRegistry.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/shell/ui/KestrowApp.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/shortcuts/linux/GdkKeyLayout.h"
#include "app/shortcuts/ui/AcceleratorParking.h"
#include "app/vault/VaultManager.h"
#include "app/window/VaultMediaDownloader.h"
#include "app/window/ui/MainWindow.h"
#include "app/window/ui/ProgramQuickCapture.h"
#include "app/window/ui/ProgramVaultServices.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoopWatch.h"
#include "platform/base/MainThread.h"

namespace {

// What other programs ask through "kestrow:" URLs, run one at a time against the container's
// notes under the automation settings; the replies to the program's own export steps and
// Shortcut runs go back to them.
std::function<void(const std::string&)> makeUrlActions(kestrow::shell::AppEnvironment& container) {
  auto handler = std::make_shared<kestrow::automation::URLActionHandler>(
      kestrow::automation::URLActionHandler::Services{
          .automation = container.noteAutomationService().get(),
          .policy = &kestrow::shell::AutomationPolicy::shared(),
          .exportStepCallback =
              [](std::string_view identifier) {
                kestrow::exporting::URLSchemeExportManager::shared().handleCallback(identifier);
              },
          .completeShortcutRun =
              [](const std::string& runId, const std::optional<std::string>& errorMessage,
                 bool cancelled) {
                std::optional<kf::Text> message;
                if (errorMessage) message = kf::toUtf16(*errorMessage);
                kestrow::automation::completeShortcutRun(kf::toUtf16(runId), message, cancelled);
              },
          .callbackOpener = {},
          .storeUlyssesToken =
              [](const kf::Uuid& destination, const std::string& token) {
                using kestrow::exporting::URLSchemeExportManager;
                if (!URLSchemeExportManager::takeUlyssesAuthorization(destination)) return false;
                kestrow::exporting::KeychainService* keychain =
                    kestrow::exporting::installedExportDispatchPorts().keychain;
                if (keychain == nullptr) return false;
                return keychain->save(kestrow::exporting::ulyssesTokenAccount(destination), token);
              }});
  return [handler](const std::string& url) { handler->enqueue(url); };
}

}  // namespace

int main(int argc, char** argv) {
  // The web processes read it from the environment they inherit: set before any thread starts.
  kestrow::editor::choosePagePainting();
  kf::markMainThread();
  // With KESTROW_SIGNPOSTS=1 the log tells each turn of the main loop that took 8 ms or more.
  const kf::MainLoopWatch mainLoopWatch(kf::Logger("MainLoop"));
  const kestrow::shell::LaunchConfig& config = kestrow::shell::LaunchConfig::current();
  // Checked before the toolkit starts: a refused background run never touches the display.
  if (const auto refusal = kestrow::shell::backgroundLaunchRefusal(config)) {
    std::fputs(refusal->message.c_str(), stderr);
    return refusal->exitStatus;
  }
  // Every media picture of the process decodes through gdk-pixbuf, within the decode caps.
  static const kestrow::platform::PixbufMediaDecoder mediaDecoder;
  kestrow::media::installMediaImageDecoder(&mediaDecoder);
  // Every web fetch of the process goes through one client, public hosts only.
  kestrow::net::HttpClient& http = kestrow::platform::SoupHttpClient::shared();
  kestrow::media::InlineMediaCache::shared()->setLoaders(
      {.remote = [&http](std::string url) {
         return kestrow::media::loadRemoteInlinePicture(http, std::move(url));
       },
       .posterFrame = kestrow::platform::loadPosterFrame});
  // Web videos are fetched through it into the process's own files before they play.
  kestrow::media::views::RemoteVideoFiles::shared().setClient(&http);
  const auto mediaDownloader = std::make_shared<kestrow::window::VaultMediaDownloader>(http);
  // Thumbnails of pictures and videos: gdk-pixbuf and GStreamer, on the caches' own queues.
  kestrow::media::installThumbnailDecoder(
      std::make_shared<kestrow::platform::DesktopThumbnailDecoder>());
  // Media the orphan clean-up sent to the Trash leave the picture caches too.
  kestrow::media::setMediaThumbnailInvalidation([](const std::filesystem::path& path) {
    kestrow::media::ThumbnailCache::shared().invalidate(path.string());
    kestrow::media::evictCachedMediaImage(path.string());
  });
  // An edited picture shows anew in table cells: the cells' thumbnails forget a changed file
  // right after the media image cache does.
  kestrow::rendered::ApplicationMediaPort::shared().afterImageEviction =
      [](const std::string& path) {
        kestrow::rendered::tables::TableCellMediaThumbnailStore::shared().invalidate(path);
      };
  // The table strings and geometries take part in the memory coordinator's trims from launch.
  (void)kestrow::rendered::tables::TableRenderCache::shared();
  // The live preview sessions of files outside the vault, and the note automation's import
  // into the vault (the preview window's and the Import Note command's). Both outlive the
  // application's windows.
  kestrow::shell::PreviewSessionRegistry previewSessions;
  kestrow::shell::ui::KestrowApp app(config);
  const auto noteFileImporter = std::make_shared<kestrow::shell::AutomationFileImporting>(
      [&app]() -> kestrow::automation::NoteAutomationService* {
        const auto& environment = app.delegate()->environment();
        return environment ? environment->noteAutomationService().get() : nullptr;
      });
  // Export credentials live in the desktop's keyring. Sign-in to a web service opens its page
  // in the user's browser, which comes back through a kestrow://oauth/ link: the delegate hands
  // those to the sign-in before any URL action sees them.
  kestrow::platform::LibsecretKeychain keychain;
  kestrow::exporting::OAuthService oauth(
      {.keychain = &keychain, .http = &http, .openInBrowser = [](const std::string& url) {
         kestrow::rendered::ExternalURLOpener* opener = kestrow::rendered::externalURLOpener();
         if (opener == nullptr || !kestrow::rendered::linkableURL(url)) return false;
         kestrow::rendered::openExternalURL(url, *opener);
         return true;
       }});
  kestrow::exporting::OAuthService::setShared(&oauth);
  // Bear's and Ulysses' replies to a step of an export ("kestrow://x-callback-url/export-step")
  // and a Shortcut's report ("kestrow://x-callback-url/shortcut-done") are URL actions.
  app.delegate()->setOAuthCallbackHandler(
      [&oauth](std::string_view url) { return oauth.handleCallbackURL(url); });
  // Task exports reach Todoist through the same client, signed in per destination, and write
  // reminders into the desktop's task lists (Evolution Data Server).
  kestrow::exporting::installTaskDestinationExporters(
      std::make_shared<kestrow::exporting::TaskClientExporters>(
          http, kestrow::exporting::ServiceEndpoints{}.todoistAPI));
  kestrow::exporting::installTaskListStoreFactory(
      [] { return std::make_shared<kestrow::platform::EdsTaskListStore>(); });
  // The setup screens check a Notion secret, list a destination's Todoist projects and the
  // desktop's task lists through the same clients.
  kestrow::exporting::installExportServiceProbes(kestrow::exporting::makeExportServiceProbes(http));
  // Export folder grants are picked in the desktop's folder chooser.
  kestrow::exporting::BookmarkManager::installFolderPicker(
      std::make_shared<kestrow::platform::GtkFolderPicker>());
  // An export that would copy images into a vault without its folder grant asks first.
  kestrow::exporting::installAlertPresenter(
      std::make_shared<kestrow::exporting::ui::GtkAlertPresenter>());
  // URL-scheme exports open in the application the desktop registers for the scheme; a
  // Shortcut run waits for its report through the coordinator.
  kestrow::exporting::installUrlOpener(std::make_shared<kestrow::platform::GioUrlOpener>());
  kestrow::exporting::installShortcutRunner(&kestrow::automation::ShortcutRunCoordinator::shared());
  // A note's export reads its Craft credentials from the keyring, relinks the pictures of a
  // media folder kept outside the vault and writes the Notes item to the display's clipboard;
  // the windows count the errors the last export left.
  {
    kestrow::exporting::ExportDispatchPorts exportPorts;
    exportPorts.keychain = &keychain;
    // Bear and Ulysses take a note with local media step by step through their x-callback URLs.
    exportPorts.stepURL = [&keychain](kf::Text title, kf::Text text,
                                      const kestrow::exporting::ExportAppConfig& config,
                                      kestrow::exporting::ExportDestination destination,
                                      kestrow::markup::MetadataValues metadata,
                                      kestrow::exporting::DestinationUpdate updateDestination,
                                      kestrow::exporting::MediaDropsHandler onMediaDrops) {
      return kestrow::exporting::planMediaSteps(
          std::move(title), std::move(text), config, std::move(destination), std::move(metadata),
          std::move(updateDestination), std::move(onMediaDrops), {.keychain = &keychain});
    };
    // A Craft API destination with its endpoint and key stored goes to Craft's web API in the
    // background and reports through the export errors.
    static kestrow::exporting::CraftAPIExportRunner craftExporter({.run = {.http = &http}});
    exportPorts.craft = &craftExporter;
    // A Notion destination becomes a page made through Notion's web API, its token read from
    // the keyring.
    static kestrow::exporting::NotionClientAPI notionAPI({.http = &http});
    exportPorts.api = [&keychain](kf::Text title, kestrow::exporting::ExportDestination destination,
                                  std::optional<kestrow::exporting::ExportSections> sections,
                                  kestrow::markup::MetadataValues metadata,
                                  kestrow::exporting::MediaDropsHandler onMediaDrops) {
      return kestrow::exporting::exportViaAPI(std::move(title), std::move(destination),
                                              std::move(sections), std::move(metadata), &notionAPI,
                                              std::nullopt, std::move(onMediaDrops),
                                              {.keychain = &keychain});
    };
    exportPorts.externalMediaFolder = [] {
      return kestrow::shell::VaultLifecycleCoordinator::externalMediaFolderURL();
    };
    // The clipboard destination offers the note's Notes-native item with its text; a Shortcut
    // destination puts the note's rich text there and runs the user's Shortcut.
    exportPorts.notesItem = [](kf::TextView title, kf::TextView body, bool includeMedia) {
      auto item = kestrow::exporting::notesNativeItem(title, body, includeMedia, true,
                                                      kestrow::exporting::exportReadableRoots());
      return kestrow::exporting::NotesClipboardItem{.archive = std::move(item.archive),
                                                    .plainText = item.payload.plainText,
                                                    .mediaDrops = item.payload.mediaDrops};
    };
    exportPorts.shortcut = [](kf::Text title, kf::Text html, kf::Text body,
                              kestrow::exporting::ExportDestination destination,
                              kestrow::exporting::MediaDropsHandler onMediaDrops) {
      return kestrow::exporting::exportViaShortcut(std::move(title), std::move(html),
                                                   std::move(body), std::move(destination),
                                                   std::move(onMediaDrops));
    };
    kestrow::exporting::installExportDispatchPorts(std::move(exportPorts));
  }
  // The Shortcut phase of an export puts the user's clipboard back afterwards; the backup of
  // every note asks for its archive's place in the desktop's save panel.
  kestrow::exporting::installClipboardSnapshot(kestrow::exporting::ui::snapshotDisplayClipboard);
  kestrow::exporting::installSaveLocationChooser(
      std::make_shared<kestrow::exporting::ui::GtkSavePanel>());
  kestrow::exporting::ActionFeedback::shared().exportErrorsChanged.connect([] {
    kestrow::window::ui::programWindowRequests()->exportErrorCount.set(static_cast<int64_t>(
        kestrow::exporting::ActionFeedback::shared().exportErrors().size()));
  });
  app.setSceneWindowFactory(
      kestrow::shell::SceneRegistry::previewScene,
      [&previewSessions, noteFileImporter](
          Gtk::Application&,
          const std::optional<std::string>& value) -> std::unique_ptr<Gtk::Window> {
        // A value that names no token opens the unavailable state, as a stale token does.
        const auto token =
            value ? kestrow::shell::PreviewSessionToken::decode(*value) : std::nullopt;
        auto window = std::make_shared<kestrow::rendered::ui::PreviewWindow*>(nullptr);
        auto model = kestrow::rendered::PreviewContentModel::create(
            token.value_or(kestrow::shell::PreviewSessionToken{}),
            {.registry = &previewSessions,
             .automation = [noteFileImporter] { return noteFileImporter.get(); },
             // Called by the window's own content while the window lives.
             .dismiss = [window] { if (*window != nullptr) (*window)->close(); },
             .configureInstance = [](kestrow::rendered::NoteRenderInstance& instance) {
               instance.tableCells = &kestrow::rendered::tables::RenderedTableCells::shared();
             }});
        auto preview = std::make_unique<kestrow::rendered::ui::PreviewWindow>(std::move(model));
        *window = preview.get();
        return preview;
      });
  // Reference windows: one per note, their keys kept in the support folder so that the next
  // launch reopens them once a main window has bound its vault. A followed rename re-keys the
  // window and its stored key; only the user closing a window forgets it.
  auto referenceWindows = std::make_shared<kestrow::rendered::ReferenceWindowRestoration>(
      kestrow::rendered::ReferenceWindowRestoration::defaultSnapshotURL());
  app.setSceneWindowFactory(
      kestrow::shell::SceneRegistry::referenceScene,
      [&app, referenceWindows](Gtk::Application&, const std::optional<std::string>& value)
          -> std::unique_ptr<Gtk::Window> {
        if (!value) return nullptr;
        const kestrow::rendered::ReferenceWindowKey key{.vaultPath = kf::toUtf16(*value)};
        referenceWindows->windowOpened(key);
        return std::make_unique<kestrow::rendered::ui::ReferenceWindow>(
            key, kestrow::rendered::ReferenceWindowViewModel::create(),
            kestrow::rendered::ui::ReferenceWindow::Hooks{
                .renamed =
                    [&app, referenceWindows](const kestrow::rendered::ReferenceWindowKey& from,
                                             const kestrow::rendered::ReferenceWindowKey& to) {
                      (void)app.scenes().renameWindow(
                          kestrow::shell::SceneRegistry::referenceScene,
                          kf::toUtf8(from.vaultPath), kf::toUtf8(to.vaultPath));
                      referenceWindows->windowRenamed(from, to);
                    },
                .closed =
                    [referenceWindows](const kestrow::rendered::ReferenceWindowKey& closed) {
                      referenceWindows->windowClosed(closed);
                    }});
      });
  // The link preview cache over the same client, its records in the container's store.
  kestrow::linkpreview::LinkPreviewCache::installShared(kestrow::linkpreview::LinkPreviewCache::make(
      {.fetcher = std::make_shared<kestrow::linkpreview::LinkPreviewFetcher>(
           http, kestrow::linkpreview::LinkPreviewCache::sharedFetchTimeout),
       .store = [&app]() -> kestrow::vault::LinkPreviewStore* {
         const auto& environment = app.delegate()->environment();
         return environment ? &environment->linkPreviewStore() : nullptr;
       },
       .coordinator = kestrow::sync::MemoryCoordinator::shared()}));
  // The first main window's editor page starts loading, its web processes starting, while the
  // program opens the vault and builds the window: the page is what the first frame waits for.
  std::shared_ptr<kestrow::editor::EditorBridge> firstPage;
  app.setMainWindowPreparation([&firstPage] {
    firstPage = std::make_shared<kestrow::editor::EditorBridge>();
    firstPage->loadBundle();
  });
  app.setMainWindowFactory([&app, mediaDownloader, &previewSessions, referenceWindows, &firstPage](
                               Gtk::Application& application) -> std::unique_ptr<Gtk::Window> {
    kf::Defaults& settings = kestrow::shortcuts::appUserDefaults();
    // Files handed to the program go to the note automation: the vault's notes open in the main
    // window, other files as previews. Installed with the first window, which comes before the
    // files are handled.
    if (const auto& container = app.delegate()->environment();
        container && container->urlActionHandler() == nullptr) {
      container->setUrlActionHandler(std::make_shared<kestrow::shell::PreviewFileOpening>(
          kestrow::shell::PreviewFileOpening::Services{
              .environment = *container,
              .registry = previewSessions,
              .settings = settings,
              .openPreviewWindow = [&app](const kestrow::shell::PreviewSessionToken& token) {
                app.openWindow(std::string(kestrow::shell::SceneRegistry::previewScene),
                               token.encoded());
              },
              .handleUrl = makeUrlActions(*container)}));
    }
    kestrow::window::WindowEnvironment environment{
        .prefixMapping = kestrow::markup::storedPrefixMapping(settings),
        .autocompleteEnabledKinds = app.autocompleteEnabledKinds(),
        .openWindow =
            [&app](const std::string& scene, const std::optional<std::string>& token) {
              app.openWindow(scene, token);
            },
    };
    // Accelerators, menu labels and the editor page's key bindings name keys through the
    // display's layout; the adapter lives as long as the process, as the display does.
    static auto* layout = [] {
      auto* adapter = new kestrow::platform::GdkKeyLayout(gdk_display_get_default());
      kestrow::shortcuts::setCurrentKeyLayout(adapter);
      return adapter;
    }();
    (void)layout;
    // Every copy goes to the display's clipboard through one dispatch; RTFD copies read their
    // pictures from the vault of the window copied from. Installed once, for the process.
    static std::weak_ptr<kestrow::window::MainWindowController> copiedWindow;
    static auto* copies = [] {
      auto* writer = new kestrow::clipboard::GdkPasteboardWriter();
      auto* pictures =
          new kestrow::clipboard::VaultPictureSource([]() -> std::optional<std::filesystem::path> {
            const auto controller = copiedWindow.lock();
            if (!controller || !controller->vaultLifecycle()) return std::nullopt;
            const auto deps = controller->vaultLifecycle()->deps();
            if (!deps.vaultManager) return std::nullopt;
            return deps.vaultManager->vaultURL();
          });
      kestrow::clipboard::installCopyPasteboard(writer, pictures);
      // The web views' own copies and GTK's widgets' carry their text as GTK's string type:
      // the clipboard offers such a text again as bytes, so that another program reading a
      // large one never blocks the main loop. Not the primary selection: a text field drops
      // its selection as soon as another content takes the primary selection from it.
      if (GdkDisplay* display = gdk_display_get_default()) {
        kestrow::clipboard::serveCopiedTextAsBytes(gdk_display_get_clipboard(display));
      }
      // The rows' copies go through the same pasteboard as the sections'.
      (void)kestrow::rendered::ui::applicationPasteboard();
      return writer;
    }();
    (void)copies;
    auto window =
        std::make_unique<kestrow::window::ui::MainWindow>(kestrow::window::ui::MainWindow::Options{
            .environment = std::move(environment),
            .dismissStack = &app.dismissStack(),
            .makeVaultLifecycle = kestrow::window::ui::makeProgramVaultLifecycle,
            .settings = &settings,
            .remoteMediaDownloader = mediaDownloader,
            .bridge = std::exchange(firstPage, nullptr)});
    copiedWindow = window->controller().weak_from_this();
    // A turned autocomplete switch reaches the window's editor at once, beside the prefix mapping
    // the window follows from the settings store.
    app.autocompleteEnabledKindsChanged.connect(sigc::track_object(
        [controller = window->controller().weak_from_this()](
            const std::set<kestrow::autocomplete::TriggerKind>& kinds) {
          if (const auto window = controller.lock()) {
            window->setEnvironmentInputs(window->environment().prefixMapping, kinds);
          }
        },
        *window));
    // The first window to bind its vault reopens the last run's reference windows; their keys
    // are written with the other stores at quit. The window shown last takes the keyboard, so
    // the main window, where the user works, is brought back to the front after them.
    window->controller().vaultBound.connect([&app, referenceWindows, raw = window.get()] {
      static bool flushed = [&app, referenceWindows] {
        if (const auto& container = app.delegate()->environment()) {
          container->addPersistentStore("reference-windows",
                                        [referenceWindows] { return referenceWindows->flush(); });
        }
        return true;
      }();
      (void)flushed;
      bool reopened = false;
      referenceWindows->restoreOnce(
          [&app, &reopened](const kestrow::rendered::ReferenceWindowKey& key) {
            app.openWindow(std::string(kestrow::shell::SceneRegistry::referenceScene),
                           kf::toUtf8(key.vaultPath));
            reopened = true;
          });
      if (reopened) raw->present();
    });
    // While a key recorder records, the accelerators are parked; when it is done they are put
    // back from the bindings, a key recorded meanwhile included.
    static const bool acceleratorsParkedWhileRecording = [&application, &app] {
      kestrow::shortcuts::ui::AcceleratorParking::install(application, [&app] {
        if (kestrow::commands::ui::AppMenuBar* bar = app.menuBar()) bar->reapplyAccelerators();
      });
      if (kestrow::commands::ui::AppMenuBar* bar = app.menuBar()) {
        bar->setAcceleratorsHeld([] { return kestrow::shortcuts::ui::AcceleratorParking::isParked(); });
      }
      return true;
    }();
    (void)acceleratorsParkedWhileRecording;
    return window;
  });
  return app.run(std::vector<std::string>(argv, argv + argc));
}
