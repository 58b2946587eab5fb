/*
 * Turns stored key positions into names and labels by asking the display's keymap, and converts
 * modifier flags both ways. The text lookups all go through keyval() first and give nullopt when
 * it finds nothing.
 */
#include "app/shortcuts/linux/GdkKeyLayout.h"

#include <array>
#include <utility>

#include <gtk/gtk.h>

#include "app/shortcuts/KeyCombo.h"
#include "app/shortcuts/KeyPositions.h"

namespace kestrow::platform {
namespace {

namespace modifier = shortcuts::modifier;

// The display server numbers keys as the kernel does, offset by 8.
constexpr guint evdevOffset = 8;

// Read by both conversions below, so one row changes both directions together: Ctrl+Shift becomes
// command | shift, and the reverse.
constexpr std::array<std::pair<GdkModifierType, uint32_t>, 4> modifierPairs{{
    {GDK_CONTROL_MASK, modifier::command},
    {GDK_SHIFT_MASK, modifier::shift},
    {GDK_ALT_MASK, modifier::option},
    {GDK_SUPER_MASK, modifier::control},
}};

// Takes ownership of a GLib-allocated string, which must not be null, and frees it after copying.
std::string takeString(gchar* text) {
  std::string result(text);
  g_free(text);
  return result;
}

}  // namespace

GdkKeyLayout::GdkKeyLayout(GdkDisplay* display) : display_(display) {}

std::optional<guint> GdkKeyLayout::keyval(uint16_t keyCode) const {
  const auto evdev = shortcuts::evdevKeyCode(keyCode);
  if (!evdev || display_ == nullptr) return std::nullopt;
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  int count = 0;
  // An evdev code of 30 is looked up as keycode 38. False means that the keycode has no entries.
  if (!gdk_display_map_keycode(display_, *evdev + evdevOffset, &keys, &keyvals, &count)) {
    return std::nullopt;
  }
  std::optional<guint> result;
  for (int i = 0; i < count; ++i) {
    // The keymap lists an entry per group and level; group 0, level 0 is the first layout's
    // unshifted one.
    if (keys[i].group == 0 && keys[i].level == 0 && keyvals[i] != GDK_KEY_VoidSymbol) {
      result = keyvals[i];
      break;
    }
  }
  // The caller owns both arrays, so the loop leaves by `break` rather than returning past these
  // calls.
  g_free(keys);
  g_free(keyvals);
  return result;
}

std::optional<std::string> GdkKeyLayout::translatedKeyName(uint16_t keyCode) const {
  const auto found = keyval(keyCode);
  if (!found) return std::nullopt;
  const gunichar character = gdk_keyval_to_unicode(*found);
  // Keys that type no character, such as F1 or the arrows, end here; acceleratorKeyName() can
  // still name them.
  if (character == 0) return std::nullopt;
  std::array<gchar, 8> buffer{};
  const int length = g_unichar_to_utf8(character, buffer.data());
  // g_unichar_to_utf8 writes no terminator, so the length it returns has to bound the string.
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::optional<std::string> GdkKeyLayout::acceleratorKeyName(uint16_t keyCode) const {
  const auto found = keyval(keyCode);
  if (!found) return std::nullopt;
  const char* name = gdk_keyval_name(*found);
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> GdkKeyLayout::shortcutLabel(uint16_t keyCode, uint32_t modifiers) const {
  const auto found = keyval(keyCode);
  if (!found) return std::nullopt;
  return takeString(gtk_accelerator_get_label(*found, gdkModifiers(modifiers)));
}

uint32_t carbonModifiers(GdkModifierType state) {
  uint32_t flags = 0;
  for (const auto& [mask, flag] : modifierPairs) {
    if ((state & mask) != 0) flags |= flag;
  }
  return flags;
}

GdkModifierType gdkModifiers(uint32_t modifiers) {
  unsigned state = 0;
  for (const auto& [mask, flag] : modifierPairs) {
    if ((modifiers & flag) != 0) state |= mask;
  }
  return static_cast<GdkModifierType>(state);
}

}  // namespace kestrow::platform
