/*
 * Builds the section on links and embeds and the one on multi-line blocks. Typed source lines come
 * from small helpers that wrap or double the user's prefixes, and the rendered rows are spelled
 * out beside them, so a changed sample needs both sides edited. The links section has a fixed set
 * of blocks, while the blocks section picks its example from the types that are still enabled.
 */
#include "app/cheatsheet/LinksAndBlocksSections.h"

#include <string>
#include <utility>

#include "app/cheatsheet/SectionBuilding.h"
#include "platform/base/L10n.h"

namespace kestrow::cheatsheet {

using markup::CalloutDefinition;
using markup::ItemType;
using namespace building;

namespace {

constexpr char linksSectionComment[] = "Cheat sheet, links and embeds section";
constexpr char blocksSectionComment[] = "Cheat sheet, multi-line blocks section";

// A typed embed: the text, "{", the plain prefix, a space, the inner text and "}".
std::string embedLine(const CheatSheetView& view, std::string_view before, ItemType type,
                      std::string_view inner) {
  // The text before the brace brings its own trailing space. With = for math, "Total is " and "2 +
  // 2" give "Total is {= 2 + 2}".
  return std::string(before) + "{" + typedLine(view, type, inner) + "}";
}

// A doubled prefix both opens and closes a block: - becomes "--".
std::string doubled(const CheatSheetView& view, ItemType type) {
  const std::string prefix = plainPrefix(view, type);
  return prefix + prefix;
}

// A block of `type` with two lines between its delimiters, rendered as `rendered`.
SheetExample blockExample(const CheatSheetView& view, ItemType type, kf::TextView first,
                          kf::TextView second, std::vector<RenderedRow> rendered) {
  // The same delimiter is written at both ends and has no rendered row, so `rendered` should
  // describe just the two inner lines.
  return {
      .lines = {doubled(view, type), kf::toUtf8(first), kf::toUtf8(second), doubled(view, type)},
      .rendered = std::move(rendered)};
}

}  // namespace

SectionBlocks linksAndEmbedsSection(const CheatSheetView& view) {
  using Style = InlineSpan::Style;
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock({proseRun(
      kf::tr("Link to another vault note with double square brackets, anywhere text is rendered.",
             linksSectionComment))}));
  // Shows the three link forms. A plain name is displayed whole, the text after a pipe replaces
  // the name, and a path shows its last part, so "work/Notes" appears as "Notes". The spaces
  // around a link belong to the neighbouring spans, which keeps them out of the link style.
  blocks.push_back(exampleBlock({
      .lines = {"See [[Project Plan]] for details", "Read [[Project Plan|the plan]]",
                "Disambiguate with [[work/Notes]]"},
      .rendered = {styledLineRow(
                       {span(u"See "), span(u"Project Plan", Style::link), span(u" for details")}),
                   styledLineRow({span(u"Read "), span(u"the plan", Style::link)}),
                   styledLineRow({span(u"Disambiguate with "), span(u"Notes", Style::link)})},
      .renderedSpacing = 2,
  }));
  blocks.push_back(
      captionBlock({proseRun(kf::tr("A pipe sets the display text (", linksSectionComment)),
                    codeRun(u"[[Note|shown text]]"),
                    proseRun(kf::tr("); a path disambiguates by location (", linksSectionComment)),
                    codeRun(u"[[folder/Note]]"), proseRun(u").")}));
  blocks.push_back(
      paragraphBlock({proseRun(kf::tr("Embed a single typed item inline with single braces:",
                                      linksSectionComment))},
                     4));
  // Each line shows a different outcome: math is replaced by its result, 4; media becomes a row
  // with the file name; and the timer's "5m" is shown as "5:00". For media and the timer the text
  // before the brace moves to .label, without its trailing space.
  blocks.push_back(exampleBlock({
      .lines = {embedLine(view, "Total is ", ItemType::math, "2 + 2"),
                embedLine(view, "Logo: ", ItemType::media, "logo.png"),
                embedLine(view, "Break: ", ItemType::timer, "5m")},
      .rendered = {styledLineRow({span(u"Total is "), span(u"4", Style::mathResult)}),
                   {.kind = RenderedRow::Kind::mediaEmbed,
                    .text = u"logo.png",
                    .label = u"Logo:",
                    .symbol = "photo.fill"},
                   {.kind = RenderedRow::Kind::timerEmbed, .text = u"5:00", .label = u"Break:"}},
  }));
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("The inner prefix is always required. ", linksSectionComment)),
       codeRun(u"{logo.png}"),
       proseRun(kf::tr(" renders literally. Embeds accept media, math, code, and timers; note "
                       "links live only in ",
                       linksSectionComment)),
       codeRun(u"[[ ]]"), proseRun(u".")}));
  // Gives these two samples the same colour as the escape runs of the escape section. Their
  // backslash is a fixed literal and doesn't come from the prefix mapping.
  const themes::PlatformColor escape = view.theme.escape;
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("Escape with ", linksSectionComment)), boldCodeRun(u"\\[", escape),
       proseRun(kf::tr(" or ", linksSectionComment)), boldCodeRun(u"\\{", escape),
       proseRun(kf::tr(" to render a literal bracket or brace.", linksSectionComment))},
      4));
  return blocks;
}

// Explains the general rule, shows one example in an enabled type, then adds named blocks if tasks
// are enabled.
SectionBlocks multiLineBlocksSection(const CheatSheetView& view) {
  const markup::ItemTypeSet disabled = view.disabledTypes();
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Double a prefix character on its own line to open a block. The same "
                       "doubled prefix closes it. All lines between become items of that type.",
                       blocksSectionComment))}));
  // The first enabled type among task, highlight and quotation supplies the example. If tasks are
  // disabled and highlights aren't, the highlight example is used; with all three disabled the
  // introduction stands alone.
  const bool task = !disabled.contains(ItemType::task);
  if (task) {
    blocks.push_back(exampleBlock(blockExample(view, ItemType::task, u"Buy milk", u"Call dentist",
                                               {taskRow(u"Buy milk"), taskRow(u"Call dentist")})));
  } else if (!disabled.contains(ItemType::highlight)) {
    blocks.push_back(exampleBlock(
        blockExample(view, ItemType::highlight, u"First important thing", u"Second important thing",
                     {calloutRow(u"First important thing", CalloutDefinition::highlight()),
                      calloutRow(u"Second important thing", CalloutDefinition::highlight())})));
  } else if (!disabled.contains(ItemType::quotation)) {
    blocks.push_back(exampleBlock(
        blockExample(view, ItemType::quotation, u"First quotation", u"Second quotation",
                     {calloutRow(u"First quotation", CalloutDefinition::quotation()),
                      calloutRow(u"Second quotation", CalloutDefinition::quotation())})));
  }
  // The named block sample is written with the task prefix, so it is dropped when tasks are
  // disabled, even if another type supplied the example above.
  if (!task) return blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Named blocks create a labeled group:", blocksSectionComment))}, 4));
  const std::string delimiter = doubled(view, ItemType::task);
  // The name follows the opening delimiter while the closing one stays bare: "-- Shopping List"
  // down to "--". All five lines become one row, with the name in .label and the inner lines in
  // .items.
  blocks.push_back(exampleBlock({
      .lines = {delimiter + " Shopping List", "Milk", "Eggs", "Bread", delimiter},
      .rendered = {{.kind = RenderedRow::Kind::namedBlock,
                    .label = u"Shopping List",
                    .items = {u"Milk", u"Eggs", u"Bread"}}},
  }));
  return blocks;
}

}  // namespace kestrow::cheatsheet
