#pragma once

#include "platform/base/Text.h"

namespace kestrow::markup {

// The display text the inline formatter makes of `text`: emphasis markers, code-span
// backticks and backslash escapes removed. Thread-safe; never fails.
kf::Text inlineDisplayText(kf::TextView text);

}  // namespace kestrow::markup
