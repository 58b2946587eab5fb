#include "app/export/taskclients/TodoistClient.h"

#include <utility>

#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Log.h"
#include "platform/base/Url.h"

namespace kestrow::exporting {
namespace {

// The logger is built on the first call and then shared, so it does not depend on the order in
// which static objects of other source files are initialised.
const kf::Logger& clientLog() {
  static const kf::Logger logger("TodoistClient");
  return logger;
}

TodoistError serverError(std::string message) {
  return TodoistError{.kind = TodoistErrorKind::serverError, .message = std::move(message)};
}

// A body that is not valid UTF-8 is replaced as a whole by the fallback, so the log line gets text
// in either case.
std::string bodyForLog(std::string_view body, std::string_view fallback) {
  return kf::isValidUtf8(body) ? std::string(body) : std::string(fallback);
}

// Absent and empty count as the same, which lets taskBody leave a key out instead of sending an
// empty value.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }
bool present(const std::optional<kf::Text>& text) { return text && !text->empty(); }

// The identifier of a list entry or a created object: a text as it is, an integer's digits.
std::optional<std::string> identifier(const kf::Json* id) {
  // A null pointer stands for a member that was not found.
  if (id == nullptr) return std::nullopt;
  if (const std::string* text = id->ifString()) return *text;
  // The number 42 gives "42", so both forms end up as text that fits a path or a body.
  if (const int64_t* number = id->ifInteger()) return std::to_string(*number);
  return std::nullopt;
}

}  // namespace

std::string TodoistError::description() const {
  switch (kind) {
    case TodoistErrorKind::serverError:
      return "Todoist API error: " + message;
    case TodoistErrorKind::unauthorized:
      return "Invalid or expired Todoist API token.";
    case TodoistErrorKind::rateLimited:
      return "Todoist rate limit reached. Try again in a moment.";
    case TodoistErrorKind::other:
      return message;
  }
  // Reached only if kind holds a value outside the enumerators, since each case above returns.
  return message;
}

// A slash or an ampersand inside an identifier would otherwise change the path or query it is put
// into: "a/b" becomes "a%2Fb". A failed encoding gives an empty string.
std::string todoistEscaped(std::string_view text) {
  return kf::percentEncoded(kf::toUtf16(text), kf::urlUnreservedAllowed).value_or(std::string());
}

// The HTTP client is held by reference and must outlive this object; the base URL and the policy
// are owned.
TodoistClient::TodoistClient(net::HttpClient& http, std::string baseURL, net::HostPolicy policy)
    : http_(http), baseURL_(std::move(baseURL)), policy_(std::move(policy)) {}

// GET and POST both end here, so the policy, the limits and the mapping of errors are the same for
// both. The three settings overwrite whatever the request carried.
kf::Task<TodoistResult<std::string>> TodoistClient::perform(net::HttpRequest request) const {
  request.policy = policy_;
  request.timeout = 30;
  request.errorBodyLimit = 64 * 1024;
  net::HttpResult answer = co_await http_.fetch(std::move(request));
  if (answer) co_return std::move(answer->body);
  const net::HttpError& error = answer.error();
  // Tested before the general case below, which would otherwise report a bad URL as other with the
  // HTTP layer's description.
  if (error.kind == net::HttpErrorKind::invalidURL) co_return kf::unexpected(serverError("Invalid URL"));
  // Past this test there is a real HTTP status to sort by. A badStatus error with status 0 has
  // none, so it is reported like a failure to reach the server.
  if (error.kind != net::HttpErrorKind::badStatus || error.status == 0) {
    co_return kf::unexpected(
        TodoistError{.kind = TodoistErrorKind::other, .message = error.description});
  }
  // This kind and rateLimited below are the two that withTodoistRetry acts on, by a forced token
  // refresh and by waiting. Folding them into serverError would stop both.
  if (error.status == 401 || error.status == 403) {
    co_return kf::unexpected(TodoistError{.kind = TodoistErrorKind::unauthorized});
  }
  if (error.status == 429) {
    co_return kf::unexpected(TodoistError{.kind = TodoistErrorKind::rateLimited});
  }
  clientLog().error("Todoist API {}: {}", error.status,
                    kf::priv(bodyForLog(error.body, "Unknown error")));
  co_return kf::unexpected(serverError("HTTP " + std::to_string(error.status)));
}

kf::Task<TodoistResult<std::string>> TodoistClient::performGET(std::string path,
                                                               std::string token) const {
  net::HttpRequest request;
  request.url = baseURL_ + path;
  request.headers.emplace_back("Authorization", "Bearer " + token);
  co_return co_await perform(std::move(request));
}

kf::Task<TodoistResult<std::string>> TodoistClient::performPOST(
    std::string path, std::string token, std::optional<kf::JsonObject> body) const {
  net::HttpRequest request;
  request.url = baseURL_ + path;
  request.method = "POST";
  request.headers.emplace_back("Authorization", "Bearer " + token);
  // An absent body differs from an empty object: closeTask passes none, while an empty object
  // would still be written and get a Content-Type.
  if (body) {
    auto text = kf::writeJson(kf::Json(std::move(*body)));
    // Encoding is finished before anything is sent, so a failure here leaves the server untouched.
    if (!text) co_return kf::unexpected(serverError("Failed to encode request"));
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(*text);
  }
  co_return co_await perform(std::move(request));
}

TodoistResult<TodoistListPage> TodoistClient::decodeResultsPage(std::string_view data,
                                                                std::string_view kind) {
  const auto parsed = kf::parseJson(data);
  // Points into parsed, which must therefore stay alive until the items are copied into the page
  // below.
  const kf::JsonArray* list = nullptr;
  std::optional<std::string> cursor;
  if (parsed) {
    if (const kf::JsonArray* array = parsed->ifArray()) {
      list = array;
    } else if (const kf::JsonObject* object = parsed->ifObject()) {
      const kf::Json* results = object->find("results");
      if (results != nullptr) list = results->ifArray();
      const kf::Json* next = object->find("next_cursor");
      // A cursor that is missing, empty or not a text means there is no further page; it does not
      // make the answer invalid.
      if (next != nullptr && next->ifString() != nullptr && !next->ifString()->empty()) {
        cursor = *next->ifString();
      }
    }
  }
  // Having no list is a failure, but an empty list passes and gives a page without items. A single
  // entry that is not an object rejects the whole page.
  bool allObjects = list != nullptr;
  if (list != nullptr) {
    for (const kf::Json& entry : *list) allObjects = allObjects && entry.isObject();
  }
  if (!allObjects) {
    clientLog().error("Unexpected {} response: {}", kf::pub(std::string(kind)),
                      kf::priv(bodyForLog(data, "<non-utf8>")));
    return kf::unexpected(serverError("Failed to parse " + std::string(kind) + " response"));
  }
  TodoistListPage page;
  page.nextCursor = std::move(cursor);
  for (const kf::Json& entry : *list) {
    // The dereference relies on the check above that the entries are all objects.
    const kf::JsonObject& object = *entry.ifObject();
    const kf::Json* name = object.find("name");
    if (name == nullptr || name->ifString() == nullptr) continue;
    // An entry with a name but no usable id is kept with an empty id, so callers must test for
    // that before using it.
    page.items.push_back({.id = identifier(object.find("id")).value_or(std::string()),
                          .name = *name->ifString()});
  }
  return page;
}

// Decodes a single page and drops its cursor; fetchList is the way to a listing of several pages.
TodoistResult<std::vector<TodoistListItem>> TodoistClient::decodeResultsList(
    std::string_view data, std::string_view kind) {
  auto page = decodeResultsPage(data, kind);
  if (!page) return kf::unexpected(page.error());
  return std::move(page->items);
}

kf::Task<TodoistResult<std::vector<TodoistListItem>>> TodoistClient::fetchList(
    std::string path, std::string token, std::string kind) const {
  std::vector<TodoistListItem> items;
  std::optional<std::string> cursor;
  // The bound ends the loop even if the server keeps handing out new cursors; the items read by
  // then are returned as a success.
  for (int page = 0; page < maxListPages; ++page) {
    std::string pagePath = path;
    if (cursor) {
      // Each page starts again from the original path, so cursors do not pile up. With the cursor
      // abc, "/projects" becomes "/projects?cursor=abc" and "/sections?project_id=7" becomes
      // "/sections?project_id=7&cursor=abc".
      pagePath += (path.find('?') == std::string::npos ? "?" : "&");
      pagePath += "cursor=" + todoistEscaped(*cursor);
    }
    auto body = co_await performGET(std::move(pagePath), token);
    // A failure on a later page discards the items gathered so far and returns just the error.
    if (!body) co_return kf::unexpected(body.error());
    auto decoded = decodeResultsPage(*body, kind);
    if (!decoded) co_return kf::unexpected(decoded.error());
    for (TodoistListItem& item : decoded->items) items.push_back(std::move(item));
    // A cursor equal to the one just sent would fetch the same page again and add its items twice,
    // so it ends the listing as a missing one does.
    if (!decoded->nextCursor || decoded->nextCursor == cursor) break;
    cursor = std::move(decoded->nextCursor);
  }
  co_return items;
}

kf::Task<TodoistResult<std::vector<TodoistListItem>>> TodoistClient::fetchSections(
    std::string token, std::string projectId) const {
  co_return co_await fetchList("/sections?project_id=" + todoistEscaped(projectId),
                               std::move(token), "sections");
}

TodoistResult<std::string> TodoistClient::decodeCreatedId(std::string_view data,
                                                          std::string_view failure) {
  const auto parsed = kf::parseJson(data);
  if (parsed) {
    if (const kf::JsonObject* object = parsed->ifObject()) {
      // A body that is not JSON, is not an object or has no usable id falls through to the failure
      // below, even though the server has already answered with a success status.
      if (auto id = identifier(object->find("id"))) return *id;
    }
  }
  return kf::unexpected(serverError(std::string(failure)));
}

kf::Task<TodoistResult<std::string>> TodoistClient::createSection(std::string token,
                                                                  std::string projectId,
                                                                  std::string name) const {
  kf::JsonObject body{{"project_id", projectId}, {"name", name}};
  auto answer = co_await performPOST("/sections", std::move(token), std::move(body));
  if (!answer) co_return kf::unexpected(answer.error());
  co_return decodeCreatedId(*answer, "Failed to parse section ID");
}

// Builds the body from the values that are set. Completion, the section heading and sub-tasks are
// not part of it; exportToTodoist handles them with requests of their own.
kf::JsonObject TodoistClient::taskBody(const TodoistTaskRequest& request,
                                       const std::optional<std::string>& projectId,
                                       const std::optional<std::string>& sectionId,
                                       const std::optional<std::string>& parentId) {
  kf::JsonObject body;
  body.append("content", kf::toUtf8(request.content));
  if (present(projectId)) body.append("project_id", *projectId);
  if (present(sectionId)) body.append("section_id", *sectionId);
  if (present(parentId)) body.append("parent_id", *parentId);
  if (request.priority) body.append("priority", *request.priority);
  // At most one due key is sent, the first one present in this order. With both dueString and
  // dueDate set, only due_string goes out.
  if (present(request.dueString)) {
    body.append("due_string", kf::toUtf8(*request.dueString));
  } else if (present(request.dueDate)) {
    body.append("due_date", kf::toUtf8(*request.dueDate));
  } else if (present(request.dueDatetime)) {
    body.append("due_datetime", kf::toUtf8(*request.dueDatetime));
  }
  // The deadline is independent of the due keys and can go out beside any of them.
  if (present(request.deadlineDate)) body.append("deadline_date", kf::toUtf8(*request.deadlineDate));
  // Amount and unit go together or not at all: 30 with a unit sends both keys, while 0, or 30
  // without a unit, sends neither.
  if (request.durationAmount && *request.durationAmount >= 1 && present(request.durationUnit)) {
    body.append("duration", *request.durationAmount);
    body.append("duration_unit", kf::toUtf8(*request.durationUnit));
  }
  if (!request.labels.empty()) {
    kf::JsonArray labels;
    for (const kf::Text& label : request.labels) labels.emplace_back(kf::toUtf8(label));
    body.append("labels", std::move(labels));
  }
  // Only absence leaves this key out; a description that is present but empty is sent as an empty
  // text.
  if (request.description) body.append("description", kf::toUtf8(*request.description));
  return body;
}

kf::Task<TodoistResult<std::string>> TodoistClient::postTask(
    std::string token, TodoistTaskRequest request, std::optional<std::string> projectId,
    std::optional<std::string> sectionId, std::optional<std::string> parentId) const {
  auto answer = co_await performPOST("/tasks", std::move(token),
                                     taskBody(request, projectId, sectionId, parentId));
  if (!answer) co_return kf::unexpected(answer.error());
  co_return decodeCreatedId(*answer, "Failed to parse task ID from response");
}

kf::Task<TodoistResult<void>> TodoistClient::closeTask(std::string token,
                                                       std::string taskId) const {
  auto answer = co_await performPOST("/tasks/" + todoistEscaped(taskId) + "/close",
                                     std::move(token), std::nullopt);
  if (!answer) co_return kf::unexpected(answer.error());
  // The body of the answer is ignored; a success status is enough.
  co_return TodoistResult<void>();
}

kf::Task<TodoistResult<std::string>> TodoistClient::createTask(
    std::string token, TodoistTaskRequest request, std::optional<std::string> projectId,
    std::optional<std::string> sectionId, std::optional<std::string> parentId) const {
  // Read before the request is moved into postTask. The token is copied there rather than moved,
  // because closing the task needs it again.
  const bool completed = request.isCompleted;
  auto id = co_await postTask(token, std::move(request), std::move(projectId),
                              std::move(sectionId), std::move(parentId));
  // A failed creation and a task that stays open both end here, without a second request.
  if (!id || !completed) co_return id;
  auto closed = co_await closeTask(std::move(token), *id);
  if (!closed) co_return kf::unexpected(closed.error());
  co_return id;
}

}  // namespace kestrow::exporting
