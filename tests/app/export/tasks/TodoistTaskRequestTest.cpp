#include <gtest/gtest.h>

#include "app/export/tasks/TodoistTaskRequest.h"
#include "tests/app/export/tasks/TaskTestSupport.h"

namespace kestrow::exporting {
namespace {

using testing::meta;
using testing::task;

class TodoistTaskRequestTest : public ::testing::Test, protected testing::TaskDates {
 protected:
  // Turns one task named "Task" into its request. The size check does not stop the test, so at(0)
  // follows it: with an empty result it throws instead of reading past the end.
  TodoistTaskRequest single(std::vector<kf::Text> taskMetadata,
                            std::vector<kf::Text> noteMetadata = {},
                            std::vector<kf::Text> destinationTags = {}) {
    const auto requests =
        makeTodoistTaskRequest({task(u"Task", std::move(taskMetadata))}, meta(noteMetadata),
                               destinationTags, testing::plainContext(), dates);
    EXPECT_EQ(requests.size(), 1U);
    return requests.at(0);
  }
};

TEST_F(TodoistTaskRequestTest, durationsGoAsWholeDaysOrRoundedMinutes) {
  // Multiples of 86400 seconds go as days, other lengths as minutes: 48 h is 2 days, but 36 h is
  // 129600 / 60 = 2160 minutes. Minutes are rounded, 90 s being 1.5 and giving 2, with a floor of
  // one, so 10 s still gives 1. Zero, negative and missing lengths give no duration, and neither
  // does 1e300, which no integer amount could hold.
  const std::pair<std::optional<double>, std::optional<TodoistDuration>> cases[] = {
      {45, TodoistDuration{1, u"minute"}},
      {90, TodoistDuration{2, u"minute"}},
      {25 * 3600, TodoistDuration{1500, u"minute"}},
      {48 * 3600, TodoistDuration{2, u"day"}},
      {36 * 3600, TodoistDuration{2160, u"minute"}},
      {10, TodoistDuration{1, u"minute"}},
      {0, std::nullopt},
      {-60, std::nullopt},
      {std::nullopt, std::nullopt},
      {1e300, std::nullopt},
  };
  for (const auto& [seconds, expected] : cases) {
    SCOPED_TRACE(seconds.value_or(-1));
    EXPECT_EQ(todoistDuration(markup::MetadataDuration{.seconds = seconds, .rawValue = u"x"}),
              expected);
  }
  EXPECT_EQ(todoistDuration(std::nullopt), std::nullopt);
  // Takes the same rule through metadata parsing, where amount and unit end up in two separate
  // request fields.
  const auto request = single({u"duration=2d"});
  EXPECT_EQ(request.durationAmount, 2);
  EXPECT_EQ(request.durationUnit, u"day");
}

TEST_F(TodoistTaskRequestTest, prioritiesMapToTodoistNumbers) {
  const std::pair<const char16_t*, std::optional<int64_t>> cases[] = {
      {u"priority=High", 4},
      {u"priority= p2 ", 3},
      {u"priority=3", 2},
      {u"priority=p4", std::nullopt},
      {u"priority=urgent", std::nullopt},
      {u"priority=", std::nullopt},
  };
  for (const auto& [line, priority] : cases) {
    SCOPED_TRACE(kf::toUtf8(line));
    EXPECT_EQ(single({line}).priority, priority);
  }
}

TEST_F(TodoistTaskRequestTest, dueValuesGoAsDayDateTimeOrText) {
  // A due value fills one of the three fields, and the other two must stay empty.
  struct Case {
    const char16_t* value;
    std::optional<kf::Text> dueString, dueDate, dueDatetime;
  };
  // The fixture's today is 2026-05-13, as "tomorrow" gives the 14th. Its zone is two hours ahead
  // of UTC, so 3pm becomes 13:00Z. A written offset is converted the same way: 09:00+02:00 is
  // 07:00Z.
  const Case cases[] = {
      {u"2024-05-01", {}, u"2024-05-01", {}},
      {u"2024-05-01T09:00:00+02:00", {}, {}, u"2024-05-01T07:00:00Z"},
      {u"whenever", u"whenever", {}, {}},
      {u"Tomorrow", {}, u"2026-05-14", {}},
      {u"tomorrow", {}, u"2026-05-14", {}},
      {u"tomorrow at 3pm", {}, {}, u"2026-05-14T13:00:00Z"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.value));
    const auto request = single({u"due=" + kf::Text(test.value)});
    EXPECT_EQ(request.dueString, test.dueString);
    EXPECT_EQ(request.dueDate, test.dueDate);
    EXPECT_EQ(request.dueDatetime, test.dueDatetime);
  }
  EXPECT_EQ(todoistDueFields(std::nullopt, dates), TodoistDueFields{});
  EXPECT_EQ(todoistDueFields(markup::MetadataDueDate{.rawValue = u""}, dates), TodoistDueFields{});
  // Free text goes as written, surrounding spaces included.
  EXPECT_EQ(todoistDueFields(markup::MetadataDueDate{.rawValue = u" soon "}, dates).dueString,
            u" soon ");
}

TEST_F(TodoistTaskRequestTest, anUnreadableDeadlineIsDropped) {
  EXPECT_EQ(single({u"deadline=2024-06-30"}).deadlineDate, u"2024-06-30");
  EXPECT_EQ(single({u"deadline=someday maybe"}).deadlineDate, std::nullopt);
}

TEST_F(TodoistTaskRequestTest, aTasksOwnTagsReplaceTheNotesAndTheDestinationsFollow) {
  // The task's own c displaces the note's a and b. The destination's tags are then appended, but C
  // is dropped because it differs from c only in case, which leaves c and d.
  EXPECT_EQ(single({u"tags=c"}, {u"tags=a, b"}, {u"C", u"d"}).labels,
            (std::vector<kf::Text>{u"c", u"d"}));
  EXPECT_EQ(single({}, {u"tags=a, b"}, {u"d"}).labels, (std::vector<kf::Text>{u"a", u"b", u"d"}));
}

TEST_F(TodoistTaskRequestTest, onlyTopLevelTasksCarryDescriptionAndSection) {
  // Built from the innermost task outwards, since a task is given its children when it is made.
  const TaskExportItem deepest = task(u"deepest");
  const TaskExportItem child = task(u"child", {}, u"Errands", {deepest});
  const TaskExportItem parent = task(u"parent", {u"priority=p1"}, u"Errands", {child});
  const auto metadata = meta({u"source=email"});
  const TaskExportContext grouped{
      .noteTitle = u"Weekly plan", .groupBySection = true, .includeBacklink = true};
  const auto requests = makeTodoistTaskRequest({parent}, metadata, {}, grouped, dates);
  // Stops the test here if the count is wrong, because indexing an empty vector below would be
  // undefined.
  ASSERT_EQ(requests.size(), 1U);
  const TodoistTaskRequest& top = requests[0];
  EXPECT_EQ(top.sectionHeading, u"Errands");
  EXPECT_EQ(top.description, u"From: Weekly plan\n\nSource: email");
  EXPECT_EQ(top.priority, 4);
  ASSERT_EQ(top.subTasks.size(), 1U);
  const TodoistTaskRequest& sub = top.subTasks[0];
  EXPECT_EQ(sub.content, u"child");
  // The child has the heading Errands too, yet neither heading nor description is repeated below
  // the top level. The parent's priority is not inherited either.
  EXPECT_EQ(sub.description, std::nullopt);
  EXPECT_EQ(sub.sectionHeading, std::nullopt);
  EXPECT_EQ(sub.priority, std::nullopt);
  ASSERT_EQ(sub.subTasks.size(), 1U);
  EXPECT_EQ(sub.subTasks[0].content, u"deepest");

  const TaskExportContext ungrouped{
      .noteTitle = u"Weekly plan", .groupBySection = false, .includeBacklink = true};
  const auto flat = makeTodoistTaskRequest({parent}, metadata, {}, ungrouped, dates);
  // Without grouping, the heading moves into the description as a "Section:" line under the
  // backlink, so the information is kept.
  EXPECT_EQ(flat[0].sectionHeading, std::nullopt);
  EXPECT_EQ(flat[0].description, u"From: Weekly plan\nSection: Errands\n\nSource: email");
  EXPECT_TRUE(makeTodoistTaskRequest({}, metadata, {}, ungrouped, dates).empty());
}

}  // namespace
}  // namespace kestrow::exporting
