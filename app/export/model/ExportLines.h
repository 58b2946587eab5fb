#pragma once

#include <vector>

#include "platform/base/Text.h"

namespace kestrow::exporting {

// The line without spaces and tabs at either end (a carriage return stays).
[[nodiscard]] kf::TextView trimmedSpacesAndTabs(kf::TextView line);
[[nodiscard]] kf::Text joinedTexts(const std::vector<kf::Text>& parts, kf::TextView separator);

}  // namespace kestrow::exporting
