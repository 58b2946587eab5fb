#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <sigc++/connection.h>

#include "app/commands/menu/AppCommands.h"

namespace kestrow::editor {
class EditorFocusCoordinator;
}  // namespace kestrow::editor

namespace kestrow::commands::ui {

class FocusedValueTracker;
class GtkStandardCommands;

// The application's menu model, shown by every main window in its own bar (and by the
// application's other windows as their menu bar). One per process; empty until an AppMenuBar
// fills it.
[[nodiscard]] GMenu* applicationMenuModel();

// Marks `window` as showing the application's menus in a bar of its own: it gets no toolkit menu
// bar (every other application window does).
void markOwnMenuBar(GtkWindow* window);

// The focus coordinator of `window`, held weakly: each build of the menus hands it the marker of
// the focus destination that holds the keyboard in that window (none without one).
void attachFocusCoordinator(GtkWindow* window,
                            std::weak_ptr<editor::EditorFocusCoordinator> coordinator);

// The toolkit's side of the application's menus: turns each build of `AppCommands` into the
// menu model, one "app." action per item (enabled as the item is) and the keys of the user's
// bindings. A key with Ctrl, Alt or Super is an application accelerator, matched before the
// focused widget; one without is matched in each window after the focused widget declined it,
// so text fields keep their keys. Built again (once per idle turn) when the focused values
// change, when the bindings or their generation change, when something a build observed
// changes and when windows come, go or change their titles. Labels change in place; only a
// change of the menus' shape replaces the model's content. Main thread.
class AppMenuBar {
 public:
  struct Inputs {
    GtkApplication* application = nullptr;
    // Borrowed; they outlive the bar.
    shortcuts::ShortcutStore* store = nullptr;
    kf::Defaults* settings = nullptr;
    std::function<void()> openMainWindow;
    std::function<bool()> showMainWindow;
    std::optional<AppCommands::ExternalItem> updateCommand;
  };

  explicit AppMenuBar(Inputs inputs);
  ~AppMenuBar();
  AppMenuBar(const AppMenuBar&) = delete;
  AppMenuBar& operator=(const AppMenuBar&) = delete;

  // The menus as last built.
  [[nodiscard]] const std::vector<CommandMenu>& menus() const { return menus_; }
  [[nodiscard]] FocusedValueTracker& tracker() { return *tracker_; }
  // Builds now (a waiting idle turn then does nothing new).
  void rebuild();
  // Runs the item of `detailedAction` as choosing it does: the focus resolved now, the menus
  // built afresh, nothing when the item is disabled. Whether an enabled item ran.
  bool activate(const std::string& detailedAction);
  // While `held` answers true the accelerators are left as they stand (a key recorder has lifted
  // them); reapplyAccelerators then installs every one again from the bindings.
  void setAcceleratorsHeld(std::function<bool()> held) { acceleratorsHeld_ = std::move(held); }
  void reapplyAccelerators();

 private:
  struct ShownItem {
    std::string label;
    std::string detailedAction;
    std::optional<std::string> accelerator;
    std::vector<std::vector<ShownItem>> submenu;
    bool enabled = true;
    bool operator==(const ShownItem&) const = default;
  };
  void scheduleRebuild();
  void syncFocusMarker(const std::optional<CoordinatedFocusMarker>& marker);
  void watchWindow(GtkWindow* window);
  void syncActions();
  void syncModel();
  void syncAccelerators();
  void addAfterFocusShortcuts(GtkWindow* window);
  [[nodiscard]] static std::vector<std::vector<std::vector<ShownItem>>> shownItems(
      const std::vector<CommandMenu>& menus);
  [[nodiscard]] static std::vector<std::vector<ShownItem>> shownSections(
      const std::vector<CommandSection>& sections);
  // A new menu item (a submenu with its sections), owned by the caller.
  [[nodiscard]] static GMenuItem* menuItem(const ShownItem& shown);
  static void appendItem(GMenu* section, const ShownItem& shown);

  Inputs inputs_;
  std::unique_ptr<FocusedValueTracker> tracker_;
  std::unique_ptr<GtkStandardCommands> standard_;
  std::unique_ptr<AppCommands> commands_;
  std::vector<CommandMenu> menus_;
  std::vector<std::vector<std::vector<ShownItem>>> shown_;
  std::vector<std::string> shownTitles_;
  // The section models of the menu model, by menu and section.
  std::vector<std::vector<GMenu*>> sections_;
  std::map<std::string, GSimpleAction*> actions_;
  std::map<std::string, std::vector<std::string>> accelerators_;
  // Keys matched after the focused widget: accelerator and detailed action.
  std::vector<std::pair<std::string, std::string>> afterFocusKeys_;
  GListStore* afterFocusShortcuts_ = nullptr;
  std::vector<sigc::connection> observed_;
  std::vector<sigc::connection> connections_;
  std::vector<gulong> applicationHandlers_;
  std::function<bool()> acceleratorsHeld_;
  guint idle_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::commands::ui
