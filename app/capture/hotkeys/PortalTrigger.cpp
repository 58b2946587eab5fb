#include "app/capture/hotkeys/PortalTrigger.h"

#include <array>
#include <utility>

#include "app/shortcuts/KeyCombo.h"

namespace kestrow::capture::hotkeys {

std::string portalTrigger(uint32_t modifiers, std::string_view keyName) {
  // The same modifiers the X11 grabs use: Ctrl for command, Super for control.
  static constexpr std::array<std::pair<uint32_t, std::string_view>, 4> names{{
      {shortcuts::modifier::command, "CTRL"},
      {shortcuts::modifier::option, "ALT"},
      {shortcuts::modifier::shift, "SHIFT"},
      {shortcuts::modifier::control, "LOGO"},
  }};
  std::string trigger;
  for (const auto& [flag, name] : names) {
    if ((modifiers & flag) == 0) continue;
    trigger += name;
    trigger += '+';
  }
  trigger += keyName;
  return trigger;
}

}  // namespace kestrow::capture::hotkeys
