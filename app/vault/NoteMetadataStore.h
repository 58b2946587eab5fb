#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <sigc++/signal.h>

#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// Per-note bookkeeping kept outside the vault, keyed by vault path: when the application first
// saw the note and the digest of the first 4 KB of its file. Keys are used exactly as given
// (neither normalised nor checked). Main thread only.
//
// This is the store's content and operations; `writeScheduled` tells the owner of the snapshot
// file that the content changed and is to be written.
class NoteMetadataStore {
 public:
  struct Entry {
    kf::Date firstSeenAt;
    // SHA-256 (32 raw bytes) of the file's first 4096 bytes; computed by the callers.
    std::optional<std::string> contentHash4kb;
    bool operator==(const Entry&) const = default;
  };
  using Entries = std::map<kf::Text, Entry>;

  NoteMetadataStore() = default;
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

  // Emitted after `entries` changed.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }
  // Emitted when a change is to be written to the snapshot file.
  [[nodiscard]] sigc::signal<void()>& writeScheduled() { return writeScheduled_; }

 private:
  void didChange();

  Entries entries_;
  sigc::signal<void()> changed_;
  sigc::signal<void()> writeScheduled_;
  kf::Logger logger_{"NoteMetadataStore"};
};

}  // namespace kestrow::vault
