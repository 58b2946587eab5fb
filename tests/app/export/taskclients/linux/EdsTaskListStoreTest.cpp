/*
 * Checks the iCalendar text that vtodoText builds from a TaskListTodo, without a data server. One
 * test fills the fields and expects a finished line for each; the other gives a title alone and
 * expects the optional properties to be missing. The function is static and takes the to-do as its
 * argument, so no store is created.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/export/taskclients/linux/EdsTaskListStore.h"

namespace kestrow::platform {
namespace {

using exporting::TaskListTodo;

// The line must be followed by CRLF, the iCalendar line end, so a value with extra text after it
// doesn't match. The start of the line isn't checked.
bool has(const std::string& text, const std::string& line) {
  return text.find(line + "\r\n") != std::string::npos;
}

// The summary holds the characters iCalendar text must escape. Its newline has to come out as a
// backslash and an n; a raw line break would let the rest of the title stand as a second SUMMARY
// property.
TEST(EdsTaskListStore, writesEveryFieldOfTheTodo) {
  TaskListTodo todo{
      .summary = u"Call; Anna, today\nSUMMARY:injected",
      .completed = true,
      .priority = 5,
      .description = kf::Text(u"notes"),
      .due = exporting::FloatingMinute{2026, 5, 14, 9, 30},
      .start = exporting::FloatingMinute{2026, 5, 13, 0, 0},
      .url = "https://example.com/a",
      .location = kf::Text(u"Office"),
      .alarms = {TaskListTodo::RelativeAlarm{.seconds = -900},
                 TaskListTodo::AbsoluteAlarm{.date = kf::Date::fromUnix(1778745600)}},
      .recurrence = TaskListTodo::Recurrence{.frequency = TaskListTodo::Frequency::weekly,
                                             .interval = 2,
                                             .until = kf::Date::fromUnix(1798675200)},
      .parentId = "parent-uid"};
  const std::string text = EdsTaskListStore::vtodoText(todo);
  EXPECT_TRUE(has(text, "SUMMARY:Call\\; Anna\\, today\\nSUMMARY:injected")) << text;
  EXPECT_TRUE(has(text, "STATUS:COMPLETED")) << text;
  EXPECT_TRUE(has(text, "PRIORITY:5")) << text;
  EXPECT_TRUE(has(text, "DESCRIPTION:notes")) << text;
  EXPECT_TRUE(has(text, "DUE:20260514T093000")) << text;
  EXPECT_TRUE(has(text, "DTSTART:20260513T000000")) << text;
  EXPECT_TRUE(has(text, "URL:https://example.com/a")) << text;
  EXPECT_TRUE(has(text, "LOCATION:Office")) << text;
  // The -900 seconds are 15 minutes before, hence -PT15M. The absolute alarm 1778745600 is 08:00
  // UTC on 14 May 2026 and carries a Z, unlike DUE and DTSTART, which are floating times.
  EXPECT_TRUE(has(text, "TRIGGER:-PT15M")) << text;
  EXPECT_TRUE(has(text, "TRIGGER;VALUE=DATE-TIME:20260514T080000Z")) << text;
  EXPECT_TRUE(has(text, "RRULE:FREQ=WEEKLY;UNTIL=20261231T000000Z;INTERVAL=2")) << text;
  EXPECT_TRUE(has(text, "RELATED-TO;RELTYPE=PARENT:parent-uid")) << text;
}

TEST(EdsTaskListStore, anOpenTodoWithATitleOnly) {
  const std::string text = EdsTaskListStore::vtodoText(TaskListTodo{.summary = u"Milk"});
  EXPECT_TRUE(has(text, "SUMMARY:Milk")) << text;
  EXPECT_TRUE(has(text, "STATUS:NEEDS-ACTION")) << text;
  // The names are searched for in the whole text, so they may not turn up inside another line
  // either.
  for (const char* absent : {"DUE", "DTSTART", "PRIORITY", "RRULE", "VALARM", "RELATED-TO"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

}  // namespace
}  // namespace kestrow::platform
