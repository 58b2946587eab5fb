#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/vault/VaultStateFile.h"
#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Log.h"

namespace kestrow::vault {

// The watcher's resume state of one vault.
struct VaultState {
  int64_t version = 1;
  // The highest event id the watcher handled (the Linux watcher counts its own batches: inotify
  // has no history). Up to INT64_MAX: the file's JSON integers are signed 64-bit.
  std::optional<uint64_t> lastEventId;
  // Carried through unchanged: nothing sets them, but a file that holds them keeps them.
  std::optional<kf::Date> lastFullScanAt;
  std::optional<int64_t> knownFileCount;
  std::optional<std::string> vaultPath;

  bool operator==(const VaultState&) const = default;

  // Version 1, nothing else.
  [[nodiscard]] static VaultState initial() { return {}; }

  // Reads the file's JSON object: "version" is required, unknown keys are ignored, a value of
  // the wrong type fails the whole file. The message describes the failure.
  [[nodiscard]] static kf::Expected<VaultState, std::string> decode(std::string_view bytes);
  // Pretty-printed, keys sorted, absent fields left out, "/" written "\/"; nullopt when a field
  // has no JSON form (a path that is not UTF-8, an event id above INT64_MAX, a date beyond
  // the ISO form).
  [[nodiscard]] std::optional<std::string> encode() const;
};

// Where a vault's resume state lives (outside the vault, in the application's support folder,
// named after the vault's resolved path), and its reads and atomic writes. Keeps no copy: every
// load reads the file. Main thread (a load-change-save must not interleave with another).
class VaultStateStore {
 public:
  // Moves a ".kestrow/vault-state.json" of the old layout out of the vault. Writes nothing
  // else. Without an application support folder the store has no file: loads give the initial
  // state and saves do nothing (logged once, here).
  explicit VaultStateStore(const std::filesystem::path& vaultURL);

  // The file of this vault; empty when the store has none.
  [[nodiscard]] const std::filesystem::path& url() const { return url_; }
  // The vault folder made absolute and standard, symbolic links resolved, no trailing "/".
  [[nodiscard]] const std::string& vaultPath() const { return vaultPath_; }

  // `resolvedVaultPath`'s file: the state folder plus the first 8 bytes of the SHA-256 of the
  // path's bytes in lower-case hexadecimal, plus ".json". Empty without a state folder.
  [[nodiscard]] static std::filesystem::path stateFileURL(std::string_view resolvedVaultPath);
  // The application support folder plus "vault-state" (not created here); empty when there is
  // no application support folder.
  [[nodiscard]] static std::filesystem::path stateDirectory();
  // `vaultURL` made absolute and standard with links resolved (as far as the path exists).
  [[nodiscard]] static std::string resolvedPath(const std::filesystem::path& vaultURL);

  // Never fails: a missing file (silently), an unreadable or undecodable one or one of a newer
  // version (logged) give VaultState::initial(). The file is left as it is.
  [[nodiscard]] VaultState load() const;
  // Writes `state` with this store's vault path, atomically but without syncing it to the disk:
  // a crash may bring back the state saved before. On failure the old file stays. Logs nothing.
  [[nodiscard]] kf::Expected<void, StateFileError> save(VaultState state) const;

 private:
  void migrateLegacyFile(const std::filesystem::path& vaultURL) const;

  std::string vaultPath_;
  std::filesystem::path url_;
  kf::Logger logger_{"VaultStateStore"};
};

}  // namespace kestrow::vault
