#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/taskclients/RemindersClient.h"
#include "app/export/taskclients/TaskClientExporters.h"
#include "app/export/taskclients/TodoistTaskExport.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/taskclients/FakeTodoist.h"
#include "tests/app/export/taskclients/RunTask.h"
#include "tests/app/export/tasks/TaskTestSupport.h"

namespace kestrow::exporting {
namespace {

using testing::task;

class TodoistTaskExportTest : public ::testing::Test {
 protected:
  ExportResult run(std::vector<TaskExportItem> items, bool grouping = true) {
    std::optional<ExportResult> result;
    TaskExportContext context = testing::plainContext();
    context.groupBySection = grouping;
    // Drives the loop here instead of through runTask, whose default budget of 5 seconds is
    // shorter than the 7 seconds that rate-limit waits can add up to.
    kf::spawnMain([&]() -> kf::Task<void> {
      result = co_await exportToTodoist(std::move(items), destination,
                                        markup::MetadataValues::empty(), context, client, tokens);
    });
    (void)kf::turnMainLoopUntil([&] { return result.has_value(); }, 60);
    // An export that does not end becomes a failure with a text of its own, so the test's
    // comparison fails with a readable reason.
    return result.value_or(ExportFailure{.message = kf::Text(u"did not finish")});
  }

  // Gives "-" for a field that is absent or not a string, which keeps it apart from a field sent
  // as an empty string.
  [[nodiscard]] std::string field(size_t task, const char* key) const {
    const kf::Json* value = server.tasks.at(task).body.find(key);
    return value != nullptr && value->ifString() != nullptr ? *value->ifString() : "-";
  }

  kf::ScopedCurrentLocale locale{"en_US"};
  // Loop time comes from this clock, which lets a test measure the waits between retries with
  // elapsed().
  kf::FakeMainLoopClock loopClock;
  test::FakeTodoist server;
  TodoistClient client{server, test::todoistBase};
  std::vector<TokenRefresh> refreshes;
  bool signedIn = true;
  // Each call is logged before the sign-in check, and the token carries the number of calls so
  // far. The header of a request thus tells which call its token came from: token1 first, token2
  // after a refresh.
  TodoistTokenSource tokens = [this](TokenRefresh refresh)
      -> kf::Task<kf::Expected<std::string, OAuthError>> {
    refreshes.push_back(refresh);
    if (!signedIn) co_return kf::unexpected(OAuthError{.kind = OAuthErrorKind::notConnected});
    co_return "token" + std::to_string(refreshes.size());
  };
  ExportDestination destination{.presetId = u"todoist", .displayName = u"Todoist"};
};

TEST_F(TodoistTaskExportTest, noFolderSendsToTheInboxWithoutListings) {
  // A folder of spaces counts as none. Without a project there is nowhere to look for sections, so
  // the heading causes no request.
  destination.folder = kf::Text(u"  ");
  EXPECT_EQ(run({task(u"a", {}, kf::Text(u"Errands"))}), ExportResult(ExportSuccess{}));
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/tasks"}));
  EXPECT_EQ(field(0, "project_id"), "-");
  EXPECT_EQ(field(0, "section_id"), "-");
}

TEST_F(TodoistTaskExportTest, findsTheFirstProjectOfTheNameAndSharesSectionsByName) {
  // "Work" and "WORK" both fit the trimmed folder name, and the first in the listing, p1, must be
  // taken.
  server.projects = {{"p0", "Home"}, {"p1", "Work"}, {"p2", "WORK"}};
  server.sections = {{"s0", "ERRANDS"}};
  destination.folder = kf::Text(u" work\n");
  destination.tags = kf::Text(u"x, y ,");
  EXPECT_EQ(run({task(u"a", {}, kf::Text(u"Errands")), task(u"b", {}, kf::Text(u" errands ")),
                 task(u"c", {}, kf::Text(u"Calls")), task(u"d", {}, kf::Text(u"calls"))}),
            ExportResult(ExportSuccess{}));
  // Four tasks with headings share one listing, so sections found or created are remembered during
  // the export.
  EXPECT_EQ(server.count("/sections?project_id=p1"), 1);
  EXPECT_EQ(server.count("/sections"), 2);  // the listing and one creation
  ASSERT_EQ(server.tasks.size(), 4U);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(field(i, "project_id"), "p1");
  // Both spellings of the heading match the section that already exists, so nothing is created for
  // them.
  EXPECT_EQ(field(0, "section_id"), "s0");
  EXPECT_EQ(field(1, "section_id"), "s0");
  // No section is called Calls, so one is created for c and reused for d. The server held one
  // section before, which makes the new id s2, and the first spelling gives its name.
  EXPECT_EQ(field(2, "section_id"), "s2");
  EXPECT_EQ(field(3, "section_id"), "s2");
  EXPECT_EQ(server.sections.back().second, "Calls");
  // The tags are split at commas and trimmed, and the empty piece after the last comma is dropped.
  EXPECT_EQ(kf::writeJson(*server.tasks.at(0).body.find("labels")), R"(["x","y"])");
}

TEST_F(TodoistTaskExportTest, withoutGroupingOrWithAnUnknownProjectNoSectionIsTouched) {
  server.projects = {{"p1", "Work"}};
  destination.folder = kf::Text(u"Work");
  (void)run({task(u"a", {}, kf::Text(u"Errands"))}, false);
  // With grouping off, the sections are not even listed, although the project is known.
  EXPECT_EQ(server.count("/sections"), 0);
  EXPECT_EQ(field(0, "project_id"), "p1");
  // An unknown project does not stop the export: the task is sent without a project id, and
  // sections are left alone.
  destination.folder = kf::Text(u"Elsewhere");
  server.requests.clear();
  (void)run({task(u"b", {}, kf::Text(u"Errands"))});
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/projects", "/tasks"}));
  // The task of the first run is still stored, so the new one is at index 1.
  EXPECT_EQ(field(1, "project_id"), "-");
}

TEST_F(TodoistTaskExportTest, withoutASignInNothingIsSent) {
  signedIn = false;
  // A missing sign-in is reported with the same text as a refused token, and before any request is
  // made.
  EXPECT_EQ(run({task(u"a")}),
            ExportResult(ExportFailure{.message = kf::Text(u"Invalid or expired Todoist API token.")}));
  EXPECT_TRUE(server.requests.empty());
}

TEST_F(TodoistTaskExportTest, aRefusedTokenIsRefreshedOnceThenTheExportStops) {
  server.projects = {{"p1", "Work"}};
  destination.folder = kf::Text(u"Work");
  // Both refusals are needed: the first uses up token1 and leads to a forced refresh, the second
  // refuses token2 and must end the export.
  server.failures["/projects"] = {401, 401};
  EXPECT_EQ(run({task(u"a")}),
            ExportResult(ExportFailure{.message = kf::Text(u"Invalid or expired Todoist API token.")}));
  // Exactly two calls: the usual one at the start and one forced by the first 401. A third would
  // mean that the refresh was repeated.
  EXPECT_EQ(refreshes, (std::vector<TokenRefresh>{TokenRefresh::whenDue, TokenRefresh::forced}));
  EXPECT_EQ(test::FakeTodoist::header(server.requests.at(1), "Authorization"), "Bearer token2");
  EXPECT_TRUE(server.tasks.empty());
}

TEST_F(TodoistTaskExportTest, rateLimitsWaitOneTwoAndFourSecondsThenFail) {
  // Four refusals cover the first attempt and its three retries, so the last one is final.
  server.failures["/tasks"] = {429, 429, 429, 429};
  const double start = loopClock.elapsed();
  const ExportResult result = run({task(u"a")});
  EXPECT_EQ(result, ExportResult(ExportFailure{
                        .message = kf::Text(u"Todoist rate limit reached. Try again in a moment.")}));
  EXPECT_EQ(server.count("/tasks"), 4);
  // The waits double: 1 + 2 + 4 = 7 seconds, with no wait after the fourth refusal.
  EXPECT_DOUBLE_EQ(loopClock.elapsed() - start, 7);
}

TEST_F(TodoistTaskExportTest, aRetriedCloseNeverMakesASecondTask) {
  // The task already exists when its close is refused, first for the token and then for the rate
  // limit. Both retries must repeat the close alone, as creating again would leave a duplicate.
  server.failures["/tasks/1/close"] = {401, 429};
  EXPECT_EQ(run({task(u"a", {}, std::nullopt, {}, true)}), ExportResult(ExportSuccess{}));
  ASSERT_EQ(server.tasks.size(), 1U);
  EXPECT_TRUE(server.tasks.at(0).closed);
}

TEST_F(TodoistTaskExportTest, failuresCountTheTaskAndItsSubTasks) {
  // The first task's creation fails (its two sub-tasks are not tried), the second's close
  // fails for good while its sub-task still goes under it.
  server.failures["/tasks"] = {500};
  // The refused creation of "a" stores nothing, so "b" gets id 1 and its close meets this status.
  // By then the queue for "/tasks" is empty and no longer catches the path.
  server.failures["/tasks/1/close"] = {500};
  const ExportResult result =
      run({task(u"a", {}, std::nullopt, {task(u"a1"), task(u"a2")}),
           task(u"b", {}, std::nullopt, {task(u"b1")}, true)});
  // b1 is the one success. The failures are a with a1 and a2, plus b itself, whose close was
  // refused: 3 + 1 = 4. The message is that of the first failure.
  EXPECT_EQ(result, ExportResult(ExportPartial{
                        .succeeded = 1, .failed = 4, .firstError = u"Todoist API error: HTTP 500"}));
  ASSERT_EQ(server.tasks.size(), 2U);
  EXPECT_EQ(field(1, "content"), "b1");
  EXPECT_EQ(field(1, "parent_id"), "1");
  EXPECT_EQ(field(1, "section_id"), "-");
}

TEST(SplitCommaList, keepsTrimmedNonEmptyPiecesInOrder) {
  EXPECT_EQ(splitCommaList(u"work, home ,, x"), (std::vector<kf::Text>{u"work", u"home", u"x"}));
  // Pieces made only of spaces or tabs are dropped like empty ones, which can leave an empty list.
  EXPECT_EQ(splitCommaList(u" , \t,"), std::vector<kf::Text>{});
  // Repeated pieces are kept.
  EXPECT_EQ(splitCommaList(u"a,a"), (std::vector<kf::Text>{u"a", u"a"}));
}

}  // namespace
}  // namespace kestrow::exporting

namespace kestrow::exporting {
namespace {

TEST(TaskClientExporters, sendTodoistTasksWithTheDestinationsSignIn) {
  kf::FakeMainLoopClock loopClock;
  test::FakeTodoist server;
  std::vector<kf::Uuid> asked;
  // The exporters get a function that turns a destination's id into a token source, so each
  // destination can have its own sign-in. This one notes the ids it is asked for.
  TaskClientExporters exporters(server, test::todoistBase, [&asked](const kf::Uuid& destination) {
    asked.push_back(destination);
    return TodoistTokenSource([](TokenRefresh) -> kf::Task<kf::Expected<std::string, OAuthError>> {
      co_return std::string("t");
    });
  });
  const ExportDestination destination{.uuid = kf::Uuid::random(), .presetId = u"todoist"};
  const auto result = test::runTask(exporters.exportToTodoist(
      {testing::task(u"a")}, destination, markup::MetadataValues::empty(), testing::plainContext()));
  EXPECT_EQ(result, std::optional<ExportResult>(ExportSuccess{}));
  // One export asks once, and with the id of the destination being exported to.
  EXPECT_EQ(asked, std::vector<kf::Uuid>{destination.uuid});
  EXPECT_EQ(test::FakeTodoist::header(server.requests.at(0), "Authorization"), "Bearer t");
}

TEST(TaskClientExporters, remindersWithoutAStoreCannotBeReached) {
  // With no factory set, the client has no store to talk to. Asking for access must then give the
  // usual refusal, so callers need no separate case for it.
  installTaskListStoreFactory(nullptr);
  const auto reminders = makeRemindersClient();
  const auto access = test::runTask(reminders->requestAccess());
  ASSERT_TRUE(access && !*access);
  EXPECT_EQ(access->error(), description(RemindersError::accessDenied));
}

}  // namespace
}  // namespace kestrow::exporting
