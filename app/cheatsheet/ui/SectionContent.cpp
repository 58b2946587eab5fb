#include "app/cheatsheet/ui/SectionContent.h"

#include "app/cheatsheet/HeadingsAndTasksSections.h"
#include "app/cheatsheet/ui/SectionBlocksView.h"

namespace kestrow::cheatsheet::ui {

namespace {

// A builder that draws the blocks `section` makes of the view.
template <SectionBlocks (*section)(const CheatSheetView&)>
void drawBlocks(Gtk::Box& column, const CheatSheetView& view, const SectionAnchor&) {
  appendBlocks(column, view, section(view));
}

}  // namespace

const SectionContentBuilders& sheetSectionContent() {
  // Sections without a builder here are not drawn yet, and their table-of-contents rows stay
  // plain.
  static const SectionContentBuilders builders{
      {SectionAnchor::Kind::headings, drawBlocks<headingsSection>},
      {SectionAnchor::Kind::tasks, drawBlocks<tasksSection>},
  };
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
