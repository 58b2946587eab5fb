/*
 * Checks how an exported task and its metadata become a RemindersTaskRequest: alarms, priority,
 * dates, link, location, section and notes. The fixture supplies a fixed clock and calendar, and
 * single() turns one task's metadata lines into its request. The last test calls
 * makeRemindersTaskRequest itself, because it needs nested tasks and a grouped context.
 */
#include <gtest/gtest.h>

#include "app/export/tasks/RemindersTaskRequest.h"
#include "tests/app/export/tasks/TaskTestSupport.h"

namespace kestrow::exporting {
namespace {

using testing::meta;
using testing::task;
using Alarm = RemindersTaskRequest::Alarm;
using Absolute = RemindersTaskRequest::AbsoluteDate;
using Relative = RemindersTaskRequest::RelativeOffset;

class RemindersTaskRequestTest : public ::testing::Test, protected testing::TaskDates {
 protected:
  // The note's metadata is handed over apart from the task's own, as in an export. ASSERT_EQ can't
  // be used in a function that returns a value, so at(0) is what stops an empty result, by
  // throwing.
  RemindersTaskRequest single(std::vector<kf::Text> taskMetadata, bool autoAlarmOnDue = false,
                              std::vector<kf::Text> noteMetadata = {}) {
    const auto requests = makeRemindersTaskRequest({task(u"Task", std::move(taskMetadata))},
                                                   meta(std::move(noteMetadata)),
                                                   testing::plainContext(), autoAlarmOnDue, dates);
    EXPECT_EQ(requests.size(), 1U);
    return requests.at(0);
  }
  static kf::Date iso(const char* text) { return *kf::parseIso8601(text); }
};

// Order of choice: a readable remind wins, then the due date if automatic alarms are on, then no
// alarm. An offset stays relative when there is a due date to count from; -15m becomes -900
// seconds.
TEST_F(RemindersTaskRequestTest, oneAlarmFromRemindOrTheDueDate) {
  struct Case {
    const char* name;
    std::vector<kf::Text> metadata;
    bool autoAlarmOnDue;
    std::vector<Alarm> alarms;
  };
  const kf::Date due = *markup::MetadataDueDate::parse(u"2026-06-01T09:00:00Z", dates);
  // In the second case there is no due date, so the offset is taken from the clock: 10:17 in
  // Berlin less 900 seconds is an absolute alarm at 10:02.
  const Case cases[] = {
      {"offset with a due date",
       {u"remind=-15m", u"due=2026-06-01T09:00:00Z"},
       true,
       {Relative{-900}}},
      {"offset without one counts from now",
       {u"remind=-15m"},
       false,
       {Absolute{clock.now().addingSeconds(-900)}}},
      {"absolute remind wins",
       {u"remind=2026-05-20T08:00:00Z", u"due=2026-06-01T09:00:00Z"},
       true,
       {Absolute{iso("2026-05-20T08:00:00Z")}}},
      {"automatic at the due date", {u"due=2026-06-01T09:00:00Z"}, true, {Absolute{due}}},
      {"unreadable remind falls back",
       {u"remind=whenever", u"due=2026-06-01T09:00:00Z"},
       true,
       {Absolute{due}}},
      {"automatic alarm off", {u"due=2026-06-01T09:00:00Z"}, false, {}},
      {"nothing", {}, true, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(single(test.metadata, test.autoAlarmOnDue).alarms, test.alarms);
  }
}

TEST_F(RemindersTaskRequestTest, fieldsComeFromTheReservedKeys) {
  // Names and numbers share one scale: high gives 1, p2 gives 5, 3 gives 9, and p4 leaves the
  // priority unset. Case and spaces around the value don't matter.
  const std::pair<const char16_t*, std::optional<int64_t>> priorities[] = {
      {u"priority=High", 1}, {u"priority= p2 ", 5}, {u"priority=3", 9}, {u"priority=p4", {}}};
  for (const auto& [line, priority] : priorities) {
    SCOPED_TRACE(kf::toUtf8(line));
    EXPECT_EQ(single({line}).priority, priority);
  }
  const auto request =
      single({u"due=2026-06-01T09:00:00Z", u"start=2026-05-20T08:00:00Z", u"deadline=2026-07-01",
              u"url=https://example.com/a?b=1", u"location=Office", u"repeat=weekly"});
  EXPECT_EQ(request.dueDate, iso("2026-06-01T09:00:00Z"));
  EXPECT_EQ(request.startDate, iso("2026-05-20T08:00:00Z"));
  // The value holds a second equals sign, so the line must be split at the first one for the
  // address to stay whole.
  EXPECT_EQ(request.url, "https://example.com/a?b=1");
  EXPECT_EQ(request.location, u"Office");
  EXPECT_TRUE(request.recurrence.has_value());
  // A deadline alone doesn't become the due date here, unlike in the Things export.
  EXPECT_EQ(single({u"deadline=2026-07-01"}).dueDate, std::nullopt);

  // A value that can't be used leaves its field unset, and the task is still exported with its
  // title.
  const auto invalid = single({u"url=not a url", u"location="});
  EXPECT_EQ(invalid.title, u"Task");
  EXPECT_EQ(invalid.url, std::nullopt);
  EXPECT_EQ(invalid.location, std::nullopt);
}

// The parent has p1, the export p3, and the child names no priority. The child must therefore get
// 9 from the export's p3, while the parent's own p1 gives 1.
TEST_F(RemindersTaskRequestTest, everyLevelHasItsOwnSectionAndNotes) {
  const TaskExportItem child = task(u"child", {u"due=2026-06-02"}, u"Errands");
  const TaskExportItem parent = task(u"parent", {u"priority=p1"}, u"Errands", {child});
  const auto metadata = meta({u"priority=p3"});
  const TaskExportContext grouped{
      .noteTitle = u"Plan", .groupBySection = true, .includeBacklink = true};
  const auto requests = makeRemindersTaskRequest({parent}, metadata, grouped, false, dates);
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].priority, 1);
  EXPECT_EQ(requests[0].sectionHeading, u"Errands");
  ASSERT_EQ(requests[0].subTasks.size(), 1U);
  const RemindersTaskRequest& sub = requests[0].subTasks[0];
  EXPECT_EQ(sub.priority, 9) << "the export's priority, not the parent's";
  EXPECT_EQ(sub.sectionHeading, u"Errands");
  // Sub-tasks get notes of their own with the backlink. The section isn't repeated there, because
  // grouping already puts it into sectionHeading.
  EXPECT_EQ(sub.notes, u"From: Plan");
  EXPECT_TRUE(sub.dueDate.has_value());

  // The same tasks without grouping: the heading is dropped at both levels, though the items still
  // carry it.
  const auto flat =
      makeRemindersTaskRequest({parent}, metadata, testing::plainContext(), false, dates);
  EXPECT_EQ(flat[0].sectionHeading, std::nullopt);
  EXPECT_EQ(flat[0].subTasks[0].sectionHeading, std::nullopt);
  EXPECT_TRUE(makeRemindersTaskRequest({}, metadata, grouped, true, dates).empty());
}

}  // namespace
}  // namespace kestrow::exporting
