#pragma once

#include <filesystem>
#include <optional>

#include "platform/base/CoordinatedFileIO.h"

namespace kestrow::snapshots {

// Holds a vault exclusively under both the name it was bound by and its resolved path, so that a
// note save coordinated on either waits while snapshot staging or a restore works on the vault.
class ExclusiveVaultHold {
 public:
  ExclusiveVaultHold(const std::filesystem::path& given, const std::filesystem::path& resolved)
      : given_(given) {
    if (given.lexically_normal() != resolved.lexically_normal()) resolved_.emplace(resolved);
  }

 private:
  kf::ExclusiveVaultAccess given_;
  std::optional<kf::ExclusiveVaultAccess> resolved_;
};

}  // namespace kestrow::snapshots
