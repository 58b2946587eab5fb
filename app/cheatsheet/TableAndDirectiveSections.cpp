/*
 * Builds the cheat sheet's table, media, move, write-to, find and footnote sections as lists of
 * blocks in display order. Each section function reads prefixes from the view, so the samples
 * follow the user's mapping, and pairs typed lines with rows written by hand to show their result.
 * Nothing computes one side from the other, so a changed sample line needs its rendered row
 * changed with it. Prefixes travel as std::string in typed lines and as kf::Text in styled runs.
 * The functions keep no state between calls; only the find and footnote sections add or drop
 * blocks according to the view.
 */
#include "app/cheatsheet/TableAndDirectiveSections.h"

#include <string>
#include <utility>

#include "app/cheatsheet/ReferenceTexts.h"
#include "app/cheatsheet/SectionBuilding.h"
#include "app/settings/markup/ItemTypeNames.h"
#include "platform/base/L10n.h"

namespace kestrow::cheatsheet {

using markup::CalloutDefinition;
using markup::ItemType;
using namespace building;

namespace {

// Context handed to kf::tr along with each phrase; neighbouring sections share one string.
constexpr char tablesSectionComment[] = "Cheat sheet, tables section";
constexpr char mediaSectionComment[] = "Cheat sheet, media, move and write-to sections";
constexpr char findSectionComment[] = "Cheat sheet, find and footnote sections";

using Cells = std::vector<std::vector<std::string>>;

// Gives the marker that opens and closes a block: a prefix of "x" yields "xx". It is a std::string
// because it goes into typed lines.
std::string doubledPrefix(const CheatSheetView& view, ItemType type) {
  const std::string prefix = plainPrefix(view, type);
  return prefix + prefix;
}

// The title travels in `detail`; std::nullopt stands for a table without a name. Cells match
// headers by position, so each row in this file has as many cells as its header, with "" for a
// blank one. Designated initializers have to follow the order in which RenderedRow declares its
// fields.
RenderedRow tablePanel(std::optional<kf::Text> title, std::vector<std::string> header, Cells rows) {
  return {.kind = RenderedRow::Kind::table,
          .detail = std::move(title),
          .tableHeader = std::move(header),
          .tableRows = std::move(rows)};
}

// A table block: the doubled prefix with the name, the lines, the doubled prefix.
std::vector<std::string> tableLines(const CheatSheetView& view, std::string_view name,
                                    std::vector<std::string> body) {
  // Opening and closing lines are built from this one string, so they cannot drift apart when the
  // user changes the table prefix.
  const std::string fence = doubledPrefix(view, ItemType::table);
  // An empty name must leave no trailing space: with a prefix of "x", "" opens the block with "xx"
  // and "totals" opens it with "xx totals". The string_view is converted first because
  // std::string's + does not take one.
  std::vector<std::string> lines{name.empty() ? fence : fence + " " + std::string(name)};
  // `body` is a by-value copy owned by this function, which is why its strings can be moved out.
  for (std::string& line : body) lines.push_back(std::move(line));
  lines.push_back(fence);
  return lines;
}

// "@" on its own, bold and monospaced in the paragraph's colour.
SheetRun atRun() { return boldCodeRun(u"@", std::nullopt); }

// The caller picks the symbol; it is not worked out from the caption's extension.
RenderedRow mediaTile(std::string symbol, kf::Text caption) {
  return {.kind = RenderedRow::Kind::mediaTile, .text = std::move(caption), .symbol = symbol};
}

// The kf::Text counterpart of plainPrefix, for prefixes that are joined to u"" literals in runs.
kf::Text prefixText(const CheatSheetView& view, ItemType type) {
  return view.prefixMapping.prefixForType(type);
}

}  // namespace

// The format names are literals outside kf::tr because the user types them exactly so in every
// language. They are glued on without a space: a prefix of "x" shows "xxcsv", whereas "xx csv"
// would be read as a table named csv. The last two code runs show the single and the doubled
// prefix with no hint.
SheetRuns tableFormatHintCaption(const CheatSheetView& view) {
  const kf::Text prefix = prefixText(view, ItemType::table);
  const kf::Text fence = prefix + prefix;
  return {proseRun(kf::tr("Glue a format hint to the doubled prefix to change the column "
                          "separator: ",
                          tablesSectionComment)),
          codeRun(fence + u"csv"),
          proseRun(u", "),
          codeRun(fence + u"tsv"),
          proseRun(u", "),
          codeRun(fence + u"markdown"),
          proseRun(kf::tr(", or ", tablesSectionComment)),
          codeRun(fence + u"semicolon"),
          proseRun(kf::tr(". A hint-less ", tablesSectionComment)),
          codeRun(prefix),
          proseRun(u" / "),
          codeRun(fence),
          proseRun(kf::tr(" table uses your Default table format from Settings.",
                          tablesSectionComment))};
}

// Goes from a plain table through formulas to names and format hints. The formula paragraphs come
// from the shared reference texts through runsOf, while the samples around them are written here.
SectionBlocks tablesSection(const CheatSheetView& view) {
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Create data tables with ", tablesSectionComment)),
       labelRun(view, ItemType::table),
       proseRun(kf::tr(". The first line defines column headers (separated by your table "
                       "format's delimiter, pipes by default), and subsequent lines are data "
                       "rows.",
                       tablesSectionComment))}));
  // The empty name gives a bare opening line, matched by the std::nullopt title on the rendered
  // side.
  blocks.push_back(exampleBlock({
      .lines = tableLines(view, "", {"Name | Score | Grade", "Alice | 95 | A", "Bob | 87 | B+"}),
      .rendered = {tablePanel(std::nullopt, {"Name", "Score", "Grade"},
                              {{"Alice", "95", "A"}, {"Bob", "87", "B+"}})},
  }));
  blocks.push_back(paragraphBlock(runsOf(tableFormulaBasics())));
  // Rows give 2 * 5 = 10 and 3 * 4 = 12, and the last row sums the Total column to 22. Its two
  // leading cells are blank in the typed line and "" in the panel.
  blocks.push_back(exampleBlock({
      .lines = tableLines(view, "totals",
                          {"Qty | Price | Total", "2 | 5 | {=Qty * Price}",
                           "3 | 4 | {=Qty * Price}", "|  | {=sum(Total)}"}),
      .rendered = {tablePanel(u"totals", {"Qty", "Price", "Total"},
                              {{"2", "5", "10"}, {"3", "4", "12"}, {"", "", "22"}})},
  }));
  blocks.push_back(paragraphBlock(runsOf(tableRowLookup())));
  blocks.push_back(paragraphBlock(runsOf(tableRunningAndSequential())));
  blocks.push_back(paragraphBlock(runsOf(tableConditionalAggregates())));
  blocks.push_back(paragraphBlock(runsOf(tableDates())));
  // The results are literals, so they need one pretended date for today(): 2026-08-29. From there
  // Renew is 2 days past and Launch 3 days ahead. Only Renew is due before that date, so sumif
  // adds its 15 and leaves out Launch's 25. Changing one date means working out both Days Left
  // cells and the total again.
  blocks.push_back(exampleBlock({
      .lines = tableLines(
          view, "deadlines",
          {"Task | Due | Amount | Days Left", "Renew | 2026-08-27 | 15 | {=Due - today()}",
           "Launch | 2026-09-01 | 25 | {=Due - today()}",
           "Total | | {=sumif(Amount, Due < today())} |"}),
      .rendered = {tablePanel(u"deadlines", {"Task", "Due", "Amount", "Days Left"},
                              {{"Renew", "2026-08-27", "15", "-2 days"},
                               {"Launch", "2026-09-01", "25", "3 days"},
                               {"Total", "", "15", ""}})},
  }));
  // Balance accumulates Price down the rows: 2, then 2 + 3 = 5, then 5 + 4 = 9. The Gadget row
  // looks up the Price of the row whose Order ID is A-7, which is Widget's 2. The trailing pipe on
  // the other two rows leaves their Lookup cell empty, hence the "" in the panel. The inner quotes
  // are needed because that column's name contains a space.
  blocks.push_back(exampleBlock({
      .lines = tableLines(
          view, "running",
          {"Item | Order ID | Price | Balance | Row | Lookup",
           "Widget | A-7 | 2 | {=running(Price)} | {=sequential()} |",
           "Gadget | B-2 | 3 | {=running(Price)} | {=sequential()} | {=Price[\"Order ID\": "
           "\"A-7\"]}",
           "Doodad | C-9 | 4 | {=running(Price)} | {=sequential()} |"}),
      .rendered = {tablePanel(u"running", {"Item", "Order ID", "Price", "Balance", "Row", "Lookup"},
                              {{"Widget", "A-7", "2", "2", "1", ""},
                               {"Gadget", "B-2", "3", "5", "2", "2"},
                               {"Doodad", "C-9", "4", "9", "3", ""}})},
  }));
  blocks.push_back(
      paragraphBlock({proseRun(kf::tr("Named tables use a doubled ", tablesSectionComment)),
                      labelRun(view, ItemType::table),
                      proseRun(kf::tr(" followed by a space and a name:", tablesSectionComment))}));
  blocks.push_back(exampleBlock({
      .lines = tableLines(view, "results", {"Team | Wins | Losses", "East | 8 | 4"}),
      .rendered = {tablePanel(u"results", {"Team", "Wins", "Losses"}, {{"East", "8", "4"}})},
  }));
  blocks.push_back(captionBlock(tableFormatHintCaption(view)));
  return blocks;
}

SectionBlocks mediaSection(const CheatSheetView& view) {
  SectionBlocks blocks;
  blocks.push_back(
      paragraphBlock({proseRun(kf::tr("Embed images and videos with ", mediaSectionComment)),
                      labelRun(view, ItemType::media),
                      proseRun(kf::tr(" followed by a file path or URL.", mediaSectionComment))}));
  // One tile per typed line, in the same order. Each caption is the last part of the path or
  // address, and the video gets a play symbol where the two images get a photo symbol.
  blocks.push_back(exampleBlock({
      .lines = {typedLine(view, ItemType::media, "path/to/image.png"),
                typedLine(view, ItemType::media,
                          "https://" + std::string(sampleHost) + "/photo.jpg"),
                typedLine(view, ItemType::media, "presentation.mp4")},
      .rendered = {mediaTile("photo.fill", u"image.png"), mediaTile("photo.fill", u"photo.jpg"),
                   mediaTile("play.rectangle.fill", u"presentation.mp4")},
  }));
  return blocks;
}

// Explains the single-item move with a worked example first, then the form that moves a whole
// named block.
SectionBlocks moveSection(const CheatSheetView& view) {
  const std::string task = plainPrefix(view, ItemType::task);
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Relocate items to the current section with ", mediaSectionComment)),
       labelRun(view, ItemType::move), proseRun(kf::tr(". Use ", mediaSectionComment)), atRun(),
       proseRun(kf::tr(" to target a different destination heading.", mediaSectionComment))}));
  // The directive stands under Today and searches for a task containing "milk". "Buy milk"
  // therefore leaves Inbox and shows up under Today, "Write report" stays where it was, and the
  // directive itself has no row on the rendered side.
  blocks.push_back(exampleBlock({
      .lines = {typedLine(view, ItemType::heading, "Inbox"),
                typedLine(view, ItemType::task, "Buy milk"),
                typedLine(view, ItemType::task, "Write report"), "",
                typedLine(view, ItemType::heading, "Today"),
                typedLine(view, ItemType::move, task + " milk @ Today")},
      .rendered = {headingRow(u"Inbox"), taskRow(u"Write report"), headingRow(u"Today"),
                   taskRow(u"Buy milk")},
      .renderedSpacing = 8,
  }));
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("The type prefix after ", mediaSectionComment)),
       labelRun(view, ItemType::move),
       proseRun(kf::tr(" targets that item type. \"Buy milk\" moves from Inbox to Today.",
                       mediaSectionComment))}));
  // Needed besides `task` because runs take kf::Text while typed lines take std::string.
  const kf::Text taskPrefix = prefixText(view, ItemType::task);
  // The doubled task prefix appears twice here, after the move prefix and on its own, and both
  // must name the same block, Groceries.
  blocks.push_back(
      captionBlock({proseRun(kf::tr("Double the inner prefix to move a whole named block: ",
                                    mediaSectionComment)),
                    codeRun(prefixText(view, ItemType::move) + u" " + taskPrefix + taskPrefix +
                            u" Groceries @ Today"),
                    proseRun(kf::tr(" relocates the entire ", mediaSectionComment)),
                    codeRun(taskPrefix + taskPrefix + u" Groceries"),
                    proseRun(kf::tr(" block.", mediaSectionComment))},
                   4));
  return blocks;
}

// Differs from the move section in that the directive creates its item, so no source item appears
// in the example.
SectionBlocks writeToSection(const CheatSheetView& view) {
  const std::string task = plainPrefix(view, ItemType::task);
  const kf::Text writeTo = prefixText(view, ItemType::writeTo);
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Create a new item under a destination heading with ", mediaSectionComment)),
       labelRun(view, ItemType::writeTo), proseRun(kf::tr(". Use ", mediaSectionComment)), atRun(),
       proseRun(kf::tr(" to specify the target heading.", mediaSectionComment))}));
  // The directive is typed under Inbox, yet "Buy eggs" is rendered under Shopping, after the task
  // already there. Inbox ends up with no rows below it, and the directive gets none either.
  blocks.push_back(exampleBlock({
      // The destination heading stands above the directive: "@" names a heading between the
      // directive and the nearest rule above it.
      .lines = {typedLine(view, ItemType::heading, "Shopping"),
                typedLine(view, ItemType::task, "Buy milk"), "",
                typedLine(view, ItemType::heading, "Inbox"),
                typedLine(view, ItemType::writeTo, task + " Buy eggs @ Shopping")},
      .rendered = {headingRow(u"Shopping"), taskRow(u"Buy milk"), taskRow(u"Buy eggs"),
                   headingRow(u"Inbox")},
      .renderedSpacing = 8,
  }));
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("An optional type prefix after ", mediaSectionComment)),
       labelRun(view, ItemType::writeTo),
       proseRun(kf::tr(" sets the item type: ", mediaSectionComment)),
       codeRun(writeTo + u" " + prefixText(view, ItemType::task) + u" \u2026"),
       proseRun(kf::tr(" creates a task, while ", mediaSectionComment)),
       codeRun(writeTo + u" \u2026"),
       proseRun(kf::tr(" writes plain text. Use ", mediaSectionComment)), atRun(),
       proseRun(kf::tr(" to name the destination heading. Write To always creates a single "
                       "item; it has no doubled block form.",
                       mediaSectionComment))}));
  return blocks;
}

// Lets the find examples work with whichever type the view offers, since that type is only known
// at run time. A type without a case of its own is drawn as a task, so a new example type that
// should look different needs a case here.
RenderedRow findExampleItem(ItemType type, kf::Text text) {
  switch (type) {
    case ItemType::heading:
      return headingRow(std::move(text));
    case ItemType::highlight:
      return calloutRow(std::move(text), CalloutDefinition::highlight());
    case ItemType::quotation:
      return calloutRow(std::move(text), CalloutDefinition::quotation());
    case ItemType::bullet:
      return {.kind = RenderedRow::Kind::bullet, .text = std::move(text), .number = 0};
    case ItemType::numbered:
      return {.kind = RenderedRow::Kind::numbered, .text = std::move(text), .number = 1};
    default:
      return taskRow(std::move(text));
  }
}

// Up to three examples follow the introduction: plain replacement, replacement limited to a type,
// and replacement scoped to a heading. Each depends on which item types the view can still use, so
// the number of blocks varies.
SectionBlocks findSection(const CheatSheetView& view) {
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Search and replace text with ", findSectionComment)),
       labelRun(view, ItemType::find), proseRun(kf::tr(". Use a pipe ", findSectionComment)),
       boldCodeRun(u"|", std::nullopt),
       proseRun(kf::tr(" to separate the search term from its replacement. Only affects items "
                       "above the ",
                       findSectionComment)),
       labelRun(view, ItemType::find), proseRun(kf::tr(" line.", findSectionComment))}));

  // Without a usable type there is nothing to put the sample text in, so example and caption are
  // dropped together. Otherwise both items share the type, and only the one containing "groceries"
  // changes.
  if (const std::optional<ItemType> first = view.firstFindExampleType()) {
    blocks.push_back(exampleBlock({
        .lines = {typedLine(view, *first, "Buy groceries"), typedLine(view, *first, "Call dentist"),
                  typedLine(view, ItemType::find, "groceries | vegetables")},
        .rendered = {findExampleItem(*first, u"Buy vegetables"),
                     findExampleItem(*first, u"Call dentist")},
    }));
    blocks.push_back(captionBlock({proseRun(
        kf::tr("\"groceries\" is replaced with \"vegetables\" in all items above the directive.",
               findSectionComment))}));
  }

  // Showing that one type is spared takes two different items, so this part appears only when the
  // view can supply a pair.
  if (const std::optional<ItemTypePair> pair = view.findExampleTypePair()) {
    const auto [first, second] = *pair;
    blocks.push_back(paragraphBlock(
        {proseRun(kf::tr("Target a specific type by adding its prefix after the search prefix:",
                         findSectionComment))},
        4));
    // The prefix of `first` precedes the search term: "Call dentist" becomes "Call doctor", while
    // the item of type `second` keeps its text.
    blocks.push_back(exampleBlock({
        .lines = {typedLine(view, first, "Call dentist"), typedLine(view, second, "Call is at 3pm"),
                  typedLine(view, ItemType::find, plainPrefix(view, first) + " dentist | doctor")},
        .rendered = {findExampleItem(first, u"Call doctor"),
                     findExampleItem(second, u"Call is at 3pm")},
    }));
    // U+001F is a control character that does not occur in ordinary prose, so it can mark the two
    // places where a styled run goes. Inserting the prefixes straight into the string would lose
    // their label styling.
    const kf::Text mark = u"\x1F";
    const kf::Text limits =
        kf::trf("The %@ after %@ limits replacement to %@ items only. The %@ is unchanged.",
                "Cheat sheet: a type-limited find; the type's prefix, the find prefix, the "
                "type's name, the other type's name",
                mark, mark, settings::displayName(first), settings::displayName(second));
    // The two prefixes stand where the translation put the placeholders.
    SheetRuns runs;
    // Collects the plain text since the last mark.
    kf::Text piece;
    int marks = 0;
    for (const char16_t character : limits) {
      if (character != u'\x1F') {
        piece += character;
        continue;
      }
      // std::exchange hands over the collected text and leaves `piece` empty for the next stretch.
      // For the English sentence the runs come out as "The ", the type's label, " after ", the
      // find label, then the rest.
      runs.push_back(proseRun(std::exchange(piece, {})));
      // Both marks are the same character, so the label goes by order of appearance: the first
      // mark becomes the type's prefix, a later one the find prefix. The postfix increment makes
      // the comparison see the old count.
      runs.push_back(labelRun(view, marks++ == 0 ? first : ItemType::find));
    }
    // Text after the last mark has no mark to trigger its push, so it is added here.
    runs.push_back(proseRun(piece));
    blocks.push_back(captionBlock(std::move(runs)));
  }

  // Scoping needs headings in the sample, so with that type disabled the section ends with what
  // has been built so far.
  if (view.disabledTypes().contains(ItemType::heading)) return blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Scope with @ followed by a heading name (or a type prefix to limit by "
                       "type):",
                       findSectionComment))},
      4));
  // With heading the only one of the example types left, the items are headings too.
  const std::optional<ItemType> first = view.firstFindExampleType();
  // The dereference below needs a value.
  if (!first) return blocks;
  const ItemType scoped = *first;
  // The same search word stands under both headings, which makes the scope visible: "Call plumber"
  // under Home becomes "Email plumber", and "Call dentist" under Work is left alone.
  blocks.push_back(exampleBlock({
      .lines = {typedLine(view, ItemType::heading, "Work"), typedLine(view, scoped, "Call dentist"),
                typedLine(view, ItemType::heading, "Home"), typedLine(view, scoped, "Call plumber"),
                typedLine(view, ItemType::find, "Call | Email @ Home")},
      .rendered = {headingRow(u"Work"), findExampleItem(scoped, u"Call dentist"),
                   headingRow(u"Home"), findExampleItem(scoped, u"Email plumber")},
  }));
  blocks.push_back(captionBlock({proseRun(
      kf::tr("Only items under the \"Home\" heading are affected. \"Work\" items stay unchanged.",
             findSectionComment))}));
  return blocks;
}

themes::PlatformColor footnoteColor(const CheatSheetView& view) {
  return view.theme.color(ItemType::footnoteDefinition).value_or(view.theme.metadata);
}

// The multi-paragraph part is optional; the pairing rule before it and the escape rule after it
// are always included.
SectionBlocks footnotesSection(const CheatSheetView& view) {
  const themes::PlatformColor color = footnoteColor(view);
  // Built once and copied into both the first and the last paragraph, so the sentinel looks the
  // same in each.
  const SheetRun sentinel = boldCodeRun(u"^", color);
  const kf::Text definition = prefixText(view, ItemType::footnoteDefinition);
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Drop ", findSectionComment)), sentinel,
       proseRun(kf::tr(" at the end of a word to attach a footnote sentinel, then define the "
                       "footnote on its own line with ",
                       findSectionComment)),
       labelRun(view, ItemType::footnoteDefinition),
       proseRun(kf::tr(". Definitions render at the bottom of their section as numbered "
                       "footers.",
                       findSectionComment))}));
  // The typed "^" turns into a superscript one, and the same mark opens the footer row, which is
  // how the reader sees that the two belong together.
  blocks.push_back(exampleBlock({
      .lines = {"The cat sat on the mat.^", "",
                typedLine(view, ItemType::footnoteDefinition, "The cat was orange.")},
      .rendered = {textRow(RenderedRow::Kind::footnoted,
                           kf::tr("The cat sat on the mat.\u00B9", findSectionComment)),
                   textRow(RenderedRow::Kind::footer, u"\u00B9 The cat was orange.")},
      .renderedSpacing = 8,
  }));
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("Sentinels and definitions pair by position: the Nth sentinel matches the "
                       "Nth definition in the document.",
                       findSectionComment))}));
  // The doubled prefix opens a multi-line block, so this part is left out when the view has such
  // blocks disabled.
  if (!view.multiLineBlocksDisabled) {
    // UTF-8 form for the typed lines; the run in the paragraph below takes the same doubled prefix
    // as kf::Text.
    const std::string fence = kf::toUtf8(definition + definition);
    blocks.push_back(paragraphBlock(
        {proseRun(kf::tr("Use a doubled ", findSectionComment)),
         boldCodeRun(definition + definition, color),
         proseRun(kf::tr(" to open and close a multi-paragraph footnote:", findSectionComment))},
        4));
    // Two paragraphs between the fences make two footer rows, but only the first carries the
    // number, because both belong to one footnote.
    blocks.push_back(exampleBlock({
        .lines = {"Important note.^", "", fence, "First paragraph of the footnote.",
                  "Second paragraph continues here.", fence},
        .rendered = {textRow(RenderedRow::Kind::footnoted,
                             kf::tr("Important note.\u00B9", findSectionComment)),
                     textRow(RenderedRow::Kind::footer, u"\u00B9 First paragraph of the footnote."),
                     textRow(RenderedRow::Kind::footer, u"Second paragraph continues here.")},
        .renderedSpacing = 8,
    }));
  }
  // The C++ literal "\\^" is a single backslash and a caret, the two characters the user types. It
  // takes the theme's escape colour, unlike the bare sentinel after it.
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Escape a sentinel with ", findSectionComment)),
       boldCodeRun(u"\\^", view.theme.escape),
       proseRun(kf::tr(" to render a literal ", findSectionComment)), sentinel, proseRun(u".")},
      4));
  return blocks;
}

}  // namespace kestrow::cheatsheet
