#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "app/rendered/DisplayPreference.h"
#include "app/vault/SnapshotStore.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// The entries of "display-preferences.json": {"vaultPath": text} and the five lists of the
// preference.
struct DisplayPreferenceSnapshot {
  using Value = rendered::DisplayPreference;
  static constexpr std::string_view snapshotName = "display-preferences";
  static constexpr std::string_view loggerName = "DisplayPreferenceStore";
  [[nodiscard]] static kf::JsonResult<std::pair<kf::Text, Value>> decodeEntry(
      const kf::Json& element);
  [[nodiscard]] static kf::Json encodeEntry(const kf::Text& vaultPath, const Value& preference);
};

extern template class SnapshotStore<DisplayPreferenceSnapshot>;

// Each note's own display preference for the rendered pane, keyed by vault path exactly as
// given. Callers fall back to the application-wide default for a note without an entry; the
// store applies defaults only to lists missing from its file (uplifted and downcast categories
// take the built-in lists, the others are empty). Entries are never removed: a later note at
// the same path finds them.
//
// One store per process: built with `defaultSnapshotURL()` it loads "display-preferences.json"
// once and rewrites it whole 1.5 s after the last change; without a location it lives in
// memory only. Main thread only.
class DisplayPreferenceStore final : public SnapshotStore<DisplayPreferenceSnapshot> {
 public:
  // A store in memory only.
  DisplayPreferenceStore() : DisplayPreferenceStore(std::nullopt) {}
  // A store that loads `snapshotURL` now and writes its changes there (none: memory only).
  explicit DisplayPreferenceStore(std::optional<std::filesystem::path> snapshotURL)
      : SnapshotStore(std::move(snapshotURL)) {}

  // The note's stored preference; nullopt when it has none (an entry of five empty lists is a
  // preference like any other).
  [[nodiscard]] std::optional<rendered::DisplayPreference> prefs(const kf::Text& vaultPath) const;
  // Stores the note's preference; the same lists in the same order change nothing.
  void update(const rendered::DisplayPreference& preference, const kf::Text& vaultPath);
  // Moves the entry of `oldPath` to `newPath`, replacing what is there.
  void renameEntry(const kf::Text& oldPath, const kf::Text& newPath);
};

}  // namespace kestrow::vault
