#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

class VaultManager;
class VaultStore;

// The part of the parsed-note cache the reconciler needs: forgetting one note, so that its
// next reader parses the file again.
class ParsedNoteEviction {
 public:
  virtual ~ParsedNoteEviction() = default;
  // Drops the cached parse of `vaultPath` and its insertion record; nothing else changes.
  virtual void dropEntry(const kf::Text& vaultPath) = 0;
};

// Where the reconciler reports beyond its stores. Each hook may be empty.
struct VaultReconcilerHooks {
  // Asks the system search index to forget the item with this identifier ("note:" + vault
  // path, UTF-8). The index owner logs a failed deletion.
  std::function<void(const std::string& identifier)> deindex;
  // Hands a per-file failure to the diagnostics report with its context ("site").
  std::function<void(const kf::FsError& error, const std::map<std::string, std::string>& context)>
      captureError;
};

// Brings the note list (VaultStore with its metadata store), the parsed-note cache and the
// search index in line with the vault's note files. Holds references only; build one per use.
// Main thread only.
class VaultReconciler {
 public:
  enum class OutcomeKind { added, updated, titleAdjusted, relocated, unchanged };
  struct Outcome {
    OutcomeKind kind = OutcomeKind::unchanged;
    // The note's folder and title joined by "/" (the title alone in the root), NFC.
    kf::Text vaultPath;
    bool operator==(const Outcome&) const = default;
  };

  struct Counts {
    int64_t added = 0;
    int64_t updated = 0;
    int64_t removed = 0;
    int64_t relocated = 0;
    bool operator==(const Counts&) const = default;
  };

  // How sure the caller is that the file's content changed.
  enum class ChangeEvidence {
    // A scan: a change counts only when the file is more than 2 s newer than the stored date
    // and its first 4096 bytes differ (a touch or the echo of a save is no change).
    inferred,
    // The watcher saw the file modified: its date, digest and cached parse are applied even
    // when the change lies beyond the first 4096 bytes or within 2 s of the stored date.
    established,
    // The watcher saw only the file's dates move, its size and first 4096 bytes as before: a
    // change counts only when those bytes differ from a stored digest (with none, the watcher's
    // word stands), so a touch keeps the note's dates; the cached parse is dropped all the same,
    // in case later bytes changed.
    datesMoved,
  };

  // `cache` may be null (every cache step is skipped); the references must outlive the value.
  VaultReconciler(const VaultManager& vaultManager, VaultStore& vaultStore,
                  ParsedNoteEviction* cache, VaultReconcilerHooks hooks = {});

  // Applies one note file (a listing element: NFC title, folder relative to the vault or
  // absent in the root, the file). Returns one `added`, one `unchanged`, or one to three of
  // `updated`, `titleAdjusted`, `relocated` in that order, all with the same vault path. Fails
  // with the read error, or with FsError::fileReadInapplicableStringEncoding for bytes that
  // are not UTF-8; the stores are then untouched.
  [[nodiscard]] kf::Expected<std::vector<Outcome>, kf::FsError> resolve(
      const kf::Text& title, const std::optional<kf::Text>& relativePath,
      const std::filesystem::path& url, ChangeEvidence evidence = ChangeEvidence::inferred);

  // Resolves every note file of the vault, then removes the stored notes whose files are gone
  // (from the store, the cache and the index). A file that is there but cannot be read or is
  // not UTF-8 is logged and reported and keeps its stored note. A vault folder that cannot be
  // listed (gone, unmounted, refused) changes nothing and fails with the listing's error: its
  // notes are not gone, only out of reach.
  kf::Expected<Counts, kf::FsError> reconcile();

 private:
  // The stored key of the note whose path is canonically equal to `nfcPath`.
  [[nodiscard]] std::optional<kf::Text> storedKey(const kf::Text& nfcPath) const;

  const VaultManager& vaultManager_;
  VaultStore& vaultStore_;
  ParsedNoteEviction* cache_;
  VaultReconcilerHooks hooks_;
  // During a pass: NFC path -> stored key, for stores holding keys in another form.
  const std::unordered_map<kf::Text, kf::Text>* passKeys_ = nullptr;
  kf::Logger logger_{"VaultReconciler"};
};

}  // namespace kestrow::vault
