#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/application.h>

#include "app/shell/AppDelegate.h"
#include "app/shell/AppSettings.h"
#include "app/shell/LaunchConfig.h"
#include "app/shell/ui/CheckForUpdatesView.h"
#include "app/shell/ui/KestrowApp.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/shortcuts/linux/GdkKeyLayout.h"
#include "app/window/ui/MainWindow.h"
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
  kestrow::shell::ui::KestrowApp app(config);
  app.setMainWindowFactory([&app](Gtk::Application& application) -> std::unique_ptr<Gtk::Window> {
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
    auto window =
        std::make_unique<kestrow::window::ui::MainWindow>(kestrow::window::ui::MainWindow::Options{
            .environment = std::move(environment),
            .dismissStack = &app.dismissStack(),
            .makeVaultLifecycle = kestrow::window::ui::makeProgramVaultLifecycle,
            .settings = &settings});
    kestrow::window::ui::MainWindow::installAccelerators(
        application, kestrow::shortcuts::ShortcutStore::shared());
    return window;
  });
  return app.run(std::vector<std::string>(argv, argv + argc));
}
