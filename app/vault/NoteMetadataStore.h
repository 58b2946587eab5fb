#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <sigc++/signal.h>

#include "app/vault/SnapshotFile.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// Per-note bookkeeping kept outside the vault, keyed by vault path: when the application first
// saw the note and the digest of the first 4 KB of its file. Keys are used exactly as given
// (neither normalised nor checked). Main thread only.
//
// One store per process: built with `defaultSnapshotURL()` it loads "note-metadata.json" once
// and rewrites it whole 1.5 s after the last change (`flush` writes a waiting change at once);
// built without a location it lives in memory only. Entries in the file:
// {"vaultPath": text, "firstSeenAt": seconds since 2001, "contentHash4kb": standard Base64,
// left out when absent}.
class NoteMetadataStore {
 public:
  struct Entry {
    kf::Date firstSeenAt;
    // SHA-256 (32 raw bytes) of the file's first 4096 bytes; computed by the callers.
    std::optional<std::string> contentHash4kb;
    bool operator==(const Entry&) const = default;
  };
  using Entries = std::map<kf::Text, Entry>;

  static constexpr std::string_view snapshotName = "note-metadata";

  // A store in memory only.
  NoteMetadataStore();
  // A store that loads `snapshotURL` now and writes its changes there (none: memory only).
  explicit NoteMetadataStore(std::optional<std::filesystem::path> snapshotURL);
  NoteMetadataStore(const NoteMetadataStore&) = delete;
  NoteMetadataStore& operator=(const NoteMetadataStore&) = delete;

  [[nodiscard]] const Entries& entries() const { return entries_; }

  // The path's entry; a path without one gets an entry first seen at `firstSeenAt`.
  Entry upsert(const kf::Text& vaultPath, kf::Date firstSeenAt);
  // Sets the path's digest (absent removes it), first recording an entry seen at
  // `firstSeenAt` when there is none. An equal digest changes nothing, so an absent digest for
  // a path without an entry stores nothing.
  void updateContentHash(const std::optional<std::string>& digest, const kf::Text& vaultPath,
                         kf::Date firstSeenAt);
  // Moves the entry of `oldPath` to `newPath`, replacing what is there.
  void renameEntry(const kf::Text& oldPath, const kf::Text& newPath);
  // Drops every entry whose path is not in `keep`; returns how many went.
  int64_t pruneOrphans(const std::set<kf::Text>& keep);

  // "note-metadata.json" in the application support folder, or nullopt (logged) when the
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
  // Emitted when a change is to be written to the snapshot file.
  [[nodiscard]] sigc::signal<void()>& writeScheduled() { return writeScheduled_; }

 private:
  void didChange();
  void load();
  [[nodiscard]] static kf::JsonArray snapshotEntries(const Entries& entries);

  Entries entries_;
  sigc::signal<void()> changed_;
  sigc::signal<void()> writeScheduled_;
  kf::Logger logger_{"NoteMetadataStore"};
  SnapshotFile snapshot_;
};

}  // namespace kestrow::vault
