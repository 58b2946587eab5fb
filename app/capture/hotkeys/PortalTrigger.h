#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrow::capture::hotkeys {

// A stored combination as the desktop portal's shortcuts take it: the modifiers (command as
// CTRL, option as ALT, shift as SHIFT, control as LOGO, in that order) and the key's keysym
// name ("space", "F12", "a"), joined by "+": "CTRL+ALT+F12".
[[nodiscard]] std::string portalTrigger(uint32_t modifiers, std::string_view keyName);

}  // namespace kestrow::capture::hotkeys
