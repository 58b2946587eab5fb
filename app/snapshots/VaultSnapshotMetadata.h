#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::snapshots {

// The JSON file beside each snapshot archive ("<base name>.json"): what the snapshot holds and
// how it was taken. Written pretty-printed with sorted keys, dates in whole UTC seconds
// ("2024-03-05T14:07:09Z") and absent optionals left out.
struct VaultSnapshotMetadata {
  // The format this build writes; files of a higher version are not read.
  static constexpr int64_t currentVersion = 1;

  int64_t version = currentVersion;
  kf::Date createdAt;
  // The resolved vault path the snapshot was taken of.
  std::optional<std::string> vaultPath;
  // 64 lower-case hexadecimal digits over the names, sizes and dates of the vault's files.
  std::string manifestHash;
  int64_t noteCount = 0;
  int64_t sidecarCount = 0;
  // Vault-relative paths left out because their content was not on this machine, ascending.
  std::vector<std::string> skippedDatalessPaths;
  // The archive's size in bytes when written (0 when it could not be read).
  int64_t zipBytes = 0;
  // "before-restore" for the safety snapshot of a restore; ordinary snapshots have none.
  std::optional<std::string> label;

  bool operator==(const VaultSnapshotMetadata&) const = default;

  // Reads a metadata file's text. Every key but `vaultPath` and `label` is required, each of
  // its own JSON type; unknown keys are ignored. The version is not checked here.
  [[nodiscard]] static kf::JsonResult<VaultSnapshotMetadata> decode(std::string_view text);
  // The file's text; fails only for text that is not UTF-8.
  [[nodiscard]] kf::Expected<std::string, kf::JsonWriteError> encode() const;
};

// One listed snapshot: its archive and its decoded metadata.
struct VaultSnapshotInfo {
  std::filesystem::path zipURL;
  VaultSnapshotMetadata metadata;
  bool operator==(const VaultSnapshotInfo&) const = default;
};

}  // namespace kestrow::snapshots
