#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {

// A run's display-text step (see `inlineDisplayText`): the text that is matched for a text.
using TextTransform = std::function<kf::Text(kf::TextView)>;

// A run's section-heading lookup (see `sectionHeadingAbove`): the text of the nearest heading
// at or above a line, nothing when there is none.
using HeadingAbove = std::function<std::optional<kf::Text>(int64_t line)>;

}  // namespace kestrow::resolution::ResolutionCore
