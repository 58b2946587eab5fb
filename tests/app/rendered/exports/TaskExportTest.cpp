/*
 * Checks how the tasks of a note become export items. There are two routes, exportVisibleNodes
 * from the document and sectionTaskItems from the rendered sections, and they must give the same
 * tasks. A named block of tasks becomes one parent item with its tasks as sub-tasks, and a loose
 * task stands alone. Results are reduced to Shape values, which compare and print easily, and
 * metadata is checked separately where it matters.
 */
#include <ostream>

#include <gtest/gtest.h>

#include "app/rendered/exports/ExportSections.h"
#include "app/rendered/exports/TaskExport.h"
#include "core/document/DocumentNode.h"
#include "core/markup/PrefixMapping.h"
#include "tests/app/rendered/exports/ExportTestSupport.h"

namespace kestrow::rendered {
namespace {

// title, completed, heading, block, sub-task count
struct Shape {
  kf::Text title;
  bool completed = false;
  std::optional<kf::Text> heading;
  std::optional<kf::Text> block;
  // Only the number of sub-tasks is kept, so two equal shapes can still have different sub-tasks.
  // Tests that care compare those lists as well.
  size_t subTasks = 0;
  bool operator==(const Shape&) const = default;
  // Lets the test framework print a shape as text. A finished block named Done under Home with two
  // tasks prints as "Done done in Home/Done +2", and a missing heading or block prints as "-".
  friend std::ostream& operator<<(std::ostream& out, const Shape& shape) {
    return out << kf::toUtf8(shape.title) << (shape.completed ? " done" : " open") << " in "
               << kf::toUtf8(shape.heading.value_or(u"-")) << "/"
               << kf::toUtf8(shape.block.value_or(u"-")) << " +" << shape.subTasks;
  }
};

// Covers the given list only and does not descend into sub-tasks.
std::vector<Shape> shapesOf(const std::vector<TaskExportItem>& items) {
  std::vector<Shape> shapes;
  for (const TaskExportItem& item : items) {
    shapes.push_back(
        {item.title, item.isCompleted, item.sectionHeading, item.blockName, item.subTasks.size()});
  }
  return shapes;
}

TEST(TaskExport, looseTasksAndBlocksWithTheCompletedFlag) {
  // The lines "- a", "- b" and "- shut" complete the tasks with the same text, wherever those
  // stand. That finishes both tasks of Done but only one of the two in Mixed. "_ + Gone" takes the
  // last task away, so it appears in neither result.
  const kf::Text text =
      u"# Home\n+ Loose\n++ Done\na\nb\n++\n++ Mixed\nopen\nshut\n++\n- a\n- b\n- shut\n+ Gone\n"
      u"_ + Gone";
  const test::LoadedNote note = test::loadNote(text);
  const auto with = exportVisibleNodes(*note.result.document, true);
  // A block counts as completed only when all its tasks are: Done has 2 of 2 and is, Mixed has 1
  // of 2 and is not.
  EXPECT_EQ(shapesOf(with), (std::vector<Shape>{{u"Loose", false, u"Home", {}, 0},
                                                {u"Done", true, u"Home", u"Done", 2},
                                                {u"Mixed", false, u"Home", u"Mixed", 2}}));
  // Stops the test before with[2] is read if the list is shorter than expected.
  ASSERT_EQ(with.size(), 3u);
  EXPECT_EQ(shapesOf(with[2].subTasks),
            (std::vector<Shape>{{u"open", false, u"Home", u"Mixed", 0},
                                {u"shut", true, u"Home", u"Mixed", 0}}));
  // Without completed tasks the finished block disappears and the mixed one keeps its open task.
  const auto without = exportVisibleNodes(*note.result.document, false);
  EXPECT_EQ(shapesOf(without), (std::vector<Shape>{{u"Loose", false, u"Home", {}, 0},
                                                   {u"Mixed", false, u"Home", u"Mixed", 1}}));
}

TEST(TaskExport, theParentTakesTheFirstTasksSectionEvenWhenItWasSkipped) {
  // "- first" completes the first task, so it is skipped when completed tasks are left out. The
  // parent must still get its heading and metadata from that task's section.
  const test::LoadedNote note =
      test::loadNote(u"# Trip {$ owner=ann}\n++ Pack\nfirst\nsecond {$ owner=bob}\n++\n- first");
  const auto items = exportVisibleNodes(*note.result.document, false);
  ASSERT_EQ(items.size(), 1u);
  // A section heading keeps its metadata text as written, unlike a task title, which loses it.
  EXPECT_EQ(items[0].sectionHeading, std::optional<kf::Text>(u"Trip {$ owner=ann}"));
  EXPECT_EQ(items[0].scopedMetadata.value(u"owner"), std::optional<kf::Text>(u"ann"));
  ASSERT_EQ(items[0].subTasks.size(), 1u);
  EXPECT_EQ(items[0].subTasks[0].title, u"second");
  // The task's own metadata is merged over the section's.
  EXPECT_EQ(items[0].subTasks[0].scopedMetadata.value(u"owner"), std::optional<kf::Text>(u"bob"));
}

TEST(TaskExport, renderedSectionsGiveTheTasksAsTheDocumentDoes) {
  // First stands before any heading and must come out without one. "- just a note" matches no
  // task, so it completes nothing and adds no item.
  const test::LoadedNote note = test::loadNote(
      u"Top\n+ First\n# Home\n+ Loose {$ due=2024-05-01}\n++ Done\na\nb\n++\n++ "
      u"Mixed\nopen\nshut\n++\n"
      u"- a\n- b\n"
      u"- shut\n+ Gone\n_ + Gone\n# Away\n+ Later\n- just a note");
  const auto& sections = note.instance->sections.get();
  for (const bool includeCompleted : {true, false}) {
    SCOPED_TRACE(includeCompleted ? "with completed" : "without completed");
    const auto fromSections = sectionTaskItems(sections, includeCompleted);
    const auto fromDocument = exportVisibleNodes(*note.result.document, includeCompleted);
    // Shapes hold only a count of sub-tasks, so the loop below compares the sub-tasks of each pair
    // of items.
    EXPECT_EQ(shapesOf(fromSections), shapesOf(fromDocument));
    // The loop reads both lists with one index, so their sizes must match before it starts.
    ASSERT_EQ(fromSections.size(), fromDocument.size());
    for (size_t index = 0; index < fromSections.size(); ++index) {
      EXPECT_EQ(shapesOf(fromSections[index].subTasks), shapesOf(fromDocument[index].subTasks));
    }
  }
  // Agreement alone would also hold if both routes were wrong in the same way, so the result of
  // one is compared with a written list too.
  EXPECT_EQ(shapesOf(sectionTaskItems(sections, false)),
            (std::vector<Shape>{{u"First", false, {}, {}, 0},
                                {u"Loose", false, u"Home", {}, 0},
                                {u"Mixed", false, u"Home", u"Mixed", 1},
                                {u"Later", false, u"Away", {}, 0}}));
  EXPECT_TRUE(sectionTaskItems({}, true).empty());
}

TEST(TaskExport, titlesLoseTheirMetadataAndTheSpaceBeforeIt) {
  struct Case {
    const char16_t* line;
    const char16_t* title;
  };
  // Metadata is cut together with the space before it, so "Call {$ a=1} Ann {$ b=2}" leaves "Call
  // Ann" with one space. At the start of the line the space after it goes as well. Without
  // metadata nothing is trimmed: of the three spaces after the plus sign, one belongs to the
  // marker and two stay in the title.
  const Case cases[] = {
      {u"+ Call Ann {$ due=2024-05-01}", u"Call Ann"},
      {u"+ {$ due=2024-05-01} Call Ann", u"Call Ann"},
      {u"+ Call {$ a=1} Ann {$ b=2}", u"Call Ann"},
      {u"+   spaced out", u"  spaced out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line));
    const test::LoadedNote note = test::loadNote(c.line);
    const auto items = exportVisibleNodes(*note.result.document, true);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, c.title);
  }
  // What is cut from the title is not lost; the value can still be read from the item's metadata.
  const test::LoadedNote due = test::loadNote(u"+ Call Ann {$ due=2024-05-01}");
  EXPECT_EQ(exportVisibleNodes(*due.result.document, true)[0].scopedMetadata.value(u"due"),
            std::optional<kf::Text>(u"2024-05-01"));
}

TEST(TaskExport, strippedFootnotesLeaveTheTitlesAndNoDefinitionBecomesATask) {
  using Policy = interchange::FootnoteLoweringPolicy;
  struct Case {
    const char* name;
    const char16_t* note;
    Policy policy;
    std::vector<Shape> tasks;  // in order, a block's sub-tasks right after it
    // Whether the sections rendered for the export give the same titles: they keep metadata.
    bool sameFromSections = true;
  };
  // In every row the footnote definitions must add no task, including the block form with an empty
  // line inside it. Where there are two sentinels and only one definition, stripping still removes
  // both. The superscript row turns the sentinel into a raised 1, and its notes section does not
  // appear among the tasks.
  const Case cases[] = {
      {"one sentinel",
       u"+ Call Bob^\n^ about the invoice",
       Policy::strip(),
       {{u"Call Bob", false, {}, {}, 0}}},
      {"passed through",
       u"+ Call Bob^\n^ about the invoice",
       Policy::passthrough(),
       {{u"Call Bob^", false, {}, {}, 0}}},
      {"two sentinels",
       u"+ Call Bob^ and Ann^ today\n^ about the invoice\n^ about the rent",
       Policy::strip(),
       {{u"Call Bob and Ann today", false, {}, {}, 0}}},
      {"a sentinel with no definition",
       u"+ Call Bob^\n+ Pay Ann^\n^ only one",
       Policy::strip(),
       {{u"Call Bob", false, {}, {}, 0}, {u"Pay Ann", false, {}, {}, 0}}},
      {"a multi-paragraph footnote",
       u"+ Call Bob^\n^^\nabout the invoice\n\nand the rent\n^^\n+ Pay Ann",
       Policy::strip(),
       {{u"Call Bob", false, {}, {}, 0}, {u"Pay Ann", false, {}, {}, 0}}},
      {"inside a named block",
       u"# Week\n++ Errands\nCall Bob^\nPay Ann^\n++\n^ about the invoice\n^ about the rent",
       Policy::strip(),
       {{u"Errands", false, u"Week", u"Errands", 2},
        {u"Call Bob", false, u"Week", u"Errands", 0},
        {u"Pay Ann", false, u"Week", u"Errands", 0}}},
      // The sentinel's offset moves with the metadata cut before it, and still finds its pair.
      {"after metadata",
       u"+ {$ due=2024-05-01} Call Bob^\n^ about the invoice",
       Policy::superscriptWithNotesSection(u"Notes"),
       {{u"Call Bob\u00B9", false, {}, {}, 0}},
       false},
      {"after metadata, stripped",
       u"+ Call {$ due=2024-05-01} Bob^ {$ owner=ann}\n^ about the invoice",
       Policy::strip(),
       {{u"Call Bob", false, {}, {}, 0}},
       false},
  };
  // Puts each parent and its sub-tasks into one list, so that a row can state a nested result in a
  // single vector. It goes one level down, so Errands is followed by Call Bob and Pay Ann.
  const auto flattened = [](const std::vector<TaskExportItem>& items) {
    std::vector<Shape> shapes;
    for (const TaskExportItem& item : items) {
      shapes.push_back(shapesOf({item}).front());
      for (const Shape& sub : shapesOf(item.subTasks)) shapes.push_back(sub);
    }
    return shapes;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::LoadedNote note = test::loadNote(c.note);
    // Makes sure that the row has a footnote to act on. The row with a missing definition still
    // has one pair.
    ASSERT_FALSE(note.result.footnotePairs.empty());
    EXPECT_EQ(flattened(exportVisibleNodes(*note.result.document, true, c.policy)), c.tasks);
    // Before the first parse the tasks come from the sections rendered for the export, lowered
    // the same way.
    if (c.sameFromSections) {
      const auto sections =
          exportSections(*note.instance, c.policy, markup::PrefixMapping::defaultMapping());
      // The expected list is the one used for the document above, so both routes must lower
      // footnotes to the same titles.
      EXPECT_EQ(flattened(sectionTaskItems(sections, true)), c.tasks);
    }
  }
}

}  // namespace
}  // namespace kestrow::rendered
