/*
 * Forwards the vault binding's theme calls to the process-wide theme registry and theme manager.
 */
#include "app/shell/SharedVaultThemes.h"

#include "app/themes/ThemeManager.h"
#include "app/themes/ThemeRegistry.h"

namespace kestrow::shell {
namespace {

// Holds no state of its own, so separately made instances all act on the same registry and
// manager.
class SharedVaultThemes final : public VaultThemes {
 public:
  void setUserThemesDirectory(const std::filesystem::path& folder) override {
    // The property notifies only when the folder differs.
    themes::ThemeRegistry::shared().userThemesDirectory().set(folder);
  }
  void reload(bool force) override { themes::ThemeRegistry::shared().reload(force); }
  void applyAppearance() override { themes::ThemeManager::shared().applyAppearance(); }
};

}  // namespace

std::shared_ptr<VaultThemes> makeSharedVaultThemes() {
  return std::make_shared<SharedVaultThemes>();
}

}  // namespace kestrow::shell
