#include "app/shortcuts/KeyPositions.h"

#include <array>

namespace kestrow::shortcuts {
namespace {

struct KeyPosition {
  uint16_t keyCode;
  uint16_t evdev;
};

// Position code, evdev code (KEY_* of linux/input-event-codes.h).
constexpr std::array keyPositions{
    KeyPosition{0x00, 30},   // A
    KeyPosition{0x01, 31},   // S
    KeyPosition{0x02, 32},   // D
    KeyPosition{0x03, 33},   // F
    KeyPosition{0x04, 35},   // H
    KeyPosition{0x05, 34},   // G
    KeyPosition{0x06, 44},   // Z
    KeyPosition{0x07, 45},   // X
    KeyPosition{0x08, 46},   // C
    KeyPosition{0x09, 47},   // V
    KeyPosition{0x0A, 86},   // the ISO key left of Z (KEY_102ND)
    KeyPosition{0x0B, 48},   // B
    KeyPosition{0x0C, 16},   // Q
    KeyPosition{0x0D, 17},   // W
    KeyPosition{0x0E, 18},   // E
    KeyPosition{0x0F, 19},   // R
    KeyPosition{0x10, 21},   // Y
    KeyPosition{0x11, 20},   // T
    KeyPosition{0x12, 2},    // 1
    KeyPosition{0x13, 3},    // 2
    KeyPosition{0x14, 4},    // 3
    KeyPosition{0x15, 5},    // 4
    KeyPosition{0x16, 7},    // 6
    KeyPosition{0x17, 6},    // 5
    KeyPosition{0x18, 13},   // Equal
    KeyPosition{0x19, 10},   // 9
    KeyPosition{0x1A, 8},    // 7
    KeyPosition{0x1B, 12},   // Minus
    KeyPosition{0x1C, 9},    // 8
    KeyPosition{0x1D, 11},   // 0
    KeyPosition{0x1E, 27},   // Right bracket
    KeyPosition{0x1F, 24},   // O
    KeyPosition{0x20, 22},   // U
    KeyPosition{0x21, 26},   // Left bracket
    KeyPosition{0x22, 23},   // I
    KeyPosition{0x23, 25},   // P
    KeyPosition{0x24, 28},   // Return
    KeyPosition{0x25, 38},   // L
    KeyPosition{0x26, 36},   // J
    KeyPosition{0x27, 40},   // Quote
    KeyPosition{0x28, 37},   // K
    KeyPosition{0x29, 39},   // Semicolon
    KeyPosition{0x2A, 43},   // Backslash
    KeyPosition{0x2B, 51},   // Comma
    KeyPosition{0x2C, 53},   // Slash
    KeyPosition{0x2D, 49},   // N
    KeyPosition{0x2E, 50},   // M
    KeyPosition{0x2F, 52},   // Period
    KeyPosition{0x30, 15},   // Tab
    KeyPosition{0x31, 57},   // Space
    KeyPosition{0x32, 41},   // Grave
    KeyPosition{0x33, 14},   // Delete (backspace)
    KeyPosition{0x35, 1},    // Escape
    KeyPosition{0x40, 187},  // F17
    KeyPosition{0x41, 83},   // Keypad decimal
    KeyPosition{0x43, 55},   // Keypad multiply
    KeyPosition{0x45, 78},   // Keypad plus
    KeyPosition{0x47, 69},   // Keypad clear (Num Lock on PC keyboards)
    KeyPosition{0x4B, 98},   // Keypad divide
    KeyPosition{0x4C, 96},   // Keypad Enter
    KeyPosition{0x4E, 74},   // Keypad minus
    KeyPosition{0x4F, 188},  // F18
    KeyPosition{0x50, 189},  // F19
    KeyPosition{0x51, 117},  // Keypad equals
    KeyPosition{0x52, 82},   // Keypad 0
    KeyPosition{0x53, 79},   // Keypad 1
    KeyPosition{0x54, 80},   // Keypad 2
    KeyPosition{0x55, 81},   // Keypad 3
    KeyPosition{0x56, 75},   // Keypad 4
    KeyPosition{0x57, 76},   // Keypad 5
    KeyPosition{0x58, 77},   // Keypad 6
    KeyPosition{0x59, 71},   // Keypad 7
    KeyPosition{0x5A, 190},  // F20
    KeyPosition{0x5B, 72},   // Keypad 8
    KeyPosition{0x5C, 73},   // Keypad 9
    KeyPosition{0x5D, 124},  // JIS Yen
    KeyPosition{0x5E, 89},   // JIS underscore (KEY_RO)
    KeyPosition{0x5F, 121},  // JIS keypad comma
    KeyPosition{0x60, 63},   // F5
    KeyPosition{0x61, 64},   // F6
    KeyPosition{0x62, 65},   // F7
    KeyPosition{0x63, 61},   // F3
    KeyPosition{0x64, 66},   // F8
    KeyPosition{0x65, 67},   // F9
    KeyPosition{0x67, 87},   // F11
    KeyPosition{0x69, 183},  // F13
    KeyPosition{0x6A, 186},  // F16
    KeyPosition{0x6B, 184},  // F14
    KeyPosition{0x6D, 68},   // F10
    KeyPosition{0x6F, 88},   // F12
    KeyPosition{0x71, 185},  // F15
    KeyPosition{0x72, 110},  // Help (Insert on PC keyboards)
    KeyPosition{0x73, 102},  // Home
    KeyPosition{0x74, 104},  // Page Up
    KeyPosition{0x75, 111},  // Forward delete
    KeyPosition{0x76, 62},   // F4
    KeyPosition{0x77, 107},  // End
    KeyPosition{0x78, 60},   // F2
    KeyPosition{0x79, 109},  // Page Down
    KeyPosition{0x7A, 59},   // F1
    KeyPosition{0x7B, 105},  // Left arrow
    KeyPosition{0x7C, 106},  // Right arrow
    KeyPosition{0x7D, 108},  // Down arrow
    KeyPosition{0x7E, 103},  // Up arrow
};

}  // namespace

std::optional<uint16_t> evdevKeyCode(uint16_t keyCode) {
  for (const KeyPosition& position : keyPositions) {
    if (position.keyCode == keyCode) return position.evdev;
  }
  return std::nullopt;
}

std::optional<uint16_t> keyCodeForEvdev(uint16_t evdevCode) {
  for (const KeyPosition& position : keyPositions) {
    if (position.evdev == evdevCode) return position.keyCode;
  }
  return std::nullopt;
}

}  // namespace kestrow::shortcuts
