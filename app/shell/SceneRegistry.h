#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sigc++/connection.h>

#include "core/autocomplete/AutocompleteModel.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::shell {

// A window a scene made, as the registry sees it. The registry holds it weakly: the window's
// owner keeps it while the window is open and drops it when the window closes.
class SceneWindow {
 public:
  virtual ~SceneWindow() = default;
  // Brings the window to the front.
  virtual void present() = 0;
};

// The application's window groups: "main" (no value, any number of windows), "preview" (a
// preview session's token) and "reference" (a note's vault path). A scene with a value has at
// most one window per value: opening it again brings that window back. Main thread only.
class SceneRegistry {
 public:
  static constexpr std::string_view mainScene = "main";
  static constexpr std::string_view previewScene = "preview";
  static constexpr std::string_view referenceScene = "reference";

  struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };
  // Makes a new window of the scene for `value` at `defaultSize` (the size a window without a
  // saved frame opens at); none when it cannot.
  using Factory = std::function<std::shared_ptr<SceneWindow>(
      const std::optional<std::string>& value, Size defaultSize)>;

  struct Scene {
    std::string identifier;
    Size defaultSize;
    // Opened with a value: one window per value.
    bool isValued = false;
    // None: the scene's window is not built; opening it does nothing.
    Factory make;
  };

  // The three scenes in declaration order, without factories: main 600 × 400, preview and
  // reference 700 × 800.
  [[nodiscard]] static std::vector<Scene> standardScenes();

  SceneRegistry();

  // Gives `identifier`'s scene its factory; false for an unknown scene.
  bool setFactory(std::string_view identifier, Factory make);
  [[nodiscard]] const Scene* scene(std::string_view identifier) const;

  // Presents the window of `identifier` for `value` when one is open, else makes one and
  // presents it. A main window is always new. False when the scene is unknown, has no factory
  // or its factory made nothing.
  bool openWindow(std::string_view identifier, const std::optional<std::string>& value);

  // The open window of `identifier` for `oldValue` now stands for `newValue` (a reference
  // window that followed its note's rename): later requests for `newValue` present it. False
  // when no such window is open or another one already stands for `newValue`.
  bool renameWindow(std::string_view identifier, const std::optional<std::string>& oldValue,
                    const std::optional<std::string>& newValue);

  // The open windows of a valued scene.
  [[nodiscard]] int64_t openWindowCount(std::string_view identifier) const;

 private:
  std::vector<Scene> scenes_;
  // Valued scenes' windows by scene and value.
  std::map<std::pair<std::string, std::optional<std::string>>, std::weak_ptr<SceneWindow>> windows_;
};

// What the main scene does around its windows besides making them, over services that may be
// absent (an empty hook does nothing).
struct MainSceneHooks {
  // Registers the global hot keys again with the current bindings (the capture controller's
  // set-up); called when "shortcutGeneration" changes, never in a background run.
  std::function<void()> registerHotKeys;
  // Work for the first showing of a main window's content: the expired link previews pruned.
  std::function<void()> contentFirstShown;
  // The autocomplete kinds the editors may offer changed (one of the ten switches was turned):
  // the new set, for every main window.
  std::function<void(const std::set<autocomplete::TriggerKind>&)> autocompleteEnabledKindsChanged;
};

// Runs the hooks: `registerHotKeys` on each change of "shortcutGeneration" in `settings` (not
// for the value it starts with), `contentFirstShown` when told a window's content showed for
// the first time, `autocompleteEnabledKindsChanged` when a write of an autocomplete switch
// leaves a set of enabled kinds other than the last one. `settings` outlives it. Main thread
// only.
class MainSceneEvents {
 public:
  MainSceneEvents(kf::Defaults& settings, MainSceneHooks hooks, bool isBackgroundRun);
  ~MainSceneEvents();
  MainSceneEvents(const MainSceneEvents&) = delete;
  MainSceneEvents& operator=(const MainSceneEvents&) = delete;

  void windowContentFirstShown();

 private:
  kf::Defaults& settings_;
  MainSceneHooks hooks_;
  bool isBackgroundRun_;
  int64_t generation_;
  std::set<autocomplete::TriggerKind> autocompleteKinds_;
  sigc::connection connection_;
};

// The settings the application's command set binds, read from the application's settings.
struct AppCommandSettings {
  int64_t shortcutGeneration = 0;
  bool showRenderedPane = true;
  bool showTextPane = true;
  double renderedFontSize = 15.0;
  double editorFontSize = 16.0;
  bool windowPinnedOnTop = false;
  bool operator==(const AppCommandSettings&) const = default;
};

// The six settings as stored, each at its default when absent.
[[nodiscard]] AppCommandSettings readAppCommandSettings(const kf::Defaults& settings);

}  // namespace kestrow::shell
