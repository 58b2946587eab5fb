#include "core/resolution/run/RunHelpers.h"

namespace kestrow::resolution::ResolutionCore {

int64_t ruleLineAbove(int64_t line, const std::vector<int64_t>& ruleLines) {
  const auto firstNotBelow = std::lower_bound(ruleLines.begin(), ruleLines.end(), line);
  if (firstNotBelow == ruleLines.begin()) return -1;
  return *std::prev(firstNotBelow);
}

}  // namespace kestrow::resolution::ResolutionCore
