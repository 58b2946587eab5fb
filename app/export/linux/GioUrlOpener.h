#pragma once

#include <string>

#include <gdk/gdk.h>

#include "app/export/urls/URLOpening.h"

namespace kestrow::platform {

// URL schemes as the desktop's MIME associations register them (an application's .desktop file
// claiming x-scheme-handler/<scheme>), opened through GIO's default-handler launch. Main thread;
// borrows the display (for startup notification; the default display when null), which must
// outlive the opener.
class GioUrlOpener final : public exporting::UrlOpener {
 public:
  explicit GioUrlOpener(GdkDisplay* display = nullptr);

  [[nodiscard]] bool hasApplicationFor(const std::string& url) const override;
  // Launches the handler and waits only for the launch itself; why a launch failed goes to
  // the debug log only (callers report the refusal).
  [[nodiscard]] bool open(const std::string& url) override;

 private:
  GdkDisplay* display_;
};

}  // namespace kestrow::platform
