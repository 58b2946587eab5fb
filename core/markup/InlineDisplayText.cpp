#include "core/markup/InlineDisplayText.h"

namespace kestrow::markup {

kf::Text inlineDisplayText(kf::TextView text) { return kf::Text(text); }

}  // namespace kestrow::markup
