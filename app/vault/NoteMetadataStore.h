#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "app/vault/SnapshotStore.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// What the note metadata store keeps of a note.
struct NoteMetadataEntry {
  kf::Date firstSeenAt;
  // SHA-256 (32 raw bytes) of the file's first 4096 bytes; computed by the callers.
  std::optional<std::string> contentHash4kb;
  bool operator==(const NoteMetadataEntry&) const = default;
};

// The entries of "note-metadata.json": {"vaultPath": text, "firstSeenAt": seconds since 2001,
// "contentHash4kb": standard Base64, left out when absent}.
struct NoteMetadataSnapshot {
  using Value = NoteMetadataEntry;
  static constexpr std::string_view snapshotName = "note-metadata";
  static constexpr std::string_view loggerName = "NoteMetadataStore";
  [[nodiscard]] static kf::JsonResult<std::pair<kf::Text, Value>> decodeEntry(
      const kf::Json& element);
  [[nodiscard]] static kf::Json encodeEntry(const kf::Text& vaultPath, const Value& entry);
};

extern template class SnapshotStore<NoteMetadataSnapshot>;

// Per-note bookkeeping kept outside the vault, keyed by vault path: when the application first
// saw the note and the digest of the first 4 KB of its file. Keys are used exactly as given
// (neither normalised nor checked). Main thread only.
//
// One store per process: built with `defaultSnapshotURL()` it loads "note-metadata.json" once
// and rewrites it whole 1.5 s after the last change (`flush` writes a waiting change at once);
// built without a location it lives in memory only.
class NoteMetadataStore final : public SnapshotStore<NoteMetadataSnapshot> {
 public:
  using Entry = NoteMetadataEntry;

  // A store in memory only.
  NoteMetadataStore() : NoteMetadataStore(std::nullopt) {}
  // A store that loads `snapshotURL` now and writes its changes there (none: memory only).
  explicit NoteMetadataStore(std::optional<std::filesystem::path> snapshotURL)
      : SnapshotStore(std::move(snapshotURL)) {}

  // The path's entry; a path without one gets an entry first seen at `firstSeenAt`.
  Entry upsert(const kf::Text& vaultPath, kf::Date firstSeenAt);
  // Sets the path's digest (absent removes it), first recording an entry seen at
  // `firstSeenAt` when there is none. An equal digest changes nothing, so an absent digest for
  // a path without an entry stores nothing.
  void updateContentHash(const std::optional<std::string>& digest, const kf::Text& vaultPath,
                         kf::Date firstSeenAt);
  // Moves the entry of `oldPath` to `newPath`, replacing what is there.
  using SnapshotStore::renameEntry;
  // Drops every entry whose path is not in `keep`; returns how many went.
  int64_t pruneOrphans(const std::set<kf::Text>& keep);
};

}  // namespace kestrow::vault
