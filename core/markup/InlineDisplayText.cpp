/*
 * Takes the display text from the inline formatter's cached parse of the input.
 */
#include "core/markup/InlineDisplayText.h"

#include "core/formatting/InlineFormatter.h"

namespace kestrow::markup {

kf::Text inlineDisplayText(kf::TextView text) {
  return formatting::InlineFormatter::cachedParse(text)->text();
}

}  // namespace kestrow::markup
