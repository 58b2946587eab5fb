#pragma once

#include <functional>
#include <memory>

#include "app/media/capture/CaptureStaging.h"

namespace kestrow::capture {
class QuickCaptureService;
}

namespace kestrow::media::capture {

// The capture target of the application's quick-capture service, asked afresh at every drop
// or clipboard capture: none while `service` gives no service or it has no target note; else
// its prefix mapping and its vault's folder.
[[nodiscard]] CaptureTargetProvider quickCaptureTarget(
    std::function<std::shared_ptr<kestrow::capture::QuickCaptureService>()> service);

}  // namespace kestrow::media::capture
