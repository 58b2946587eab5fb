#include "app/cheatsheet/ui/SectionContent.h"

namespace kestrow::cheatsheet::ui {

const SectionContentBuilders& sheetSectionContent() {
  // No section's content is drawn yet: the sheet shows its title and table of contents, whose
  // rows stay plain until their sections come.
  static const SectionContentBuilders builders;
  return builders;
}

SectionKindSet kindsWithContent(const SectionContentBuilders& builders) {
  SectionKindSet kinds;
  for (const auto& [kind, builder] : builders) {
    if (builder) kinds.set(static_cast<size_t>(kind));
  }
  return kinds;
}

}  // namespace kestrow::cheatsheet::ui
