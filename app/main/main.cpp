#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/application.h>

#include "app/clipboard/linux/GdkPasteboardWriter.h"
#include "app/clipboard/rich/CopyDispatch.h"
#include "app/clipboard/rich/VaultPictureSource.h"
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
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/tables/TableRenderCache.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/AppSettings.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/shell/ui/CheckForUpdatesView.h"
#include "app/shell/ui/KestrowApp.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/shortcuts/linux/GdkKeyLayout.h"
#include "app/vault/VaultManager.h"
#include "app/window/ui/MainWindow.h"
#include "app/window/VaultMediaDownloader.h"
#include "app/window/ui/ProgramVaultServices.h"
#include "platform/base/MainThread.h"

int main(int argc, char** argv) {
  kf::markMainThread();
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
  // The table strings and geometries take part in the memory coordinator's trims from launch.
  (void)kestrow::rendered::tables::TableRenderCache::shared();
  kestrow::shell::ui::KestrowApp app(config);
  // The link preview cache over the same client, its records in the container's store.
  kestrow::linkpreview::LinkPreviewCache::installShared(kestrow::linkpreview::LinkPreviewCache::make(
      {.fetcher = std::make_shared<kestrow::linkpreview::LinkPreviewFetcher>(
           http, kestrow::linkpreview::LinkPreviewCache::sharedFetchTimeout),
       .store = [&app]() -> kestrow::vault::LinkPreviewStore* {
         const auto& environment = app.delegate()->environment();
         return environment ? &environment->linkPreviewStore() : nullptr;
       },
       .coordinator = kestrow::sync::MemoryCoordinator::shared()}));
  app.setMainWindowFactory([&app, mediaDownloader](
                               Gtk::Application& application) -> std::unique_ptr<Gtk::Window> {
    kf::Defaults& settings = kestrow::shortcuts::appUserDefaults();
    kestrow::window::WindowEnvironment environment{
        .prefixMapping = kestrow::shell::storedPrefixMapping(settings),
        .autocompleteEnabledKinds = app.autocompleteEnabledKinds(),
        .openWindow =
            [&app](const std::string& scene, const std::optional<std::string>& token) {
              app.openWindow(scene, token);
            },
    };
    if (app.hasUpdateCommand()) {
      environment.updateCommand = kestrow::window::WindowEnvironment::MenuCommand{
          .label = kestrow::shell::CheckForUpdatesViewModel::title,
          .detailedAction =
              std::string("app.") + kestrow::shell::ui::CheckForUpdatesView::actionName};
    }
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
            .remoteMediaDownloader = mediaDownloader});
    copiedWindow = window->controller().weak_from_this();
    kestrow::window::ui::MainWindow::installAccelerators(
        application, kestrow::shortcuts::ShortcutStore::shared());
    return window;
  });
  return app.run(std::vector<std::string>(argv, argv + argc));
}
