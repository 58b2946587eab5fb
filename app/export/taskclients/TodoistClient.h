#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/tasks/TodoistTaskRequest.h"
#include "app/net/HttpClient.h"
#include "platform/base/Expected.h"
#include "platform/base/Json.h"
#include "platform/base/Task.h"

namespace kestrow::exporting {

enum class TodoistErrorKind {
  // The service answered with something unusable: `message` says what.
  serverError,
  // 401 or 403: the token was refused.
  unauthorized,
  // 429.
  rateLimited,
  // The request could not be carried out, or signing in again failed: `message` is the
  // underlying error's description, shown as it is.
  other,
};

struct TodoistError {
  TodoistErrorKind kind = TodoistErrorKind::serverError;
  std::string message;
  bool operator==(const TodoistError&) const = default;

  // The text a user reads: "Todoist API error: <message>", "Invalid or expired Todoist API
  // token.", "Todoist rate limit reached. Try again in a moment." or the message itself.
  [[nodiscard]] std::string description() const;
};

// One project or section of a listing. `id` is empty when the answer carried none usable.
struct TodoistListItem {
  std::string id;
  std::string name;
  bool operator==(const TodoistListItem&) const = default;
};

// One page of a listing and the cursor of the next one (none on the last page).
struct TodoistListPage {
  std::vector<TodoistListItem> items;
  std::optional<std::string> nextCursor;
};

template <class T>
using TodoistResult = kf::Expected<T, TodoistError>;

// The Todoist REST API: listings, sections and tasks. Every call takes the bearer token; the
// client keeps no state beyond where it sends its requests. Main thread.
class TodoistClient {
 public:
  // Listings follow the server's cursor this many pages at most.
  static constexpr int maxListPages = 20;

  // `baseURL` ends in "/api/v1"; the client must outlive nothing but its calls.
  TodoistClient(net::HttpClient& http, std::string baseURL,
                net::HostPolicy policy = net::HostPolicy::publicHosts());

  // A request to base + path, with the status checked: 401 and 403 are `unauthorized`, 429
  // `rateLimited`, any other failure status "HTTP <status>" (its body logged, never shown).
  [[nodiscard]] kf::Task<TodoistResult<std::string>> performGET(std::string path,
                                                                std::string token) const;
  // A POST without a body sends neither a body nor a Content-Type.
  [[nodiscard]] kf::Task<TodoistResult<std::string>> performPOST(
      std::string path, std::string token, std::optional<kf::JsonObject> body) const;

  // A bare array of objects or an object whose "results" is one; an entry without a text
  // "name" is skipped, an integer "id" gives its digits. `kind` names the list in errors.
  [[nodiscard]] static TodoistResult<std::vector<TodoistListItem>> decodeResultsList(
      std::string_view data, std::string_view kind);
  // The same, with the answer's "next_cursor" when it is a non-empty text.
  [[nodiscard]] static TodoistResult<TodoistListPage> decodeResultsPage(std::string_view data,
                                                                        std::string_view kind);
  // A whole listing: `path` and then its further pages, "cursor=" appended.
  [[nodiscard]] kf::Task<TodoistResult<std::vector<TodoistListItem>>> fetchList(
      std::string path, std::string token, std::string kind) const;

  [[nodiscard]] kf::Task<TodoistResult<std::vector<TodoistListItem>>> fetchSections(
      std::string token, std::string projectId) const;
  // The new section's id.
  [[nodiscard]] kf::Task<TodoistResult<std::string>> createSection(std::string token,
                                                                   std::string projectId,
                                                                   std::string name) const;
  // Creates the task (open) and gives its id; sub-tasks are not sent.
  [[nodiscard]] kf::Task<TodoistResult<std::string>> postTask(
      std::string token, TodoistTaskRequest request, std::optional<std::string> projectId,
      std::optional<std::string> sectionId, std::optional<std::string> parentId) const;
  [[nodiscard]] kf::Task<TodoistResult<void>> closeTask(std::string token,
                                                        std::string taskId) const;
  // `postTask`, then `closeTask` when the request is completed. A task whose close fails
  // stays created, open.
  [[nodiscard]] kf::Task<TodoistResult<std::string>> createTask(
      std::string token, TodoistTaskRequest request, std::optional<std::string> projectId,
      std::optional<std::string> sectionId, std::optional<std::string> parentId) const;

  // The body of a task creation; see `postTask`.
  [[nodiscard]] static kf::JsonObject taskBody(const TodoistTaskRequest& request,
                                               const std::optional<std::string>& projectId,
                                               const std::optional<std::string>& sectionId,
                                               const std::optional<std::string>& parentId);
  // The "id" of a created object (text, or an integer's digits); else `failure`.
  [[nodiscard]] static TodoistResult<std::string> decodeCreatedId(std::string_view data,
                                                                  std::string_view failure);

 private:
  [[nodiscard]] kf::Task<TodoistResult<std::string>> perform(net::HttpRequest request) const;

  net::HttpClient& http_;
  std::string baseURL_;
  net::HostPolicy policy_;
};

// `text` with every character but letters, digits and -._~ percent-encoded, for identifiers
// put into paths and queries.
[[nodiscard]] std::string todoistEscaped(std::string_view text);

}  // namespace kestrow::exporting
