/*
 * Marks colour literals in an already stylized text by inserting a disc character behind them,
 * editing the text in place from back to front.
 */
#include "app/rendered/rows/ColorSwatches.h"

#include <algorithm>

namespace kestrow::rendered {

void insertColorSwatches(const std::vector<formatting::StylizationAnnotation>& annotations,
                         formatting::AttributedText& text, const formatting::Font& font) {
  // Sorting pointers leaves the caller's vector in its own order and copies no annotation.
  std::vector<const formatting::StylizationAnnotation*> byLocation;
  byLocation.reserve(annotations.size());
  for (const auto& annotation : annotations) byLocation.push_back(&annotation);
  std::stable_sort(byLocation.begin(), byLocation.end(), [](const auto* a, const auto* b) {
    return a->range.location > b->range.location;
  });
  // With literals at 0..7 and 10..17 the discs go in at 17, then at 7. Front to back, the disc at
  // 7 would push the second literal to 11..18, and the disc at 17 would split it.
  for (const auto* annotation : byLocation) {
    const int64_t end = annotation->range.location + annotation->range.length;
    if (annotation->range.location < 0 || annotation->range.length < 0 || end > text.length()) {
      continue;
    }
    const kf::Rgba color{.red = annotation->color.red,
                         .green = annotation->color.green,
                         .blue = annotation->color.blue,
                         .alpha = 1};
    text.insert(end, formatting::AttributedText(kf::Text(1, colorSwatchCharacter),
                                                {.font = font, .foregroundColor = color}));
  }
}

}  // namespace kestrow::rendered
