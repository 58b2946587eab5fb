/*
 * Builds the cheat sheet's sections on callouts, custom callouts, lists and inline formatting,
 * each as a list of blocks: a paragraph, an example and sometimes a caption. An example holds the
 * lines as typed next to the rows they render to, and the two are written separately, so a change
 * to one needs the same change to the other. The `CheatSheetView` supplies the user's prefixes and
 * disabled types, which decide the wording and the samples shown. The functions keep no state
 * between calls.
 */
#include "app/cheatsheet/CalloutAndListSections.h"

#include <string>
#include <utility>

#include "app/cheatsheet/SectionBuilding.h"
#include "app/rendered/richblock/CardStyles.h"
#include "platform/base/CaseFold.h"
#include "platform/base/L10n.h"

namespace kestrow::cheatsheet {

using markup::CalloutDefinition;
using markup::ItemType;
using namespace building;

namespace {

// Passed to `kf::tr` along with each string of the section. The sample lines don't go through
// `kf::tr`, so they read the same in every language.
constexpr char calloutsSectionComment[] = "Cheat sheet, callouts section";
constexpr char listsSectionComment[] = "Cheat sheet, lists section";
constexpr char inlineSectionComment[] = "Cheat sheet, inline formatting section";

// For a bullet, `number` carries the nesting level, counted from 0; for a numbered row it carries
// the number shown.
RenderedRow bulletRow(int64_t level, kf::Text text) {
  return {.kind = RenderedRow::Kind::bullet, .text = std::move(text), .number = level};
}
RenderedRow numberedRow(int64_t number, kf::Text text) {
  return {.kind = RenderedRow::Kind::numbered, .text = std::move(text), .number = number};
}

// A nested typed list line: two spaces a level before the prefix, then a space and the text.
std::string listLine(const CheatSheetView& view, ItemType type, int level, std::string_view text) {
  // Level 2 gives four spaces before the prefix. The level must not be negative, as the cast would
  // turn it into a huge count.
  return std::string(static_cast<size_t>(level) * 2, ' ') + typedLine(view, type, text);
}

}  // namespace

// The opening sentence is put together from runs according to which types are enabled. With both
// it reads "Use", the highlight label, "for important callouts and", the quotation label, "for
// citations."; with one, only that type's part stays.
SectionBlocks calloutsSection(const CheatSheetView& view) {
  const markup::ItemTypeSet disabled = view.disabledTypes();
  const bool highlight = !disabled.contains(ItemType::highlight);
  const bool quotation = !disabled.contains(ItemType::quotation);

  SheetRuns intro{proseRun(kf::tr("Use ", calloutsSectionComment))};
  if (highlight) {
    intro.push_back(labelRun(view, ItemType::highlight));
    intro.push_back(proseRun(kf::tr(" for important callouts", calloutsSectionComment)));
  }
  // The joining word belongs only between two parts, so it needs both types enabled.
  if (highlight && quotation) intro.push_back(proseRun(kf::tr(" and ", calloutsSectionComment)));
  if (quotation) {
    intro.push_back(labelRun(view, ItemType::quotation));
    intro.push_back(proseRun(kf::tr(" for citations", calloutsSectionComment)));
  }
  intro.push_back(proseRun(u"."));

  // Each enabled type adds one typed line and one rendered row together, which keeps the two lists
  // in step.
  SheetExample example;
  if (highlight) {
    example.lines.push_back(typedLine(view, ItemType::highlight, "Don't forget passport"));
    example.rendered.push_back(
        calloutRow(u"Don't forget passport", CalloutDefinition::highlight()));
  }
  if (quotation) {
    example.lines.push_back(typedLine(view, ItemType::quotation, "Better late than never"));
    example.rendered.push_back(
        calloutRow(u"Better late than never", CalloutDefinition::quotation()));
  }

  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(std::move(intro)));
  blocks.push_back(exampleBlock(std::move(example)));
  // The caption doesn't depend on the disabled types, since custom callouts are set up separately
  // from highlight and quotation.
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("Want question-styled lines? Create a custom callout in Settings and "
                       "assign it ",
                       calloutsSectionComment)),
       boldCodeRun(u"?", std::nullopt),
       proseRun(kf::tr(" or another free prefix.", calloutsSectionComment))}));
  return blocks;
}

// The example is made from the callout's own name and prefix. Prefix "?" and name "question" give
// the typed line "? Example question item" and a rendered row "Example question item", without the
// prefix.
SectionBlocks customCalloutSection(kf::TextView prefix, kf::TextView lowerName,
                                   const CalloutDefinition& definition) {
  const kf::Text text = u"Example " + kf::Text(lowerName) + u" item";
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("A custom callout works as a single line, a multi-line block, or a removal "
                       "target. Configure it in Settings.",
                       calloutsSectionComment))}));
  blocks.push_back(exampleBlock({
      .lines = {kf::toUtf8(kf::Text(prefix) + u" " + text)},
      .rendered = {calloutRow(text, definition)},
  }));
  return blocks;
}

// Finds the callout by its id and takes its current prefix and title from the view, with the title
// in lower case so that it fits inside the sample sentence. An unknown id gives no blocks at all,
// so the caller must accept an empty section.
SectionBlocks customCalloutSectionFor(const CheatSheetView& view, kf::TextView calloutId) {
  for (const CalloutDefinition& callout : view.customCallouts()) {
    if (callout.id != calloutId) continue;
    return customCalloutSection(view.calloutPrefix(callout.id),
                                kf::lowerDefault(rendered::calloutTitle(callout)), callout);
  }
  return {};
}

// The rendered half of the lists example. Its three cases, their order and their texts must match
// the branches of `listsSection`, which writes the typed half.
std::vector<RenderedRow> listExample(const CheatSheetView& view) {
  const markup::ItemTypeSet disabled = view.disabledTypes();
  // Bullet is tested first here and in `listsSection`, so both halves take the numbered form if
  // both types are disabled.
  if (disabled.contains(ItemType::bullet)) {
    return {numberedRow(1, u"Step one"), numberedRow(2, u"Step two"),
            numberedRow(3, u"Step three")};
  }
  if (disabled.contains(ItemType::numbered)) {
    return {bulletRow(0, u"First item"), bulletRow(1, u"Nested item"), bulletRow(2, u"Deep nested"),
            bulletRow(0, u"Second item")};
  }
  // With both types on, the steps are numbered from 1 after the bullets, as a list of their own at
  // the outer level.
  return {bulletRow(0, u"First item"), bulletRow(1, u"Nested item"), numberedRow(1, u"Step one"),
          numberedRow(2, u"Step two")};
}

SectionBlocks listsSection(const CheatSheetView& view) {
  const markup::ItemTypeSet disabled = view.disabledTypes();
  // The closing words are the same in all three forms of the paragraph, so they are translated
  // once and begin with the full stop of the sentence before.
  const kf::Text nesting = kf::tr(". Indent 2 spaces per level for nesting.", listsSectionComment);
  SheetRuns paragraph;
  std::vector<std::string> lines;
  if (disabled.contains(ItemType::bullet)) {
    paragraph = {proseRun(kf::tr("Numbered lists with ", listsSectionComment)),
                 labelRun(view, ItemType::numbered), proseRun(nesting)};
    lines = {listLine(view, ItemType::numbered, 0, "Step one"),
             listLine(view, ItemType::numbered, 0, "Step two"),
             listLine(view, ItemType::numbered, 0, "Step three")};
  } else if (disabled.contains(ItemType::numbered)) {
    paragraph = {proseRun(kf::tr("Bullet lists with ", listsSectionComment)),
                 labelRun(view, ItemType::bullet), proseRun(nesting)};
    // Levels 0, 1, 2 and 0 show nesting going in and coming back out; they are the same levels as
    // in the bullet rows of `listExample`.
    lines = {listLine(view, ItemType::bullet, 0, "First item"),
             listLine(view, ItemType::bullet, 1, "Nested item"),
             listLine(view, ItemType::bullet, 2, "Deep nested"),
             listLine(view, ItemType::bullet, 0, "Second item")};
  } else {
    paragraph = {proseRun(kf::tr("Bullet lists with ", listsSectionComment)),
                 labelRun(view, ItemType::bullet),
                 proseRun(kf::tr(", numbered lists with ", listsSectionComment)),
                 labelRun(view, ItemType::numbered), proseRun(nesting)};
    lines = {listLine(view, ItemType::bullet, 0, "First item"),
             listLine(view, ItemType::bullet, 1, "Nested item"),
             listLine(view, ItemType::numbered, 0, "Step one"),
             listLine(view, ItemType::numbered, 0, "Step two")};
  }
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(std::move(paragraph)));
  // The rendered rows come from a separate call that reads the disabled types again from the same
  // view.
  blocks.push_back(exampleBlock(
      {.lines = std::move(lines), .rendered = listExample(view), .renderedSpacing = 2}));
  return blocks;
}

// The view is left unnamed because nothing here depends on it: the asterisk and backtick marks are
// written out in the samples, not taken from the user's prefixes.
SectionBlocks inlineFormattingSection(const CheatSheetView&) {
  using Style = InlineSpan::Style;
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock({proseRun(
      kf::tr("Wrap text in asterisks for emphasis, or backticks for inline code. Works anywhere "
             "text is rendered.",
             inlineSectionComment))}));
  // Typed lines and rendered rows pair up by position, five of each. In the last pair the reader
  // sees a single backslash before each asterisk, as the doubled one is C++ escaping, and the
  // rendered row shows the bare asterisks in a plain span.
  blocks.push_back(exampleBlock({
      .lines = {"This has *italic* text", "This has **bold** text", "This has ***both*** styles",
                "Use `code` inline", "Escape with \\*literal\\*"},
      .rendered =
          {styledLineRow({span(u"This has "), span(u"italic", Style::italic), span(u" text")}),
           styledLineRow({span(u"This has "), span(u"bold", Style::bold), span(u" text")}),
           styledLineRow({span(u"This has "), span(u"both", Style::boldItalic), span(u" styles")}),
           styledLineRow({span(u"Use "), span(u"code", Style::code), span(u" inline")}),
           styledLineRow({span(u"Escape with *literal*")})},
      .renderedSpacing = 2,
  }));
  return blocks;
}

}  // namespace kestrow::cheatsheet
