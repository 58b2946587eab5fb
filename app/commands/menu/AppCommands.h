#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/FocusedValues.h"
#include "app/commands/menu/CommandMenus.h"

namespace kf {
class Defaults;
}  // namespace kf
namespace kestrow::shortcuts {
class ShortcutStore;
}  // namespace kestrow::shortcuts
namespace kestrow::editor {
struct Note;
}  // namespace kestrow::editor

namespace kestrow::commands {

class MainWindowOpener;
class SettingsOpenRouter;

// The application's whole menu bar: "Kestrow", File, Edit, View, "Format", "Note", "Capture",
// Window and Help. Items act on a window only through the focused values it publishes and are
// disabled when it offers nothing for them; every item bound to a command takes the key of the
// user's binding (else the command's default) at each build. Built again whenever the focus moves,
// a publisher changes, something observed changes, or the bindings or the settings change (the
// toolkit side watches those). Main thread.
class AppCommands {
 public:
  // An item of the menus whose action someone else registers.
  struct ExternalItem {
    std::string title;
    std::string detailedAction;
  };

  // Everything is borrowed and outlives the command set.
  struct Services {
    shortcuts::ShortcutStore* store = nullptr;
    // The application's settings: zoom font sizes, "shortcutGeneration".
    kf::Defaults* settings = nullptr;
    SettingsOpenRouter* router = nullptr;
    MainWindowOpener* opener = nullptr;
    // Opens a new main window (handed to the opener at each build).
    std::function<void()> openMainWindow;
    // Brings a main window forward or opens one (the opener over the toolkit's windows).
    std::function<bool()> showMainWindow;
    StandardCommands* standard = nullptr;
    // Hands the focused destination's marker (none without one) to the key window's focus
    // coordinator.
    std::function<void(std::optional<CoordinatedFocusMarker>)> syncFocusMarker;
    // "Check for Updates…", first in the application menu, when the program has an updater.
    std::optional<ExternalItem> updateCommand;
    // The product's web site (Help ▸ "Visit" and its host name); no item when it is not an
    // http or https address with a host.
    std::string websiteAddress;
    // Opens an address in the default browser.
    std::function<void(const std::string&)> openWebAddress;
  };

  // The numbered pin slots of Note ▸ "Pin to Slot", and the commands that jump to the pinned
  // notes, the first pinned note's first.
  static constexpr int64_t pinSlotCount = 9;
  static constexpr std::array<shortcuts::AppAction, 9> pinnedNoteActions{
      shortcuts::AppAction::jumpToPinnedNote1, shortcuts::AppAction::jumpToPinnedNote2,
      shortcuts::AppAction::jumpToPinnedNote3, shortcuts::AppAction::jumpToPinnedNote4,
      shortcuts::AppAction::jumpToPinnedNote5, shortcuts::AppAction::jumpToPinnedNote6,
      shortcuts::AppAction::jumpToPinnedNote7, shortcuts::AppAction::jumpToPinnedNote8,
      shortcuts::AppAction::jumpToPinnedNote9};

  explicit AppCommands(Services services) : services_(std::move(services)) {}

  // The menus for `focused`: hands the opener a fresh opening action, builds every item (title,
  // binding, key, enabled state), hands over the focus marker and reads the generation of the
  // bindings. What it read that may change unobserved goes into `observed`.
  [[nodiscard]] std::vector<CommandMenu> build(const FocusedValues& focused,
                                               BuildObservations& observed) const;

  // "Settings…": toggles the focused window's settings; without one, asks a main window to show
  // them (the router's request) and brings one forward.
  void showSettings(const FocusedValues& focused) const;

 private:
  [[nodiscard]] CommandItem commandItem(shortcuts::AppAction action, std::string title,
                                        const FocusedValues& focused,
                                        BuildObservations& observed) const;
  [[nodiscard]] CommandItem standardItem(std::string title, std::string name,
                                         const char* accelerator,
                                         StandardCommands::Edit command) const;
  [[nodiscard]] CommandMenu applicationMenu(const FocusedValues& focused) const;
  [[nodiscard]] CommandMenu fileMenu(const FocusedValues& focused,
                                     BuildObservations& observed) const;
  [[nodiscard]] CommandMenu editMenu(const FocusedValues& focused,
                                     BuildObservations& observed) const;
  [[nodiscard]] CommandMenu viewMenu(const FocusedValues& focused,
                                     BuildObservations& observed) const;
  [[nodiscard]] CommandMenu formatMenu(const FocusedValues& focused,
                                       BuildObservations& observed) const;
  [[nodiscard]] CommandMenu noteMenu(const FocusedValues& focused,
                                     BuildObservations& observed) const;
  // "Pin to Slot 1" to "9", as a submenu.
  [[nodiscard]] CommandItem pinToSlotMenu(const FocusedValues& focused) const;
  // "Jump to Pinned": the focused note list's pinned notes (the first nine), every entry off
  // without a window to select them in.
  [[nodiscard]] CommandItem jumpToPinnedMenu(const FocusedValues& focused,
                                             BuildObservations& observed) const;
  // One entry per pinned note, bound to the jump commands, then "Reorder Pinned Notes…"; only a
  // dimmed "No Pinned Notes" for none.
  [[nodiscard]] std::vector<CommandSection> pinnedNotesMenuItems(
      const std::vector<editor::Note>& pinnedNotes, const FocusedValues& focused) const;
  [[nodiscard]] CommandItem pinnedNoteMenuItem(const std::vector<editor::Note>& pinnedNotes,
                                               size_t index, const FocusedValues& focused) const;
  [[nodiscard]] CommandMenu captureMenu() const;
  [[nodiscard]] CommandMenu windowMenu(const FocusedValues& focused,
                                       BuildObservations& observed) const;
  [[nodiscard]] CommandMenu helpMenu(const FocusedValues& focused,
                                     BuildObservations& observed) const;
  [[nodiscard]] std::optional<ItemShortcut> keyOf(shortcuts::AppAction action) const;

  Services services_;
};

// The host name of a web site's address ("kestrow.app"); none unless it is an http or https
// address with a host.
[[nodiscard]] std::optional<std::string> websiteHost(std::string_view address);

// A title as a menu label: every "_" doubled, so none is taken for a mnemonic.
[[nodiscard]] std::string escapedMenuLabel(std::string_view title);

}  // namespace kestrow::commands
