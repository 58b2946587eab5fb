/*
 * Connects the capture bar to the running application through a set of callbacks and a target
 * object. The capture callbacks and the target walk from the application delegate to its
 * environment and on to the capture service at the moment of each call, and keep nothing between
 * calls. A missing link in that chain comes back as nullptr, false or an empty optional, which the
 * bar has to handle.
 */
#include <memory>

#include "app/capture/QuickCaptureService.h"
#include "app/capture/bar/TextCaptureBarModel.h"
#include "app/capture/preview/MatchPreviewTarget.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/LaunchConfig.h"
#include "app/vault/VaultManager.h"

namespace kestrow::capture::bar {

namespace {

std::shared_ptr<shell::AppEnvironment> container() {
  const auto delegate = shell::AppDelegate::shared();
  return delegate ? delegate->environment() : nullptr;
}

std::shared_ptr<QuickCaptureService> service() {
  const auto environment = container();
  return environment ? environment->quickCaptureService() : nullptr;
}

// The capture service's target, found through the application each time it is asked, so a
// bar built before the vault is bound follows the service made later.
class AppCaptureTarget final : public MatchPreviewTarget {
 public:
  [[nodiscard]] std::optional<kf::Text> resolvedTargetVaultPath() const override {
    const auto current = service();
    if (!current) return std::nullopt;
    // The wrapper lives for this one call only, while `current` keeps the service alive until it
    // returns.
    return QuickCaptureTarget(current).resolvedTargetVaultPath();
  }
  [[nodiscard]] std::optional<std::filesystem::path> noteFile(
      const kf::Text& vaultPath) const override {
    const auto current = service();
    if (!current) return std::nullopt;
    return QuickCaptureTarget(current).noteFile(vaultPath);
  }
};

}  // namespace

std::shared_ptr<const MatchPreviewTarget> appCaptureBarTarget() {
  return std::make_shared<AppCaptureTarget>();
}

CaptureBarPorts appCaptureBarPorts() {
  CaptureBarPorts ports;
  ports.captureAvailable = [] { return service() != nullptr; };
  ports.capture = [](const kf::Text& text) -> std::optional<CaptureOutcome> {
    const auto current = service();
    // No outcome means no service, which differs from a capture that was tried and failed; the
    // model then keeps the text in the input.
    if (!current) return std::nullopt;
    return current->captureTextFromBar(text);
  };
  ports.commit = [](const std::filesystem::path& stagedURL, std::string_view relativePath,
                    const std::optional<std::filesystem::path>& vault) {
    return media::commitStagedMedia(stagedURL, relativePath, vault);
  };
  ports.stagingFolder = [](const std::optional<std::filesystem::path>& vault) {
    return media::mediaStagingDirectoryURL(vault);
  };
  ports.parseFlags = [] {
    if (const auto environment = container()) return environment->parseSettings().flags();
    // Built by the first call that finds no environment and reused by later ones; an environment
    // that appears afterwards takes over again.
    static markup::ParseSettings fallback(shell::appUserDefaults());
    return fallback.flags();
  };
  return ports;
}

}  // namespace kestrow::capture::bar
