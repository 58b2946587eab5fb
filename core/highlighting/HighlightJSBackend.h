#pragma once

#include "core/highlighting/HighlightBackend.h"

namespace kestrow::highlighting {

class HighlightJSContextHost;

// Highlights `hljs` plans: asks the highlight.js host for the block's HTML, reads its spans back
// (HighlightJSHTMLParser) and maps each span's class to a token. Blocks the caller for at most
// the host's watchdog time-out; callable from any thread.
class HighlightJSBackend final : public HighlightBackend {
 public:
  // Uses HighlightJSContextHost::shared().
  HighlightJSBackend() = default;
  // Uses `host`, which must outlive the backend.
  explicit HighlightJSBackend(HighlightJSContextHost& host) : host_(&host) {}

  [[nodiscard]] static const HighlightJSBackend& shared();

  [[nodiscard]] std::vector<CodeHighlightSegment> highlight(kf::TextView code,
                                                            const Plan& plan) const override;

 private:
  HighlightJSContextHost* host_ = nullptr;
};

}  // namespace kestrow::highlighting
