#pragma once

#include <vector>

#include "core/formatting/AttributedText.h"
#include "core/formatting/TypographicTransforms.h"

namespace kestrow::rendered {

// The disc drawn right after a colour literal.
inline constexpr char16_t colorSwatchCharacter = u'\u25CF';

// Puts a disc in each annotation's colour (alpha 1) and `font` right after its literal, the
// last literal first so that earlier ranges stay valid. An annotation that ends past the text
// (the text was shortened since) inserts nothing. `text` is the stylized text the annotations
// were computed on.
void insertColorSwatches(const std::vector<formatting::StylizationAnnotation>& annotations,
                         formatting::AttributedText& text, const formatting::Font& font);

}  // namespace kestrow::rendered
