#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/vault/VaultStateFile.h"
#include "core/markup/DisplayDefaults.h"
#include "platform/base/Expected.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// How math is typed in this vault's notes: "1.5" with a full stop, or "1,5" with a comma.
enum class MathInputConvention { canonical, commaDecimal };

// The vault's defaults for showing and reading notes, kept in ".kestrow/settings.json". Every
// key of that file is optional: a missing key or null gives the field's default.
struct VaultSettings {
  // Item category names in the item types' text form ("task", "footnote-definition"), stored
  // in the given order without checking.
  std::vector<kf::Text> defaultHiddenCategories;
  std::vector<kf::Text> defaultUpliftedCategories = markup::DisplayDefaults::upliftedCategories();
  std::vector<kf::Text> defaultDowncastCategories = markup::DisplayDefaults::downcastCategories();
  std::vector<kf::Text> defaultCategoryOrder;
  MathInputConvention mathInputConvention = MathInputConvention::canonical;
  bool mathInputConventionAutomatic = false;
  // Set once the tutorial note was placed in this vault.
  bool tutorialSeeded = false;

  bool operator==(const VaultSettings&) const = default;

  // Every field at its default: what a missing or undecodable file reads as.
  [[nodiscard]] static VaultSettings defaults() { return {}; }

  // Whether the current locale writes decimals with ",". Read on each call, so it follows
  // changes of the locale.
  [[nodiscard]] static bool localeUsesDecimalComma();

  // The convention in force: the locale's when automatic, else the stored one.
  [[nodiscard]] MathInputConvention conventionInForce(bool localeUsesDecimalComma) const;

  // Reads the file's bytes. A key of the wrong JSON type, an unknown convention name or a
  // document that is not an object fails the whole document; unknown keys are ignored.
  [[nodiscard]] static kf::JsonResult<VaultSettings> decode(std::string_view bytes);
  // All seven keys, sorted, pretty-printed. Fails only for a text that is not valid UTF-16.
  [[nodiscard]] kf::Expected<std::string, StateFileError> encode() const;
};

// The settings of the vault whose ".kestrow/settings.json" is `file`: the defaults when the file
// is missing or unreadable (silently) or does not decode (logged as "Failed to decode vault
// settings: ..." in `log`).
[[nodiscard]] VaultSettings loadVaultSettings(const VaultStateFile& file, const kf::Logger& log);
// Writes `settings` to `file` (see VaultStateFile::save) and records the write.
[[nodiscard]] kf::Expected<void, StateFileError> saveVaultSettings(const VaultStateFile& file,
                                                                   const VaultSettings& settings,
                                                                   const kf::Logger& log);

}  // namespace kestrow::vault
