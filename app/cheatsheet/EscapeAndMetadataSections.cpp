/*
 * Builds the blocks of three cheat sheet sections: escaping, comments and rules, and metadata. The
 * section functions start from an empty list and append paragraphs, examples and captions in
 * reading order, leaving out parts that the view reports as disabled. Source lines are composed
 * from the view's prefix mapping, while the rendered rows beside them are written by hand; nothing
 * parses one into the other, so both sides of an example must be changed together. The metadata
 * sample and the key list live in function-local statics, built on first use and then shared by
 * reference.
 */
#include "app/cheatsheet/EscapeAndMetadataSections.h"

#include <string>
#include <utility>

#include "app/cheatsheet/SectionBuilding.h"
#include "app/cheatsheet/TableAndDirectiveSections.h"
#include "platform/base/L10n.h"
#include "platform/base/UrlComponents.h"

namespace kestrow::cheatsheet {

using markup::ItemType;
using markup::ReservedMetadataKey;
using namespace building;

namespace {

// Passed as the comment for the strings of two functions, escapeSection and
// commentsAndBreaksSection.
constexpr char escapeSectionComment[] = "Cheat sheet, escape, comments and rules sections";
constexpr char metadataSectionComment[] = "Cheat sheet, metadata section";

// The escape character, a backslash when the mapping has none.
kf::Text escapeText(const CheatSheetView& view) { return view.escapePrefix().value_or(u"\\"); }

// The fallback in escapeText covers a missing prefix, not an empty one, so an empty mapping value
// would reach this run as empty text.
SheetRun escapeRun(const CheatSheetView& view, kf::Text text) {
  return boldCodeRun(std::move(text), view.theme.escape);
}

// The words of an escape example's task line.
enum class EscapedTaskWords { buyMilk, notATask };

// What an escaped task line and heading line show: their prefixes as plain text.
std::vector<RenderedRow> escapedLines(const CheatSheetView& view, EscapedTaskWords words) {
  // The prefixes go into the text through %@, so they appear as literal characters instead of
  // being interpreted. With - as the task prefix the first row reads "- Buy milk".
  const kf::Text task = view.prefixMapping.prefixForType(ItemType::task);
  const kf::Text heading = view.prefixMapping.prefixForType(ItemType::heading);
  constexpr char taskComment[] = "Cheat sheet: an escaped task line; its prefix";
  // Both wordings are whole format strings, so a translation can move the prefix within the
  // sentence. A new enum value needs its own branch here, because whatever isn't buyMilk falls
  // through to "Not a task".
  kf::Text taskLine = words == EscapedTaskWords::buyMilk
                          ? kf::trf("%@ Buy milk", taskComment, task)
                          : kf::trf("%@ Not a task", taskComment, task);
  return {textRow(RenderedRow::Kind::plainLine, std::move(taskLine)),
          textRow(RenderedRow::Kind::plainLine,
                  kf::trf("%@ Not a heading", "Cheat sheet: an escaped heading line; its prefix",
                          heading))};
}

std::string metadataLine(const CheatSheetView& view, std::string_view rest) {
  return typedLine(view, ItemType::metadata, rest);
}

}  // namespace

SectionBlocks escapeSection(const CheatSheetView& view) {
  // The example's source lines are UTF-8 strings and the runs take kf::Text, which is why the
  // escape prefix is held here in UTF-8 and fetched again for the runs.
  const std::string escape = kf::toUtf8(escapeText(view));
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Prefix a line with ", escapeSectionComment)),
       escapeRun(view, escapeText(view)),
       proseRun(kf::tr(" to suppress prefix interpretation. The content renders as plain text.",
                       escapeSectionComment))}));
  // With ! for escape and - for tasks, the first source line is "! - Buy milk" and its rendered
  // row "- Buy milk": the escape goes, the task prefix stays.
  blocks.push_back(exampleBlock({
      .lines = {escape + " " + typedLine(view, ItemType::task, "Buy milk"),
                escape + " " + typedLine(view, ItemType::heading, "Not a heading")},
      .rendered = escapedLines(view, EscapedTaskWords::buyMilk),
  }));
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("The prefixes are preserved as literal text. They aren't interpreted as "
                       "tasks or headings.",
                       escapeSectionComment))}));
  // The standalone escape is a multi-line block, so its paragraph, example and caption go together
  // when such blocks are disabled. The directive caption after this branch is added either way.
  if (!view.multiLineBlocksDisabled) {
    blocks.push_back(paragraphBlock(
        {proseRun(kf::tr("Use a standalone ", escapeSectionComment)),
         escapeRun(view, escapeText(view)),
         proseRun(kf::tr(" to open and close an escape block:", escapeSectionComment))},
        4));
    // The escape stands alone on the first and last lines and the lines between carry none. The
    // delimiters leave no row, so four source lines give two rendered ones.
    blocks.push_back(exampleBlock({
        .lines = {escape, typedLine(view, ItemType::task, "Not a task"),
                  typedLine(view, ItemType::heading, "Not a heading"), escape},
        .rendered = escapedLines(view, EscapedTaskWords::notATask),
    }));
    blocks.push_back(captionBlock(
        {proseRun(kf::tr("All lines inside the block become plain text, including horizontal "
                         "rules.",
                         escapeSectionComment))}));
  }
  // The code sample joins the removal prefix, the escape prefix and a word with single spaces:
  // with ~ for removal and ! for escape it reads "~ ! draft".
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("Directives target escaped lines too. ", escapeSectionComment)),
       escapeRun(view, view.prefixMapping.prefixForType(ItemType::removal) + u" " +
                           escapeText(view) + u" draft"),
       proseRun(kf::tr(" removes a matching escaped line. Double the escape prefix to target a "
                       "named block instead.",
                       escapeSectionComment))},
      4));
  return blocks;
}

// The two halves depend on different types and are decided separately. With both types disabled
// the result is an empty list, so a caller can't count on a first block.
SectionBlocks commentsAndBreaksSection(const CheatSheetView& view) {
  const markup::ItemTypeSet disabled = view.disabledTypes();
  // Kept in a variable because it is needed twice: for the comments half itself and for the
  // spacing above the rule half.
  const bool comment = !disabled.contains(ItemType::comment);
  SectionBlocks blocks;
  if (comment) {
    blocks.push_back(paragraphBlock(
        {proseRun(kf::tr("Comments ", escapeSectionComment)), labelRun(view, ItemType::comment),
         proseRun(kf::tr(" are visible in the editor but hidden from the rendered view.",
                         escapeSectionComment))}));
    // Three source lines give two rows, since the comment line has no counterpart in the rendered
    // view.
    blocks.push_back(exampleBlock({
        .lines = {typedLine(view, ItemType::task, "Buy milk"),
                  typedLine(view, ItemType::comment, "Check if store is open first"),
                  typedLine(view, ItemType::task, "Pick up package")},
        .rendered = {taskRow(u"Buy milk"), taskRow(u"Pick up package")},
    }));
    blocks.push_back(captionBlock(
        {proseRun(kf::tr("The comment is only visible in the editor; it doesn't appear in the "
                         "rendered output.",
                         escapeSectionComment))}));
  }
  // Returns whatever the comments half has added so far, which may be nothing.
  if (disabled.contains(ItemType::horizontalRule)) return blocks;
  // The top padding of 4 sets this half apart from the comments above it. Without them this
  // paragraph is the section's first block and gets 0.
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("A horizontal rule ", escapeSectionComment)),
       labelRun(view, ItemType::horizontalRule),
       proseRun(kf::tr(" inserts a visual divider. Items below start fresh with no heading.",
                       escapeSectionComment))},
      comment ? 4 : 0));
  // The text after the rule's prefix becomes the divider's label, so "Part Two" is in .label and
  // not in .text. The task after it stands under no heading.
  blocks.push_back(exampleBlock({
      .lines = {typedLine(view, ItemType::heading, "Old Section"),
                typedLine(view, ItemType::task, "Old task"),
                typedLine(view, ItemType::horizontalRule, "Part Two"),
                typedLine(view, ItemType::task, "Fresh start")},
      .rendered = {textRow(RenderedRow::Kind::heading, u"Old Section"),
                   taskRow(u"Old task"),
                   {.kind = RenderedRow::Kind::divider, .label = u"Part Two"},
                   taskRow(u"Fresh start")},
  }));
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("Add a label after the prefix to name the divider. Items below start "
                       "fresh with no heading.",
                       escapeSectionComment))}));
  return blocks;
}

const std::vector<MetadataKeyEntry>& commonMetadataKeys() {
  using Semantic = ReservedMetadataKey::Semantic;
  // Initialised on the first call and kept until the program ends, so callers may hold the
  // reference. The names are plain literals because they are what a user types in a note; just the
  // descriptions go through kf::tr.
  static const std::vector<MetadataKeyEntry> keys{
      {Semantic::tags, u"tags",
       kf::tr("Comma-separated tags for search and export frontmatter.",
              "Cheat sheet metadata key description: tags")},
      {Semantic::source, u"source",
       kf::tr("A URL or note about where this came from. Clickable in the chip.",
              "Cheat sheet metadata key description: source")},
      {Semantic::due, u"due",
       kf::tr("A due date (e.g. 2026-06-15). Exports as the task due date.",
              "Cheat sheet metadata key description: due")},
      {Semantic::status, u"status",
       kf::tr("A short status like active, blocked, or done. Shows as a badge.",
              "Cheat sheet metadata key description: status")},
      {Semantic::priority, u"priority",
       kf::tr("p1, p2, or p3 (or high / medium / low). Sorts higher items first.",
              "Cheat sheet metadata key description: priority")},
  };
  return keys;
}

// Shared by the example's source line and sampleNoteMetadata, so the two show the same address.
std::string sampleSourceAddress() { return "https://" + std::string(sampleHost); }

const markup::MetadataValues& sampleNoteMetadata() {
  // Repeats the four metadata lines of the first example in metadataSection: three pairs, then the
  // free-form line as a separate argument. A changed tag, address or date there has to be changed
  // here too.
  static const markup::MetadataValues metadata = markup::MetadataValues::normalized(
      {{.key = u"tags", .value = u"writing,research"},
       {.key = u"source", .value = kf::toUtf16(sampleSourceAddress())},
       {.key = u"due", .value = u"2026-06-15"}},
      {u"a quick thought"}, {}, {});
  return metadata;
}

// Accepts web addresses with a scheme and a host. A relative path fails for want of a scheme, and
// an ftp address fails the scheme test.
std::optional<std::string> keyReferenceAddress(std::string_view address) {
  const std::optional<kf::UrlComponents> url = kf::UrlComponents::parse(address);
  // A host can be present and still empty, so both cases are tested. The order matters: the
  // optionals have to hold a value before they are dereferenced here and below.
  if (!url || !url->scheme || !url->host || url->host->empty()) return std::nullopt;
  if (*url->scheme != "https" && *url->scheme != "http") return std::nullopt;
  // Hands back the text as it was given, not one rebuilt from the parsed parts.
  return std::string(address);
}

SectionBlocks metadataSection(const CheatSheetView& view) {
  // Kept as kf::Text for the code runs further down, which join it with UTF-16 literals; the
  // inline example converts it to UTF-8.
  const kf::Text prefix = view.prefixMapping.prefixForType(ItemType::metadata);
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Per-note metadata ", metadataSectionComment)),
       labelRun(view, ItemType::metadata),
       proseRun(kf::tr(". One key=value pair per ", metadataSectionComment)),
       labelRun(view, ItemType::metadata),
       proseRun(kf::tr(" line, or several separated by semicolons. Lines without an = are "
                       "free-form notes.",
                       metadataSectionComment))}));
  // Four metadata lines collapse into one noteMetadata row, which carries no values itself. The
  // matching values are in sampleNoteMetadata.
  blocks.push_back(exampleBlock({
      .lines = {metadataLine(view, "tags=writing,research"),
                metadataLine(view, "source=" + sampleSourceAddress()),
                metadataLine(view, "due=2026-06-15"), metadataLine(view, "a quick thought"),
                typedLine(view, ItemType::task, "Real task")},
      .rendered = {{.kind = RenderedRow::Kind::noteMetadata}, taskRow(u"Real task")},
      .renderedSpacing = 8,
  }));
  if (view.inlineFeaturesShown()) {
    blocks.push_back(paragraphBlock(
        {proseRun(kf::tr("Scope a pair to a section or a single item by writing it inline with "
                         "single braces:",
                         metadataSectionComment))},
        4));
    const std::string inlinePrefix = kf::toUtf8(prefix);
    // With @ as the prefix the first line ends in "{@ status=active}", which gives the label
    // "status" and the detail "active". The heading's text goes into .text, the task's into
    // .items, and that tells the two scopes apart. Designated initialisers must keep the order in
    // which RenderedRow declares its fields.
    blocks.push_back(exampleBlock({
        .lines = {typedLine(view, ItemType::heading, "Work {" + inlinePrefix + " status=active}"),
                  typedLine(view, ItemType::task,
                            "Review the PR {" + inlinePrefix + " due=2026-06-20}")},
        .rendered = {{.kind = RenderedRow::Kind::scopedPair,
                      .text = u"Work",
                      .label = u"status",
                      .detail = u"active"},
                     {.kind = RenderedRow::Kind::scopedPair,
                      .label = u"due",
                      .detail = u"2026-06-20",
                      .items = {u"Review the PR"}}},
        .renderedSpacing = 8,
    }));
    blocks.push_back(captionBlock(
        {proseRun(kf::tr("On a heading it covers the whole section; on any other line it applies "
                         "to that item. The most specific scope wins: an item's own value "
                         "overrides the section's, which overrides the note's.",
                         metadataSectionComment))}));
    // Joined from the prefix and a literal, so with @ it reads "{@ due=2026-06-20; priority=p1}".
    blocks.push_back(captionBlock(
        {proseRun(kf::tr("Multiple pairs, separated by semicolons: ", metadataSectionComment)),
         codeRun(u"{" + prefix + u" due=2026-06-20; priority=p1}")}));
  }
  blocks.push_back({.kind = SheetBlock::Kind::subheading,
                    .runs = {proseRun(kf::tr("Common keys", metadataSectionComment))},
                    .topPadding = 4});
  // A bare marker with no runs: the key names and descriptions are in commonMetadataKeys, not in
  // the block.
  blocks.push_back({.kind = SheetBlock::Kind::keyReference});
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("Type any other key=value too. It shows in the chip and round-trips on "
                       "export. Some keys have aliases: start = when, cover = image, alarm = "
                       "remind.",
                       metadataSectionComment))},
      4));
  // A scope name follows the prefix directly, whereas a plain pair has a space after it. The
  // literals therefore start without a space.
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("Send a pair to one destination with ", metadataSectionComment)),
       codeRun(prefix + u"<scope> key=value"), proseRun(kf::tr(", e.g. ", metadataSectionComment)),
       codeRun(prefix + u"obsidian publish=true"), proseRun(u".")}));
  // If the address is refused, the section simply ends without its link; the blocks before it are
  // unaffected.
  if (const std::optional<std::string> address = keyReferenceAddress(metadataGuideAddress)) {
    blocks.push_back({.kind = SheetBlock::Kind::link,
                      .runs = {proseRun(kf::tr("Full key reference", metadataSectionComment))},
                      .address = *address,
                      .topPadding = 4});
  }
  return blocks;
}

}  // namespace kestrow::cheatsheet
