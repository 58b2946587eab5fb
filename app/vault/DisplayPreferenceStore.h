#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include <sigc++/signal.h>

#include "app/rendered/DisplayPreference.h"
#include "app/vault/SnapshotFile.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// Each note's own display preference for the rendered pane, keyed by vault path exactly as
// given. Callers fall back to the application-wide default for a note without an entry; the
// store applies defaults only to lists missing from its file (uplifted and downcast categories
// take the built-in lists, the others are empty). Entries are never removed: a later note at
// the same path finds them.
//
// One store per process: built with `defaultSnapshotURL()` it loads "display-preferences.json"
// once and rewrites it whole 1.5 s after the last change; without a location it lives in
// memory only. Main thread only.
class DisplayPreferenceStore {
 public:
  using Entries = std::map<kf::Text, rendered::DisplayPreference>;
  static constexpr std::string_view snapshotName = "display-preferences";

  // A store in memory only.
  DisplayPreferenceStore();
  // A store that loads `snapshotURL` now and writes its changes there (none: memory only).
  explicit DisplayPreferenceStore(std::optional<std::filesystem::path> snapshotURL);
  DisplayPreferenceStore(const DisplayPreferenceStore&) = delete;
  DisplayPreferenceStore& operator=(const DisplayPreferenceStore&) = delete;

  [[nodiscard]] const Entries& entries() const { return entries_; }
  // The note's stored preference; nullopt when it has none (an entry of five empty lists is a
  // preference like any other).
  [[nodiscard]] std::optional<rendered::DisplayPreference> prefs(const kf::Text& vaultPath) const;
  // Stores the note's preference; the same lists in the same order change nothing.
  void update(const rendered::DisplayPreference& preference, const kf::Text& vaultPath);
  // Moves the entry of `oldPath` to `newPath`, replacing what is there.
  void renameEntry(const kf::Text& oldPath, const kf::Text& newPath);

  // "display-preferences.json" in the application support folder, or nullopt (logged) when the
  // folder cannot be made.
  [[nodiscard]] static std::optional<std::filesystem::path> defaultSnapshotURL();
  [[nodiscard]] const std::optional<std::filesystem::path>& snapshotURL() const {
    return snapshot_.location();
  }
  [[nodiscard]] kf::Debouncer& writeDebouncer() { return snapshot_.writeDebouncer(); }
  // Writes a waiting change now; ends at once when nothing waits.
  [[nodiscard]] kf::Task<void> flush() { return snapshot_.flush(); }

  // The entries of a snapshot file's bytes (the later of two elements with one key wins), or
  // why the file is refused; and the bytes of a snapshot holding `entries`.
  [[nodiscard]] static kf::JsonResult<Entries> decodeSnapshot(std::string_view bytes);
  [[nodiscard]] static kf::Expected<std::string, kf::JsonWriteError> encodeSnapshot(
      const Entries& entries);

  // Emitted after `entries` changed.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  void didChange();
  void load();
  [[nodiscard]] static kf::JsonArray snapshotEntries(const Entries& entries);

  Entries entries_;
  sigc::signal<void()> changed_;
  kf::Logger logger_{"DisplayPreferenceStore"};
  SnapshotFile snapshot_;
};

}  // namespace kestrow::vault
