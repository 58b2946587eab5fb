/*
 * Flattens a heading's metadata into one list of pills, wording each value through
 * ReservedKeyPresentation and keeping only the text of that presentation for scoped pairs.
 */
#include "app/rendered/section/MetadataPills.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/themes/ReservedKeyPresentation.h"
#include "app/themes/Theme.h"

namespace kestrow::rendered {

std::vector<MetadataPill> metadataPills(const markup::MetadataValues& metadata,
                                        const themes::Theme& theme,
                                        const markup::MetadataDateContext& dateContext) {
  std::vector<MetadataPill> pills;
  for (const auto& pair : metadata.pairs) {
    auto presentation =
        themes::ReservedKeyPresentation::presentation(pair.key, pair.value, theme, dateContext);
    pills.push_back(
        {.id = pair.key, .text = std::move(presentation.text), .tint = presentation.color});
  }

  // Scopes in code-point order: UTF-16 code units put supplementary characters before
  // U+E000..U+FFFF, UTF-8 bytes do not.
  std::vector<
      std::pair<std::string, const std::pair<const kf::Text, std::vector<markup::MetadataPair>>*>>
      scopes;
  // The entries are pointed to, not copied, so the metadata must stay unchanged until the loop
  // below ends.
  for (const auto& entry : metadata.scopedPairs)
    scopes.emplace_back(kf::toUtf8(entry.first), &entry);
  // U+FF01 sorts before U+1F600 here, since byte EF is below F0; in UTF-16, unit D83D would come
  // before FF01.
  std::sort(scopes.begin(), scopes.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  for (const auto& [utf8, entry] : scopes) {
    const kf::Text& scope = entry->first;
    for (const auto& pair : entry->second) {
      const auto presentation =
          themes::ReservedKeyPresentation::presentation(pair.key, pair.value, theme, dateContext);
      // Scope "work" with key "due" gives the id "work.due"; the presentation's own colour is not
      // used.
      pills.push_back({.id = scope + u"." + pair.key,
                       .text = scope + u": " + presentation.text,
                       .tint = theme.secondary});
    }
  }
  return pills;
}

}  // namespace kestrow::rendered
