/*
 * Maps each kind of section the sheet can draw to a function that fills that section's column.
 * Most entries are instances of one template, which calls a section function on the view and
 * passes the resulting blocks to appendBlocks; custom callouts also need the anchor to know which
 * callout to show. kindsWithContent derives the set of drawable kinds from such a map, so the two
 * cannot drift apart.
 */
#include "app/cheatsheet/ui/SectionContent.h"

#include "app/cheatsheet/CalloutAndListSections.h"
#include "app/cheatsheet/EscapeAndMetadataSections.h"
#include "app/cheatsheet/HeadingsAndTasksSections.h"
#include "app/cheatsheet/LinksAndBlocksSections.h"
#include "app/cheatsheet/TableAndDirectiveSections.h"
#include "app/cheatsheet/TimerCodeMathSections.h"
#include "app/cheatsheet/ui/SectionBlocksView.h"

namespace kestrow::cheatsheet::ui {

namespace {

// A builder that draws the blocks `section` makes of the view.
template <SectionBlocks (*section)(const CheatSheetView&)>
void drawBlocks(Gtk::Box& column, const CheatSheetView& view, const SectionAnchor&) {
  // The section function is a template argument, so each instance is a plain function with the
  // builder's signature and carries no state. The blocks are made anew on each call and live until
  // appendBlocks returns.
  appendBlocks(column, view, section(view));
}

// Uses the anchor, unlike the template above, because all custom callouts share one kind and
// differ only in their id.
void drawCustomCallout(Gtk::Box& column, const CheatSheetView& view, const SectionAnchor& anchor) {
  appendBlocks(column, view, customCalloutSectionFor(view, anchor.calloutId()));
}

}  // namespace

const SectionContentBuilders& sheetSectionContent() {
  // Built on the first call and then shared. The order written here has no effect, since the map
  // sorts by kind.
  static const SectionContentBuilders builders{
      {SectionAnchor::Kind::headings, drawBlocks<headingsSection>},
      {SectionAnchor::Kind::tasks, drawBlocks<tasksSection>},
      {SectionAnchor::Kind::callouts, drawBlocks<calloutsSection>},
      {SectionAnchor::Kind::lists, drawBlocks<listsSection>},
      {SectionAnchor::Kind::timers, drawBlocks<timersSection>},
      {SectionAnchor::Kind::code, drawBlocks<codeSection>},
      {SectionAnchor::Kind::math, drawBlocks<mathSection>},
      {SectionAnchor::Kind::table, drawBlocks<tablesSection>},
      {SectionAnchor::Kind::media, drawBlocks<mediaSection>},
      {SectionAnchor::Kind::move, drawBlocks<moveSection>},
      {SectionAnchor::Kind::writeTo, drawBlocks<writeToSection>},
      {SectionAnchor::Kind::find, drawBlocks<findSection>},
      {SectionAnchor::Kind::footnote, drawBlocks<footnotesSection>},
      {SectionAnchor::Kind::escape, drawBlocks<escapeSection>},
      {SectionAnchor::Kind::commentsAndBreaks, drawBlocks<commentsAndBreaksSection>},
      {SectionAnchor::Kind::metadata, drawBlocks<metadataSection>},
      {SectionAnchor::Kind::inlineFormatting, drawBlocks<inlineFormattingSection>},
      {SectionAnchor::Kind::inlineLinksAndEmbeds, drawBlocks<linksAndEmbedsSection>},
      {SectionAnchor::Kind::multiLineBlocks, drawBlocks<multiLineBlocksSection>},
      {SectionAnchor::Kind::customCallout, drawCustomCallout},
  };
  return builders;
}

SectionKindSet kindsWithContent(const SectionContentBuilders& builders) {
  SectionKindSet kinds;
  for (const auto& [kind, builder] : builders) {
    // An entry holding an empty function counts as no content. The kind's numeric value is its
    // position in the set, so the set must have room for the largest one.
    if (builder) kinds.set(static_cast<size_t>(kind));
  }
  return kinds;
}

}  // namespace kestrow::cheatsheet::ui
