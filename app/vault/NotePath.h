#pragma once

#include <optional>
#include <utility>

#include "platform/base/Text.h"

namespace kestrow::vault {

// Vault paths: a note's folder relative to the vault and its title joined by "/", or the title
// alone in the vault root, in NFC. The key of a note everywhere.

// The vault path of the note `name` in `folder`. The folder is taken as named, spaces at its ends
// included (the path names the file); an absent or empty folder gives the NFC name alone.
[[nodiscard]] kf::Text joinRelativePath(const std::optional<kf::Text>& folder, kf::TextView name);

struct SplitPath {
  // Absent for a note in the vault root.
  std::optional<kf::Text> folder;
  kf::Text name;
  bool operator==(const SplitPath&) const = default;
};

// The NFC folder and name of a vault path, split at its last "/"; an empty folder part is
// absent ("/Ideas" gives the root), an empty name stays empty ("Work/").
[[nodiscard]] SplitPath splitRelativePath(kf::TextView path);

}  // namespace kestrow::vault
