#pragma once

#include <vector>

#include "core/highlighting/CodeHighlightSegment.h"
#include "core/highlighting/Plan.h"
#include "platform/base/Text.h"

namespace kestrow::highlighting {

// A highlighter. Implementations are stateless and callable from any thread; a plan that is not
// the backend's own gives an empty list, as does any failure.
class HighlightBackend {
 public:
  virtual ~HighlightBackend() = default;

  [[nodiscard]] virtual std::vector<CodeHighlightSegment> highlight(kf::TextView code,
                                                                    const Plan& plan) const = 0;
};

}  // namespace kestrow::highlighting
