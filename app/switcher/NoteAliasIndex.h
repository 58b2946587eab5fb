#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/vault/VaultStore.h"
#include "platform/base/Date.h"
#include "platform/base/Exec.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::vault {
class ParsedNoteCache;
class VaultManager;
}  // namespace kestrow::vault

namespace kestrow::switcher {

// The aliases every note of the open vault declares on its metadata lines (the "aliases" key),
// refreshed lazily: a rebuild keeps what is still valid by per-note watermarks, takes what the
// parsed-note cache holds fresh, and reads the other notes in one background task at utility
// priority. Its result is applied on the main thread only when it still matches the vault (the
// epoch) and each note's date. Made with `create` (a running load holds it weakly). Fields are
// main thread only.
class NoteAliasIndex : public std::enable_shared_from_this<NoteAliasIndex> {
 public:
  struct LoadedEntry {
    kf::Text vaultPath;
    kf::Date updatedAt;
    std::vector<kf::Text> aliases;
    bool operator==(const LoadedEntry&) const = default;
  };

  // Borrows `vaultStore`, which must outlive the index. `metadataPrefix`: the single character
  // of the metadata line prefix, none when that type has no one-character prefix.
  [[nodiscard]] static std::shared_ptr<NoteAliasIndex> create(
      vault::VaultStore& vaultStore, std::shared_ptr<vault::VaultManager> vaultManager,
      std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
      std::optional<kf::Text> metadataPrefix);
  ~NoteAliasIndex();
  NoteAliasIndex(const NoteAliasIndex&) = delete;
  NoteAliasIndex& operator=(const NoteAliasIndex&) = delete;

  // Another vault or prefix empties the index, drops the load in flight (a new epoch) and runs
  // the waiting completions.
  void rebind(std::shared_ptr<vault::VaultManager> vaultManager,
              std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
              std::optional<kf::Text> metadataPrefix);
  // Brings the index up to date with the store; returns at once. `completion` runs once a
  // background load this call joined or started has handed back, and never when the index
  // settles at once.
  void rebuild(std::function<void()> completion = {});
  void flushPendingCompletions();
  // The hand-back of a background load started in `epoch`.
  void applyLoadedEntries(const std::vector<LoadedEntry>& entries, int64_t epoch);

  // Reads the notes' files (off the main thread), stopping early once `stop` is cancelled;
  // unreadable files are skipped.
  [[nodiscard]] static std::vector<LoadedEntry> loadEntries(
      const std::vector<vault::NoteRef>& notes, const vault::VaultManager& vaultManager,
      kf::TextView prefix, const kf::CancellationToken& stop);
  // The "aliases" list of a note's metadata lines: lines starting with `prefix` and a space.
  [[nodiscard]] static std::vector<kf::Text> parseAliases(kf::TextView text, kf::TextView prefix);

  // Vault path -> its non-empty alias list; notes without aliases have no entry.
  [[nodiscard]] const std::unordered_map<kf::Text, std::vector<kf::Text>>& aliasesByID() const {
    return aliasesByID_;
  }
  [[nodiscard]] int64_t epoch() const { return epoch_; }
  [[nodiscard]] int64_t builtGeneration() const { return builtGeneration_; }
  [[nodiscard]] bool isBuilding() const { return static_cast<bool>(buildTask_); }
  [[nodiscard]] const kf::Text& vaultToken() const { return vaultToken_; }

 private:
  NoteAliasIndex(vault::VaultStore& vaultStore, std::shared_ptr<vault::VaultManager> vaultManager,
                 std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache,
                 std::optional<kf::Text> metadataPrefix);
  void startLoad(std::vector<vault::NoteRef> notes);

  vault::VaultStore& vaultStore_;
  std::shared_ptr<vault::VaultManager> vaultManager_;
  std::shared_ptr<vault::ParsedNoteCache> parsedNoteCache_;
  std::optional<kf::Text> metadataPrefix_;
  kf::Text vaultToken_;
  std::unordered_map<kf::Text, std::vector<kf::Text>> aliasesByID_;
  std::unordered_map<kf::Text, kf::Date> watermarks_;
  int64_t builtGeneration_ = -1;
  int64_t epoch_ = 0;
  kf::TaskHandle buildTask_;
  std::vector<std::function<void()>> pendingCompletions_;
};

// The vault folder's path, standardised with symbolic links resolved: what tells two vaults
// apart.
[[nodiscard]] kf::Text vaultTokenOf(const vault::VaultManager* vaultManager);

}  // namespace kestrow::switcher
