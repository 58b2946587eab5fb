#pragma once

#include <memory>

#include "app/shell/VaultLifecycleServices.h"

namespace kestrow::shell {

// The process's theme registry and theme manager, as the vault binding drives them.
[[nodiscard]] std::shared_ptr<VaultThemes> makeSharedVaultThemes();

}  // namespace kestrow::shell
