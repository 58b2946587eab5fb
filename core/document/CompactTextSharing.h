#pragma once

#include <cstddef>
#include <vector>

#include "core/document/CompactText.h"
#include "platform/base/Text.h"

namespace kestrow::document {

// While one lives, equal compact texts made on its thread (`compact`) share one heap block. A
// note repeats its lines' prefixes ("  + ", "\t\t- ") and many of its lines, and the items of
// a build would otherwise each hold a block of their own for the same units. A build makes one
// for the lines it records; what it holds is let go of when it ends, so nothing outlives the
// build but the texts the items keep. Scopes nest: the innermost one shares. Each slot of its
// table keeps the last text made under it, so a text shares with an equal one made just before
// it for certain, and may miss one made long before whose slot another text took since.
class CompactTextSharing {
 public:
  // For about `texts` texts to be made under it.
  explicit CompactTextSharing(std::size_t texts);
  ~CompactTextSharing();
  CompactTextSharing(const CompactTextSharing&) = delete;
  CompactTextSharing& operator=(const CompactTextSharing&) = delete;

  // A compact text reading `text`, sharing the block of an equal text made under this thread's
  // innermost scope; without a scope, a text of its own.
  [[nodiscard]] static CompactText compact(kf::TextView text);

 private:
  std::vector<CompactText> slots_;
  CompactTextSharing* outer_;
};

}  // namespace kestrow::document
