#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/vault/VaultStateFile.h"
#include "platform/base/Expected.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::vault {

// A saved search of the note list.
struct SmartFolder {
  // The symbol shown when a folder has no icon of its own.
  static constexpr std::string_view defaultIcon = "magnifyingglass";

  kf::Uuid id;
  kf::Text name;
  // The search field's text when the folder was saved, exactly as it stood.
  kf::Text queryString;
  // A symbol name; nullopt shows `defaultIcon`.
  std::optional<kf::Text> icon;
  // Position among the vault's smart folders, lower first; gaps are allowed.
  int64_t sortIndex = 0;

  bool operator==(const SmartFolder&) const = default;

  [[nodiscard]] kf::Text shownIcon() const;
};

// The smart folders of a vault, in the order of ".kestrow/smartFolders.json".
struct SmartFolderStore {
  std::vector<SmartFolder> folders;

  bool operator==(const SmartFolderStore&) const = default;

  // No folders: what a missing or rejected file reads as.
  [[nodiscard]] static SmartFolderStore empty() { return {}; }

  // One bad folder rejects the whole document.
  [[nodiscard]] static kf::JsonResult<SmartFolderStore> decode(std::string_view bytes);
  [[nodiscard]] kf::Expected<std::string, StateFileError> encode() const;

  // The folders by ascending `sortIndex`; equal indexes keep their file order.
  [[nodiscard]] std::vector<SmartFolder> displayOrder() const;

  // Saves `query` under `name` (spaces and tabs trimmed from both ends; nothing happens when
  // that leaves nothing): the first folder of that name (canonically equal, case-sensitive)
  // takes the query, and `icon` when one is given; otherwise a new folder with `newId` is
  // appended after the highest `sortIndex`. False when the name was empty and nothing changed.
  bool saveSearch(kf::TextView name, kf::TextView query, std::optional<kf::Text> icon,
                  kf::Uuid newId = kf::Uuid::random());
  // Removes every folder with `id`; the others keep their indexes.
  void remove(const kf::Uuid& id);
};

// The smart folders of the vault whose ".kestrow/smartFolders.json" is `file`: none when the
// file is missing or unreadable (silently) or does not decode (logged as "Failed to decode
// smart folders: ..." in `log`).
[[nodiscard]] SmartFolderStore loadSmartFolders(const VaultStateFile& file, const kf::Logger& log);
[[nodiscard]] kf::Expected<void, StateFileError> saveSmartFolders(const VaultStateFile& file,
                                                                  const SmartFolderStore& store,
                                                                  const kf::Logger& log);

}  // namespace kestrow::vault
