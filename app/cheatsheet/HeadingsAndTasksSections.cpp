/*
 * Builds the headings section and the tasks section, and turns runs of styled text into plain
 * text. Sections are lists of blocks appended in reading order, with source lines made from the
 * user's prefixes and rendered rows written out by hand to match. The tasks section has a fixed
 * first part on creating and completing, then a part on removal that depends on the view offering
 * an example type. That second part uses removalTargetsCaption, which can also be called by
 * itself.
 */
#include "app/cheatsheet/HeadingsAndTasksSections.h"

#include <string>
#include <utility>

#include "app/cheatsheet/SectionBuilding.h"
#include "app/settings/markup/ItemTypeNames.h"
#include "platform/base/L10n.h"

namespace kestrow::cheatsheet {

using markup::ItemType;
using namespace building;

namespace {

constexpr char headingsAndTasksComment[] = "Cheat sheet, headings and tasks sections";

}  // namespace

// Concatenates the texts in order and drops their styling. Nothing is put between runs, so the
// spaces must already be in them; an empty list gives an empty text.
kf::Text joinedText(const SheetRuns& runs) {
  kf::Text text;
  for (const SheetRun& run : runs) text += run.text;
  return text;
}

SectionBlocks headingsSection(const CheatSheetView& view) {
  SectionBlocks blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Headings ", headingsAndTasksComment)), labelRun(view, ItemType::heading),
       proseRun(kf::tr(" group everything below them into a section, until "
                       "the next heading.",
                       headingsAndTasksComment))}));
  // The empty source line just separates the two groups and yields no row, so six lines become
  // five rows.
  blocks.push_back(exampleBlock({
      .lines = {typedLine(view, ItemType::heading, "Shopping"),
                typedLine(view, ItemType::task, "Buy milk"),
                typedLine(view, ItemType::task, "Buy eggs"), "",
                typedLine(view, ItemType::heading, "Work"),
                typedLine(view, ItemType::task, "Send report")},
      .rendered = {headingRow(u"Shopping"), taskRow(u"Buy milk"), taskRow(u"Buy eggs"),
                   headingRow(u"Work"), taskRow(u"Send report")},
      .renderedSpacing = 8,
  }));
  return blocks;
}

// Builds the sentence from runs so that the prefixes keep their label style among the translated
// words. The targets come in the order the view returns them.
SheetRuns removalTargetsCaption(const CheatSheetView& view) {
  SheetRuns runs{proseRun(kf::tr("The prefix after ", headingsAndTasksComment)),
                 labelRun(view, ItemType::removal),
                 proseRun(kf::tr(" picks the target type. Works with ", headingsAndTasksComment))};
  // The space goes before each label but the first, so none is left in front of the full stop.
  // Targets ! and ? give "Works with ! ?.". With no targets the loop adds nothing.
  bool first = true;
  for (const ItemType type : view.removalTargetTypes()) {
    if (!first) runs.push_back(proseRun(u" "));
    first = false;
    runs.push_back(labelRun(view, type));
  }
  runs.push_back(proseRun(u"."));
  return runs;
}

SectionBlocks tasksSection(const CheatSheetView& view) {
  SectionBlocks blocks;
  blocks.push_back(
      paragraphBlock({proseRun(kf::tr("Create tasks with ", headingsAndTasksComment)),
                      labelRun(view, ItemType::task),
                      proseRun(kf::tr(", then mark them done with ", headingsAndTasksComment)),
                      labelRun(view, ItemType::completion),
                      proseRun(kf::tr(" by fuzzy-matching the text.", headingsAndTasksComment))}));
  // The completion line "groceries" matches "Buy groceries", whose row is marked done by the
  // second argument, true. The completion line has no row of its own, so three lines give two
  // rows.
  blocks.push_back(exampleBlock({
      .lines = {typedLine(view, ItemType::task, "Buy groceries"),
                typedLine(view, ItemType::task, "Call dentist"),
                typedLine(view, ItemType::completion, "groceries")},
      .rendered = {taskRow(u"Buy groceries", true), taskRow(u"Call dentist")},
  }));
  blocks.push_back(captionBlock(
      {proseRun(kf::tr("The match is fuzzy. You only need enough words to uniquely identify the "
                       "task. Everything after ",
                       headingsAndTasksComment)),
       labelRun(view, ItemType::completion),
       proseRun(kf::tr(" is literal content; use ", headingsAndTasksComment)),
       labelRun(view, ItemType::removal),
       proseRun(kf::tr(" to remove items of other types.", headingsAndTasksComment))}));

  // Without a type to demonstrate, the section ends after its first three blocks. The captions on
  // target types and doubled prefixes are left out as well, since they build on the removal
  // example.
  const std::optional<ItemType> target = view.removalExampleType();
  if (!target) return blocks;
  blocks.push_back(paragraphBlock(
      {proseRun(kf::tr("Remove an item of a specific type with ", headingsAndTasksComment)),
       labelRun(view, ItemType::removal),
       proseRun(kf::tr(" plus the type's prefix:", headingsAndTasksComment))},
      4));
  // The target's prefix is used twice below: to start the item, and inside the removal line's text
  // to pick the type. With ! for the target and ~ for removal the lines are "! Server is down" and
  // "~ ! server".
  const std::string targetPrefix = kf::toUtf8(view.prefixMapping.prefixForType(*target));
  // The item is gone after removal, so the rendered side is a single note that names its type, not
  // the item's text.
  blocks.push_back(exampleBlock({
      .lines = {targetPrefix + " Server is down",
                typedLine(view, ItemType::removal, targetPrefix + " server")},
      .rendered = {{.kind = RenderedRow::Kind::note,
                    .text = kf::trf("(%@ removed)",
                                    "Cheat sheet: what a removed item leaves; the name of its type",
                                    settings::displayName(*target))}},
  }));
  blocks.push_back(captionBlock(removalTargetsCaption(view)));

  // Raw prefixes for the code samples, which are doubled by joining a prefix to itself: - gives
  // "-- Groceries". The label runs in the caption get the same effect by placing the task label
  // twice with no space between.
  const kf::Text taskPrefix = view.prefixMapping.prefixForType(ItemType::task);
  const kf::Text completionPrefix = view.prefixMapping.prefixForType(ItemType::completion);
  blocks.push_back(captionBlock(
      {proseRun(
           kf::tr("Double the inner prefix to target a whole named block instead of one item. ",
                  headingsAndTasksComment)),
       labelRun(view, ItemType::removal), proseRun(u" "), labelRun(view, ItemType::task),
       labelRun(view, ItemType::task),
       proseRun(kf::tr(" Groceries removes the entire ", headingsAndTasksComment)),
       codeRun(taskPrefix + taskPrefix + u" Groceries"),
       proseRun(kf::tr(" task block. The same single-vs-doubled rule applies to completion: ",
                       headingsAndTasksComment)),
       codeRun(completionPrefix + u" milk"),
       proseRun(kf::tr(" completes one task, ", headingsAndTasksComment)),
       codeRun(completionPrefix + completionPrefix + u" Groceries"),
       proseRun(kf::tr(" completes the whole block.", headingsAndTasksComment))},
      4));
  return blocks;
}

}  // namespace kestrow::cheatsheet
