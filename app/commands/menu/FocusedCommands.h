#pragma once

#include <functional>
#include <optional>

#include "app/commands/FocusedValues.h"
#include "app/commands/menu/CommandMenus.h"
#include "app/shortcuts/AppAction.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::commands {

// What one command would do now with the focused values, and whether it can.
struct FocusedCommand {
  bool isEnabled = false;
  // Reads its value again when run and does nothing once it is gone.
  std::function<void()> run;
};

// The command `action` over `values`, shared by the menus and the command palette: an action
// goes to the value its key publishes (disabled without it), a flag binding is toggled, "Find…"
// goes to the note browser's search before the editor's find bar, "Find Next" and "Find
// Previous" need a match, the formatting toggles go to the focused editor, and the zoom
// commands change `settings`' font sizes. None for a command that acts on nothing the window
// publishes (the global captures, the main window's own command). What the build reads that can
// change unobserved is recorded in `observed`.
[[nodiscard]] std::optional<FocusedCommand> focusedCommand(shortcuts::AppAction action,
                                                           const FocusedValues& values,
                                                           kf::Defaults& settings,
                                                           BuildObservations* observed = nullptr);

// Whether the focused window's open note is pinned in its note list: false without an open note
// or a note list. Observes the list's pins.
[[nodiscard]] bool isSelectedNotePinned(const FocusedValues& values,
                                        BuildObservations* observed = nullptr);

// Font sizes of the zoom commands: one point per step, between 8 and 32.
inline constexpr double minimumZoomFontSize = 8;
inline constexpr double maximumZoomFontSize = 32;
// One point up, never above the maximum (a larger stored size drops to it).
[[nodiscard]] double zoomedInFontSize(double size);
// One point down, never below the minimum.
[[nodiscard]] double zoomedOutFontSize(double size);

}  // namespace kestrow::commands
