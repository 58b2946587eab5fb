/*
 * Checks the helpers shared by the task exports: the notes text, the joining of two tag lists, and
 * the metadata that applies to one task. The notes are put together from the task's heading, the
 * export context and the metadata passed in; tags and metadata are settled separately from that.
 */
#include <gtest/gtest.h>

#include "tests/app/export/tasks/TaskTestSupport.h"

namespace kestrow::exporting {
namespace {

using testing::meta;
using testing::task;

// Notes have up to two blocks with an empty line between them: the backlink lines, then the
// source. If both are empty the result is nullopt, not an empty text.
TEST(TaskExportContext, notesCarryTheBacklinkAndTheSource) {
  struct Case {
    const char* name;
    kf::Text title;
    std::optional<kf::Text> heading;
    std::optional<kf::Text> linkName;
    bool includeBacklink;
    bool groupBySection;
    std::vector<kf::Text> metadata;
    std::optional<kf::Text> notes;
  };
  // Each backlink line depends on its own value: the title gives From, the heading Section, the
  // link name the address. Grouping by section or an empty heading removes the Section line. In
  // the address é becomes its UTF-8 bytes C3 A9, and a lone surrogate, which has no UTF-8 form,
  // drops the address line alone.
  const Case cases[] = {
      {"everything",
       u"Weekly plan",
       u"Errands",
       u"Weekly plan",
       true,
       false,
       {u"source=email"},
       u"From: Weekly plan\nSection: Errands\nkestrow://open?name=Weekly%20plan\n\nSource: email"},
      {"backlink off, no source",
       u"Weekly plan",
       u"Errands",
       u"Weekly plan",
       false,
       false,
       {},
       std::nullopt},
      {"backlink on, nothing to say",
       u"",
       std::nullopt,
       std::nullopt,
       true,
       false,
       {},
       std::nullopt},
      {"source alone",
       u"Weekly plan",
       u"Errands",
       u"x",
       false,
       false,
       {u"source=email"},
       u"Source: email"},
      {"grouped by section", u"Plan", u"Errands", std::nullopt, true, true, {}, u"From: Plan"},
      {"empty heading", u"Plan", u"", std::nullopt, true, false, {}, u"From: Plan"},
      {"reserved characters and letters beyond ASCII",
       u"",
       std::nullopt,
       u"R&D plan/é=1",
       true,
       false,
       {},
       u"kestrow://open?name=R%26D%20plan%2F%C3%A9%3D1"},
      {"a name with no UTF-8 form",
       u"Plan",
       std::nullopt,
       kf::Text(1, char16_t(0xD800)),
       true,
       false,
       {},
       u"From: Plan"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const TaskExportContext context{.noteTitle = test.title,
                                    .noteLinkName = test.linkName,
                                    .groupBySection = test.groupBySection,
                                    .includeBacklink = test.includeBacklink};
    const TaskExportItem item = task(u"Buy milk", {}, test.heading);
    EXPECT_EQ(makeTaskNotes(item, context, meta(test.metadata)), test.notes);
  }
}

TEST(TaskExportContext, combinedTagsKeepTheFirstSpellingTrimmed) {
  // Tags are compared without regard to case after trimming, and the first list goes first. So
  // work and Home are dropped as repeats of Work and home, the empty tag disappears, and the inner
  // space and the # stay.
  EXPECT_EQ(combineTaskTags({u"Work", u" home "}, {u"work", u"Home", u"", u"#x", u"\tin side "}),
            (std::vector<kf::Text>{u"Work", u"home", u"#x", u"in side"}));
  EXPECT_EQ(combineTaskTags({}, {}), std::vector<kf::Text>{});
}

// The task's own value replaces the export's key by key: the parent's due date wins, while source
// still comes from the export.
TEST(TaskExportContext, aTaskSeesItsOwnValuesOverTheExportsButNotItsParents) {
  const TaskExportItem child = task(u"child", {u"due=2026-06-01"});
  const TaskExportItem parent = task(u"parent", {u"priority=p1", u"due=2026-05-20"}, {}, {child});
  const auto exported = meta({u"due=2026-05-01", u"source=email"});
  const auto ofParent = effectiveTaskMetadata(exported, parent);
  EXPECT_EQ(ofParent.value(u"due"), u"2026-05-20");
  EXPECT_EQ(ofParent.value(u"source"), u"email");
  const auto ofChild = effectiveTaskMetadata(exported, parent.subTasks[0]);
  EXPECT_EQ(ofChild.value(u"due"), u"2026-06-01");
  // The priority p1 stands on the parent alone, so the child sees none.
  EXPECT_EQ(ofChild.value(u"priority"), std::nullopt);
}

}  // namespace
}  // namespace kestrow::exporting
