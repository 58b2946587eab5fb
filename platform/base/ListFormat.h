#pragma once

#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

// The items joined the way the language of `localeId` writes a list, with its conjunction
// before the last item ("A and B", "A, B, and C" in English; "A und B" in German). One item
// is returned alone, none gives the empty text. Should the locale's list patterns be
// unavailable, the items are joined by ", ".
[[nodiscard]] Text formatList(const std::vector<Text>& items, std::string_view localeId);
// The same in the current formatting locale (`currentLocaleId`).
[[nodiscard]] Text formatList(const std::vector<Text>& items);

}  // namespace kf
