#pragma once

#include <cstdint>

#include "platform/base/Text.h"

namespace kestrow::search {

// A footnote ordinal in superscript digits ("¹²" for 12); an ordinal below 1, which no
// definition answers, gives "ˣ".
[[nodiscard]] kf::Text superscriptNumber(int64_t ordinal);

}  // namespace kestrow::search
