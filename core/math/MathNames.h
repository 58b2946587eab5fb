#pragma once

#include <string>
#include <string_view>

#include "platform/base/Text.h"

namespace kestrow::math {

// A math name (unit, function) lower-cased in en_US_POSIX, as UTF-8. ASCII names, nearly all
// of them, take a direct path; others go through ICU.
std::string lowerMathName(std::string_view utf8);
std::string lowerMathName(kf::TextView text);

}  // namespace kestrow::math
