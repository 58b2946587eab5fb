/*
 * Adapts the quick-capture service to the target provider that staging asks. The returned function
 * owns the service getter and calls it on each request, so a replaced service or changed target
 * note is seen at the next capture.
 */
#include "app/media/capture/QuickCaptureTarget.h"

#include "app/capture/QuickCaptureService.h"
#include "app/vault/VaultManager.h"

namespace kestrow::media::capture {

CaptureTargetProvider quickCaptureTarget(
    std::function<std::shared_ptr<kestrow::capture::QuickCaptureService>()> service) {
  return [service = std::move(service)]() -> std::optional<CaptureTarget> {
    const auto current = service ? service() : nullptr;
    if (!current || !current->targetVaultPath.get()) return std::nullopt;
    CaptureTarget target{.prefixMapping = current->prefixMapping()};
    // Without a vault manager the target is still valid, only with no vault folder.
    if (const auto& manager = current->vaultManager()) target.vaultURL = manager->vaultURL();
    return target;
  };
}

}  // namespace kestrow::media::capture
