/*
 * Turns a stored key and its modifier flags into three texts: a label for display, the editor
 * page's key notation and the key part of a menu accelerator. Each rendering works from the key
 * code and a layout, which is the installed one unless the caller passes another. The two name
 * tables cover keys whose names do not come from the layout, and the remaining keys are looked up
 * there. The JSON and hash functions use just the two stored numbers, so they give the same result
 * on every layout.
 */
#include "app/shortcuts/KeyCombo.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace kestrow::shortcuts {
namespace {

const NoKeyLayout noKeyLayout;
// Points at a layout at all times, since the setter replaces nullptr with `noKeyLayout`;
// `currentKeyLayout` relies on this when it dereferences without a check.
const KeyLayout* installedLayout = &noKeyLayout;

using KeyNameTable = std::unordered_map<uint16_t, std::string_view>;

// The editor page's names of the keys that type no character.
const KeyNameTable& editorKeyNames() {
  // Return and keypad Enter are separate stored keys but share one name here, so bindings on them
  // with the same modifiers give the same spec.
  static const KeyNameTable table{
      {keycode::returnKey, "Enter"},
      {keycode::keypadEnter, "Enter"},
      {keycode::tab, "Tab"},
      {keycode::space, "Space"},
      {keycode::deleteKey, "Backspace"},
      {keycode::forwardDelete, "Delete"},
      {keycode::escape, "Escape"},
      {keycode::home, "Home"},
      {keycode::end, "End"},
      {keycode::pageUp, "PageUp"},
      {keycode::pageDown, "PageDown"},
      {keycode::leftArrow, "ArrowLeft"},
      {keycode::rightArrow, "ArrowRight"},
      {keycode::downArrow, "ArrowDown"},
      {keycode::upArrow, "ArrowUp"},
  };
  return table;
}

// Accelerator names of the keys whose menu equivalent does not depend on the layout.
const KeyNameTable& acceleratorKeyNames() {
  static const KeyNameTable table{
      {keycode::returnKey, "Return"},   {keycode::tab, "Tab"},
      {keycode::space, "space"},        {keycode::deleteKey, "BackSpace"},
      {keycode::escape, "Escape"},      {keycode::home, "Home"},
      {keycode::pageUp, "Page_Up"},     {keycode::end, "End"},
      {keycode::pageDown, "Page_Down"}, {keycode::leftArrow, "Left"},
      {keycode::rightArrow, "Right"},   {keycode::downArrow, "Down"},
      {keycode::upArrow, "Up"},
  };
  return table;
}

// The first character (code point) of a UTF-8 text; empty for an empty one.
std::string firstCharacter(const std::string& text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells the length of the sequence: "é" is C3 A9, and 0xC3 is below 0xE0, so two
  // bytes are taken. The `min` below keeps the count within a text that ends early.
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return text.substr(0, std::min(length, text.size()));
}

// ASCII lower case only: the editor page matches key names against what the key types, and a
// non-ASCII character is passed on as the layout gives it.
std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

const KeyLayout& currentKeyLayout() { return *installedLayout; }

void setCurrentKeyLayout(const KeyLayout* layout) {
  installedLayout = layout != nullptr ? layout : &noKeyLayout;
}

std::optional<std::string> translatedKeyName(uint16_t keyCode, const KeyLayout& layout) {
  return layout.translatedKeyName(keyCode);
}

std::string KeyCombo::displayString(const KeyLayout& layout) const {
  // The fallback runs only when the layout gives no label: key code 8 with modifiers 0x300 then
  // reads "Shift+Ctrl+Key8".
  if (auto label = layout.shortcutLabel(keyCode, modifiers)) return *label;
  // The desktop's own order and names, so a fallback reads like the labels around it.
  std::string text;
  if (modifiers & modifier::shift) text += "Shift+";
  if (modifiers & modifier::command) text += "Ctrl+";
  if (modifiers & modifier::option) text += "Alt+";
  if (modifiers & modifier::control) text += "Super+";
  return text + "Key" + std::to_string(keyCode);
}

std::optional<std::string> KeyCombo::editorKeySpec(const KeyLayout& layout) const {
  std::string key;
  // The table comes before the layout, so these keys have a spec even under `NoKeyLayout`.
  if (auto named = editorKeyNames().find(keyCode); named != editorKeyNames().end()) {
    key = named->second;
  } else {
    auto translated = layout.translatedKeyName(keyCode);
    if (!translated || translated->empty()) return std::nullopt;
    key = asciiLower(firstCharacter(*translated));
  }
  // The prefixes have a fixed order, whatever was pressed first: modifiers 0x1100 with key code
  // 0x7B give "Meta-Mod-ArrowLeft".
  std::string spec;
  if (modifiers & modifier::control) spec += "Meta-";
  if (modifiers & modifier::option) spec += "Alt-";
  if (modifiers & modifier::shift) spec += "Shift-";
  if (modifiers & modifier::command) spec += "Mod-";
  return spec + key;
}

std::optional<std::string> KeyCombo::keyEquivalent(const KeyLayout& layout) const {
  // Keypad Enter and forward delete are not in this table, unlike the editor's, so their names
  // come from the layout.
  if (auto named = acceleratorKeyNames().find(keyCode); named != acceleratorKeyNames().end()) {
    return std::string(named->second);
  }
  auto name = layout.acceleratorKeyName(keyCode);
  if (!name || name->empty()) return std::nullopt;
  return name;
}

kf::Json KeyCombo::toJson() const {
  return kf::JsonObject{{"keyCode", keyCode}, {"modifiers", modifiers}};
}

size_t KeyComboHash::operator()(const KeyCombo& combo) const noexcept {
  // Equal combinations pack to the same word, as a hash used beside `operator==` requires. Key
  // code 8 with modifiers 0x100 packs to 0x10000000008.
  return std::hash<uint64_t>{}(packKeyCombo(combo));
}

}  // namespace kestrow::shortcuts

kf::JsonResult<kestrow::shortcuts::KeyCombo> kf::JsonDecode<kestrow::shortcuts::KeyCombo>::decode(
    const kf::Json& value, const std::string& path) {
  using kestrow::shortcuts::KeyCombo;
  auto reader = kf::JsonReader::object(value, path);
  if (!reader) return kf::unexpected(reader.error());
  // Decoding stops at the first error, so when both fields are bad the one reported is for
  // `keyCode`.
  auto keyCode = reader->req<uint16_t>("keyCode");
  if (!keyCode) return kf::unexpected(keyCode.error());
  auto modifiers = reader->req<uint32_t>("modifiers");
  if (!modifiers) return kf::unexpected(modifiers.error());
  return KeyCombo{.keyCode = *keyCode, .modifiers = *modifiers};
}
