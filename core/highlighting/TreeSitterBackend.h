#pragma once

#include <vector>

#include "core/highlighting/HighlightBackend.h"

namespace kestrow::highlighting {

class LanguageRegistry;

// Highlights `tree` plans: parses the whole block afresh (as UTF-16), runs the grammar's
// highlights query and maps each capture to a token. Captures are kept in the cursor's order,
// nested and overlapping ones included; nothing is merged, sorted or clipped. Keeps nothing
// between calls; callable from any thread.
class TreeSitterBackend final : public HighlightBackend {
 public:
  // Uses LanguageRegistry::shared().
  TreeSitterBackend() = default;
  // Uses `registry`, which must outlive the backend.
  explicit TreeSitterBackend(LanguageRegistry& registry) : registry_(&registry) {}

  [[nodiscard]] static const TreeSitterBackend& shared();

  [[nodiscard]] std::vector<CodeHighlightSegment> highlight(kf::TextView code,
                                                            const Plan& plan) const override;

 private:
  LanguageRegistry* registry_ = nullptr;
};

}  // namespace kestrow::highlighting
