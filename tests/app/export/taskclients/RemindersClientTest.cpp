/*
 * Tests how reminder requests become to-dos in a task list store, first through the client alone
 * and then through a whole export. Each fixture test starts with a fresh store in memory that the
 * client shares, sets the store's fields, runs the client's coroutines to their end and compares
 * what was saved. The export fixture derives from the client fixture, so it works on the same kind
 * of store and client.
 */
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "app/export/taskclients/RemindersClient.h"
#include "app/export/taskclients/RemindersTaskExport.h"
#include "platform/base/Calendar.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/taskclients/FakeTaskListStore.h"
#include "tests/app/export/taskclients/RunTask.h"
#include "tests/app/export/tasks/TaskTestSupport.h"

namespace kestrow::exporting {
namespace {

using testing::task;

// Only for tasks that end within runTask's default budget: the result is taken without a check for
// an empty optional.
template <class T>
T runNow(kf::Task<T> task) {
  return std::move(*test::runTask(std::move(task)));
}

class RemindersClientTest : public ::testing::Test {
 protected:
  // Takes the client as a parameter so that a test can bring in a second one on the same store.
  kf::Expected<RemindersTaskHandle, kf::Text> create(
      RemindersClient& using_, kf::Text title, std::optional<kf::Text> list,
      std::optional<RemindersTaskHandle> parent = std::nullopt) {
    return runNow(using_.createReminder(RemindersTaskRequest{.title = std::move(title)},
                                     std::move(list), parent));
  }

  kf::ScopedCurrentLocale locale{"en_US"};
  std::shared_ptr<test::FakeTaskListStore> store = std::make_shared<test::FakeTaskListStore>();
  // Has to stay below store, because members are initialised in order of declaration and this one
  // copies that pointer.
  RemindersClient client{store};
};

TEST_F(RemindersClientTest, picksTheNamedListByCaseOrElseTheDefault) {
  struct Case {
    std::optional<kf::Text> name;
    std::string list;
  };
  // "WORK" fits both l2 and l3 and must give the first. An unknown, an empty and an absent name
  // all fall back to the default list, which is also l2.
  for (const Case& c : {Case{kf::Text(u"inbox"), "l1"}, Case{kf::Text(u"WORK"), "l2"},
                        Case{kf::Text(u"Nowhere"), "l2"}, Case{kf::Text(), "l2"},
                        Case{std::nullopt, "l2"}}) {
    ASSERT_TRUE(create(client, u"t", c.name));
    EXPECT_EQ(store->saved.back().listId, c.list);
  }
  // Names come in the store's order, and those that differ only in case are both kept.
  EXPECT_EQ(runNow(client.reminderListNames()), (std::vector<kf::Text>{u"Inbox", u"Work", u"work"}));
}

TEST_F(RemindersClientTest, withoutADefaultListNothingIsSaved) {
  store->defaultList.reset();
  // With no list of that name and no default to fall back on, the request must fail before it
  // reaches the store.
  EXPECT_EQ(create(client, u"t", kf::Text(u"Nowhere")).error(),
            description(RemindersError::noDefaultList));
  EXPECT_TRUE(store->saved.empty());
}

TEST_F(RemindersClientTest, aParentOfThisClientGivesItsListAndLink) {
  const auto parent = create(client, u"p", kf::Text(u"Inbox"));
  ASSERT_TRUE(parent);
  // The child asks for Work, but its parent was saved in Inbox, so the parent's list wins.
  ASSERT_TRUE(create(client, u"child", kf::Text(u"Work"), *parent));
  EXPECT_EQ(store->saved.back().listId, "l1");
  EXPECT_EQ(store->saved.back().todo.parentId, std::optional<std::string>("todo1"));
  // A handle means something only to the client that issued it. The second client shares the store
  // but does not know the handle, so it uses the named list and sets no parent.
  RemindersClient other{store};
  ASSERT_TRUE(create(other, u"stranger", kf::Text(u"Work"), *parent));
  EXPECT_EQ(store->saved.back().listId, "l2");
  EXPECT_FALSE(store->saved.back().todo.parentId);
  // Handles from one client must differ, or a later child could be put under the wrong parent.
  EXPECT_NE(create(client, u"again", std::nullopt)->id, parent->id);
}

TEST_F(RemindersClientTest, refusedAccessNamesTheTaskListStore) {
  store->reachable = false;
  EXPECT_EQ(runNow(client.requestAccess()).error(),
            u"Kestrow can't reach your task lists. Reminders are kept in the system's task "
            u"lists (Evolution Data Server); make sure it is running.");
}

TEST(RemindersClientTodo, mapsTheRequestsFields) {
  const kf::Calendar calendar = kf::Calendar::gregorian();
  // Covers edge values in one request: a due time with seconds, empty notes and location, and a
  // recurrence interval of 0.
  RemindersTaskRequest request{
      .title = u"Call",
      .isCompleted = true,
      .priority = 5,
      .dueDate = calendar.date(2026, 5, 14, 9, 30, 45),
      .startDate = calendar.date(2026, 5, 13),
      .notes = kf::Text(),
      .alarms = {RemindersTaskRequest::RelativeOffset{.seconds = -900},
                 RemindersTaskRequest::AbsoluteDate{.date = kf::Date{.secondsSinceReference = 5}}},
      .recurrence = markup::MetadataRecurrence{.frequency = markup::MetadataRecurrence::Frequency::weekly,
                                               .interval = 0},
      .url = "https://example.com/a",
      .location = kf::Text()};
  const TaskListTodo todo = RemindersClient::todoFromRequest(request);
  EXPECT_EQ(todo.summary, u"Call");
  EXPECT_TRUE(todo.completed);
  EXPECT_EQ(todo.priority, std::optional<int64_t>(5));
  // Times are cut to the minute, so 9:30:45 becomes 9:30; a start given without a time falls on
  // 0:00.
  EXPECT_EQ(todo.due, (FloatingMinute{2026, 5, 14, 9, 30}));
  EXPECT_EQ(todo.start, (FloatingMinute{2026, 5, 13, 0, 0}));
  // Empty texts become absent fields, not empty strings.
  EXPECT_FALSE(todo.description);
  EXPECT_FALSE(todo.location);
  ASSERT_EQ(todo.alarms.size(), 2U);
  EXPECT_EQ(std::get<TaskListTodo::RelativeAlarm>(todo.alarms[0]).seconds, -900);
  ASSERT_TRUE(todo.recurrence);
  EXPECT_EQ(todo.recurrence->frequency, TaskListTodo::Frequency::weekly);
  // An interval of 0 is raised to 1.
  EXPECT_EQ(todo.recurrence->interval, 1);
  EXPECT_FALSE(todo.recurrence->until);
}

class RemindersTaskExportTest : public RemindersClientTest {
 protected:
  // Reads the destination from the fixture, so a test changes that field before calling this.
  ExportResult exportTasks(std::vector<TaskExportItem> items, bool grouping = true) {
    TaskExportContext context = testing::plainContext();
    context.groupBySection = grouping;
    return runNow(exportToReminders(std::move(items), destination, markup::MetadataValues::empty(),
                                 context, client));
  }

  // Titles are in the order of saving, which shows that a parent was written before its children.
  [[nodiscard]] std::vector<kf::Text> titles() const {
    std::vector<kf::Text> result;
    for (const auto& saved : store->saved) result.push_back(saved.todo.summary);
    return result;
  }

  ExportDestination destination{.presetId = u"reminders", .displayName = u"Reminders"};
};

TEST_F(RemindersTaskExportTest, refusedAccessWritesNothing) {
  store->reachable = false;
  EXPECT_EQ(exportTasks({task(u"a")}),
            ExportResult(ExportFailure{.message = description(RemindersError::accessDenied)}));
  EXPECT_TRUE(store->saved.empty());
}

TEST_F(RemindersTaskExportTest, tasksOfOneHeadingGoUnderOneSectionParent) {
  // The folder is trimmed and matched without regard to case, so this finds Inbox, l1.
  destination.folder = kf::Text(u" inbox\n");
  // The headings differ only in spaces and case, so they share one section to-do, titled with the
  // first spelling.
  EXPECT_EQ(exportTasks({task(u"top"), task(u"a", {}, kf::Text(u"Errands")),
                         task(u"b", {}, kf::Text(u" errands")), task(u"c", {}, kf::Text(u"ERRANDS"))}),
            ExportResult(ExportSuccess{}));
  EXPECT_EQ(titles(), (std::vector<kf::Text>{u"top", u"Errands", u"a", u"b", u"c"}));
  EXPECT_FALSE(store->saved[0].todo.parentId);
  EXPECT_FALSE(store->saved[1].todo.parentId);
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(store->saved[i].todo.parentId, std::optional<std::string>("todo2"));
    EXPECT_EQ(store->saved[i].listId, "l1");
  }
  // With an empty log, the second run shows that turning grouping off drops the section to-do
  // altogether.
  store->saved.clear();
  (void)exportTasks({task(u"d", {}, kf::Text(u"Errands"))}, false);
  EXPECT_EQ(titles(), (std::vector<kf::Text>{u"d"}));
}

TEST_F(RemindersTaskExportTest, aFailedTaskCountsItsSubTasks) {
  // Refusing "a" also loses a1 and a2, which are not tried without their parent: 1 + 2 = 3 failed,
  // while b and b1 make 2 succeeded.
  store->failTitle = kf::Text(u"a");
  EXPECT_EQ(exportTasks({task(u"a", {}, std::nullopt, {task(u"a1"), task(u"a2")}),
                         task(u"b", {}, std::nullopt, {task(u"b1")})}),
            ExportResult(ExportPartial{.succeeded = 2, .failed = 3, .firstError = u"refused"}));
  EXPECT_EQ(titles(), (std::vector<kf::Text>{u"b", u"b1"}));
  EXPECT_EQ(store->saved[1].todo.parentId, std::optional<std::string>("todo1"));
}

}  // namespace
}  // namespace kestrow::exporting
