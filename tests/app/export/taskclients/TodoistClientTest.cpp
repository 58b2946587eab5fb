#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/export/taskclients/TodoistClient.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/taskclients/FakeTodoist.h"
#include "tests/app/export/taskclients/RunTask.h"

namespace kestrow::exporting {
namespace {

// Gives success a text of its own, so input that is wrongly accepted shows up as a failed
// comparison and error() is not called on a value.
std::string errorText(const TodoistResult<std::vector<TodoistListItem>>& result) {
  return result ? std::string("ok") : result.error().description();
}

TEST(TodoistClient, decodesListsOfBothShapesAndSkipsEntriesWithoutAName) {
  // Five entries give three items: the number 7 becomes "7", and a missing id becomes an empty
  // one. The entry with only an id and the one whose name is a number are dropped.
  const std::vector<TodoistListItem> expected = {{"7", "Work"}, {"", "Home"}, {"abc", "Errands"}};
  const std::string entries =
      R"([{"id":7,"name":"Work"},{"name":"Home"},{"id":"x"},{"id":"abc","name":"Errands"},)"
      R"({"id":1.5,"name":3}])";
  EXPECT_EQ(*TodoistClient::decodeResultsList(entries, "projects"),
            (std::vector<TodoistListItem>{{"7", "Work"}, {"", "Home"}, {"abc", "Errands"}}));
  // The same entries wrapped in a results object must decode exactly like the bare array.
  EXPECT_EQ(*TodoistClient::decodeResultsList(R"({"results":)" + entries + "}", "projects"),
            expected);
  // An empty array is a valid list without items, not a parse error.
  EXPECT_EQ(TodoistClient::decodeResultsList("[]", "projects")->size(), 0U);
  const auto page = TodoistClient::decodeResultsPage(
      R"({"results":[],"next_cursor":"c2"})", "projects");
  // The cursor is what leads to the next page; a null one has to read as absent, or a listing
  // would not know where to end.
  EXPECT_EQ(page->nextCursor, std::optional<std::string>("c2"));
  EXPECT_FALSE(TodoistClient::decodeResultsPage(R"({"results":[],"next_cursor":null})", "x")
                   ->nextCursor);
  // Entries that are not objects, as in "[1,2]", fail the whole list, whereas an object without a
  // name is merely skipped. The second argument is the word used in the message.
  for (const char* bad : {"not json", "{}", R"({"results":{}})", "[1,2]", "\"text\""}) {
    EXPECT_EQ(errorText(TodoistClient::decodeResultsList(bad, "sections")),
              "Todoist API error: Failed to parse sections response")
        << bad;
  }
}

TEST(TodoistClient, mapsStatusesToErrorsWithoutTheBody) {
  struct Case {
    int status;
    std::string description;
  };
  // 401 and 403 share one text and 429 has its own, while 500 shows just the number. The fake's
  // body, "refused", must not appear in any of them.
  for (const Case& c : {Case{401, "Invalid or expired Todoist API token."},
                        Case{403, "Invalid or expired Todoist API token."},
                        Case{429, "Todoist rate limit reached. Try again in a moment."},
                        Case{500, "Todoist API error: HTTP 500"}}) {
    test::FakeTodoist server;
    server.failures["/projects"] = {c.status};
    const TodoistClient client(server, test::todoistBase);
    const auto result = test::runTask(client.performGET("/projects", "tok"));
    // Two layers are checked here: the outer optional says that the coroutine ended, the inner
    // value that it ended with an error.
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error().description(), c.description);
    EXPECT_EQ(test::FakeTodoist::header(server.requests.at(0), "Authorization"), "Bearer tok");
  }
}

TEST(TodoistClient, buildsTaskBodiesFromTheRequestsFields) {
  // Sets all three due fields at once. The due string wins, so neither date is sent. The section
  // heading is left out as well, because the section goes by the id passed in.
  TodoistTaskRequest full{.content = u"Call",
                          .priority = 4,
                          .dueString = kf::Text(u"tomorrow"),
                          .dueDate = kf::Text(u"2026-05-14"),
                          .dueDatetime = kf::Text(u"2026-05-14T08:00:00Z"),
                          .deadlineDate = kf::Text(u"2026-05-20"),
                          .durationAmount = 30,
                          .durationUnit = kf::Text(u"minute"),
                          .labels = {u"a", u"b"},
                          .description = kf::Text(u"notes"),
                          .sectionHeading = kf::Text(u"Heading")};
  EXPECT_EQ(kf::writeJson(kf::Json(TodoistClient::taskBody(full, "p", "s", std::nullopt))),
            R"({"content":"Call","project_id":"p","section_id":"s","priority":4,)"
            R"("due_string":"tomorrow","deadline_date":"2026-05-20","duration":30,)"
            R"("duration_unit":"minute","labels":["a","b"],"description":"notes"})");
  // Without a due string, the plain date wins over the date with a time. A duration of 0 drops the
  // unit too, so no unit is sent without an amount.
  TodoistTaskRequest dated{.content = u"x",
                           .dueDate = kf::Text(u"2026-05-14"),
                           .dueDatetime = kf::Text(u"2026-05-14T08:00:00Z"),
                           .durationAmount = 0,
                           .durationUnit = kf::Text(u"minute")};
  EXPECT_EQ(kf::writeJson(kf::Json(TodoistClient::taskBody(dated, "p", std::nullopt, "9"))),
            R"({"content":"x","project_id":"p","parent_id":"9","due_date":"2026-05-14"})");
  // Empty project and parent ids are left out just like absent ones; content is written even when
  // it is empty.
  EXPECT_EQ(kf::writeJson(kf::Json(
                TodoistClient::taskBody(TodoistTaskRequest{}, std::string(), std::nullopt, ""))),
            R"({"content":""})");
}

TEST(TodoistClient, aCompletedTaskIsClosedWithABarePost) {
  test::FakeTodoist server;
  const TodoistClient client(server, test::todoistBase);
  // A completed task takes two requests: one creates it, and the second closes it under the id
  // from the first reply.
  const auto id = test::runTask(client.createTask("tok", TodoistTaskRequest{.content = u"Done",
                                                                 .isCompleted = true},
                                        "p", std::nullopt, std::nullopt));
  ASSERT_TRUE(id && *id);
  EXPECT_EQ(**id, "1");
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/tasks", "/tasks/1/close"}));
  const net::HttpRequest& close = server.requests.at(1);
  EXPECT_EQ(close.method, "POST");
  // The close has no body and therefore no content type, unlike the creation before it.
  EXPECT_TRUE(close.body.empty());
  EXPECT_EQ(test::FakeTodoist::header(close, "Content-Type"), "");
  EXPECT_EQ(test::FakeTodoist::header(server.requests.at(0), "Content-Type"), "application/json");
  EXPECT_TRUE(server.tasks.at(0).closed);
}

TEST(TodoistClient, createdIdsAreReadAsTextOrDigits) {
  EXPECT_EQ(*TodoistClient::decodeCreatedId(R"({"id":"a1"})", "f"), "a1");
  EXPECT_EQ(*TodoistClient::decodeCreatedId(R"({"id":12})", "f"), "12");
  // An empty reply, a wrong shape, a missing id and a null id all end in the message given by the
  // caller.
  for (const char* bad : {"", "[]", "{}", R"({"id":null})", "nope"}) {
    EXPECT_EQ(TodoistClient::decodeCreatedId(bad, "Failed to parse section ID").error().description(),
              "Todoist API error: Failed to parse section ID");
  }
}

TEST(TodoistClient, listingsFollowTheCursorAndEscapeIdentifiers) {
  // Pages answer from a script: the first names a cursor, the second ends.
  class PagedServer final : public net::HttpClient {
   public:
    kf::Task<net::HttpResult> fetch(net::HttpRequest request) override {
      urls.push_back(request.url);
      // The URL is already stored at this point, so a size of 1 means the first request.
      const bool first = urls.size() == 1;
      co_return net::HttpResponse{
          .status = 200,
          .body = first ? R"({"results":[{"id":"1","name":"A"}],"next_cursor":"c/2"})"
                        : R"({"results":[{"id":"2","name":"B"}],"next_cursor":null})"};
    }
    std::vector<std::string> urls;
  } server;
  const TodoistClient client(server, "https://t.test/api/v1");
  const auto sections = test::runTask(client.fetchSections("tok", "a b&c"));
  ASSERT_TRUE(sections && *sections);
  // The items of both pages are joined in the order in which they were fetched.
  EXPECT_EQ(**sections, (std::vector<TodoistListItem>{{"1", "A"}, {"2", "B"}}));
  // Space, ampersand and slash are escaped, so an id or cursor cannot add a parameter of its own.
  // The second request repeats the project id, with the cursor after it.
  EXPECT_EQ(server.urls,
            (std::vector<std::string>{"https://t.test/api/v1/sections?project_id=a%20b%26c",
                                      "https://t.test/api/v1/sections?project_id=a%20b%26c&cursor=c%2F2"}));
  // The slash and the question mark in the id must be escaped to keep it a single path segment.
  // The result is ignored, as the request is recorded before it is answered.
  test::FakeTodoist tasks;
  const TodoistClient taskClient(tasks, test::todoistBase);
  (void)test::runTask(taskClient.closeTask("tok", "../x?y"));
  EXPECT_EQ(tasks.paths().at(0), "/tasks/..%2Fx%3Fy/close");
}

}  // namespace
}  // namespace kestrow::exporting
