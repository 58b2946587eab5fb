#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/shortcuts/KeyLayout.h"

namespace kestrow::shortcuts::testing {

// A layout given as a table of what each key position types; labels are built the way the
// desktop builds them ("Ctrl+Z"), from the upper-cased character.
class FakeKeyLayout final : public KeyLayout {
 public:
  explicit FakeKeyLayout(std::map<uint16_t, std::string> characters)
      : characters_(std::move(characters)) {}

  [[nodiscard]] std::optional<std::string> translatedKeyName(uint16_t keyCode) const override {
    const auto found = characters_.find(keyCode);
    if (found == characters_.end()) return std::nullopt;
    return found->second;
  }
  [[nodiscard]] std::optional<std::string> acceleratorKeyName(uint16_t keyCode) const override {
    return translatedKeyName(keyCode);
  }
  [[nodiscard]] std::optional<std::string> shortcutLabel(uint16_t keyCode,
                                                         uint32_t modifiers) const override {
    auto key = translatedKeyName(keyCode);
    if (!key) return std::nullopt;
    for (char& c : *key) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return (modifiers & 0x100 ? "Ctrl+" : "") + *key;
  }

 private:
  std::map<uint16_t, std::string> characters_;
};

}  // namespace kestrow::shortcuts::testing
