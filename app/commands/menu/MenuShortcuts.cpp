/*
 * Derives the two strings a menu item needs from a command: its action name, from the raw value,
 * and its accelerator, from the key combination and the keyboard layout. `shortcut` builds on
 * `gtkAccelerator` and adds whether the key is matched before or after the focused widget.
 */
#include "app/commands/menu/MenuShortcuts.h"

#include <cctype>

namespace kestrow::commands {

using shortcuts::AppAction;

// A capital after another capital gets no hyphen, so a word following an abbreviation merges with
// it: "PDFExport" would give "pdfexport".
std::string commandActionName(AppAction action) {
  const std::string_view raw = shortcuts::rawValue(action);
  std::string name;
  name.reserve(raw.size() + 8);
  for (size_t i = 0; i < raw.size(); ++i) {
    // The character functions are undefined for negative values, which a plain `char` can hold.
    const auto c = static_cast<unsigned char>(raw[i]);
    if (std::isupper(c) != 0) {
      // A new word starts at a capital after a lower-case letter or digit ("savePDF": one
      // word "pdf").
      const bool afterWordEnd =
          i > 0 && (std::islower(static_cast<unsigned char>(raw[i - 1])) != 0 ||
                    std::isdigit(static_cast<unsigned char>(raw[i - 1])) != 0);
      if (afterWordEnd) name.push_back('-');
      name.push_back(static_cast<char>(std::tolower(c)));
    } else {
      name.push_back(static_cast<char>(c));
    }
  }
  return name;
}

std::optional<std::string> gtkAccelerator(const shortcuts::KeyCombo& combo,
                                          const shortcuts::KeyLayout& layout) {
  const std::optional<std::string> key = combo.keyEquivalent(layout);
  if (!key) return std::nullopt;
  std::string accelerator;
  // GTK's own order of modifiers, so equal combinations give equal strings.
  if ((combo.modifiers & shortcuts::modifier::shift) != 0) accelerator += "<Shift>";
  // The names cross over here: the command bit is Ctrl, while the control bit is Super.
  if ((combo.modifiers & shortcuts::modifier::command) != 0) accelerator += "<Control>";
  if ((combo.modifiers & shortcuts::modifier::option) != 0) accelerator += "<Alt>";
  if ((combo.modifiers & shortcuts::modifier::control) != 0) accelerator += "<Super>";
  return accelerator + *key;
}

std::optional<ItemShortcut> shortcut(const std::optional<shortcuts::KeyCombo>& combo,
                                     const shortcuts::KeyLayout& layout) {
  if (!combo) return std::nullopt;
  std::optional<std::string> accelerator = gtkAccelerator(*combo, layout);
  if (!accelerator) return std::nullopt;
  // Shift is left out because Shift with a letter is still typing.
  constexpr uint32_t holdingModifiers =
      shortcuts::modifier::command | shortcuts::modifier::option | shortcuts::modifier::control;
  return ItemShortcut{.accelerator = std::move(*accelerator),
                      .matching = (combo->modifiers & holdingModifiers) != 0
                                      ? ShortcutMatching::beforeFocus
                                      : ShortcutMatching::afterFocus};
}

}  // namespace kestrow::commands
