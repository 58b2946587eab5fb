#pragma once

#include <optional>
#include <string>

#include "app/shortcuts/AppAction.h"
#include "app/shortcuts/KeyCombo.h"

// How menu items are named as actions and take their keys. GTK-free.
namespace kestrow::commands {

// The action name of a command: its raw value in lower-case words joined by hyphens
// ("toggleRenderedPane" -> "toggle-rendered-pane", "savePDF" -> "save-pdf",
// "jumpToPinnedNote3" -> "jump-to-pinned-note3").
[[nodiscard]] std::string commandActionName(shortcuts::AppAction action);

// A key combination as a GTK accelerator ("<Shift><Control>z"), or none when the layout has no
// key at its position.
[[nodiscard]] std::optional<std::string> gtkAccelerator(
    const shortcuts::KeyCombo& combo,
    const shortcuts::KeyLayout& layout = shortcuts::currentKeyLayout());

// Where an item's key is matched.
enum class ShortcutMatching {
  // Before the focused widget sees the key (the application's accelerators).
  beforeFocus,
  // After the focused widget declined it: a key without Ctrl, Alt or Super, which text fields
  // keep for typing.
  afterFocus,
  // Only shown: the focused widget handles the key itself (Undo, Copy).
  shownOnly,
};

// An item's key equivalent.
struct ItemShortcut {
  std::string accelerator;
  ShortcutMatching matching = ShortcutMatching::beforeFocus;
  bool operator==(const ItemShortcut&) const = default;
};

// The key equivalent an item gets for `combo`: none without a combination or when the layout
// cannot name its key (the item then works from the menu alone). The combination's command,
// shift, option and control bits become Ctrl, Shift, Alt and Super; other bits are ignored, and
// a combination with neither Ctrl, Alt nor Super is matched after the focused widget.
[[nodiscard]] std::optional<ItemShortcut> shortcut(
    const std::optional<shortcuts::KeyCombo>& combo,
    const shortcuts::KeyLayout& layout = shortcuts::currentKeyLayout());

}  // namespace kestrow::commands
