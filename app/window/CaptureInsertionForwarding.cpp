#include "app/window/CaptureInsertionForwarding.h"

#include "app/capture/QuickCaptureService.h"

namespace kestrow::window {

sigc::connection forwardCaptureInsertions(
    const std::shared_ptr<WindowRequests>& requests,
    const std::shared_ptr<capture::QuickCaptureService>& service) {
  return service->pendingInsertion.changed().connect(
      [weakRequests = std::weak_ptr<WindowRequests>(requests),
       weakService = std::weak_ptr<capture::QuickCaptureService>(service)] {
        const auto liveRequests = weakRequests.lock();
        const auto liveService = weakService.lock();
        if (!liveRequests || !liveService) return;
        const auto pending = liveService->pendingInsertion.get();
        if (!pending) return;
        liveRequests->pendingInsertion.set(pending);
        if (liveRequests->pendingInsertion.get()) {
          liveRequests->pendingInsertion.set(std::nullopt);
          return;
        }
        liveService->setPendingInsertion(std::nullopt);
      });
}

}  // namespace kestrow::window
