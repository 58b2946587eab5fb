#pragma once

#include <cstdint>
#include <optional>

namespace kestrow::shortcuts {

// Stored bindings name physical keys by layout-independent position codes; the Linux input
// layer names the same keys by evdev codes (linux/input-event-codes.h, KEY_*). These map one
// to the other for the keys of ANSI, ISO and JIS keyboards that bindings can use; modifier
// keys themselves have no entry. The display server's keycode is the evdev code plus 8.
[[nodiscard]] std::optional<uint16_t> evdevKeyCode(uint16_t keyCode);
[[nodiscard]] std::optional<uint16_t> keyCodeForEvdev(uint16_t evdevCode);

}  // namespace kestrow::shortcuts
