#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/export/credentials/OAuthService.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/taskclients/TodoistClient.h"
#include "app/export/tasks/TaskExportContext.h"
#include "platform/base/Task.h"

namespace kestrow::exporting {

// The access token of the destination's Todoist sign-in, refreshed when due or forced.
using TodoistTokenSource =
    std::function<kf::Task<kf::Expected<std::string, OAuthError>>(TokenRefresh refresh)>;

// The token of `destination` from the program's OAuth service, for the Todoist provider.
[[nodiscard]] TodoistTokenSource oauthTodoistTokens(kf::Uuid destination);

// Runs one Todoist request with the run's token. A refused token is refreshed once (forced) and
// the request sent again with the new token, which replaces `token`; a rate-limited request is
// sent again after 1, 2 and 4 seconds. One attempt count serves both: a request that has
// already been retried is never refreshed. Other failures come back at once.
template <class T>
kf::Task<TodoistResult<T>> withTodoistRetry(
    const std::function<kf::Task<TodoistResult<T>>(std::string token)>& operation,
    std::string& token, const TodoistTokenSource& tokens) {
  int attempt = 0;
  for (;;) {
    TodoistResult<T> result = co_await operation(token);
    if (result) co_return result;
    const TodoistErrorKind kind = result.error().kind;
    if (kind == TodoistErrorKind::unauthorized && attempt == 0) {
      auto refreshed = co_await tokens(TokenRefresh::forced);
      if (!refreshed) {
        co_return kf::unexpected(TodoistError{.kind = TodoistErrorKind::other,
                                              .message = refreshed.error().description()});
      }
      token = std::move(*refreshed);
      attempt = 1;
      continue;
    }
    if (kind == TodoistErrorKind::rateLimited && attempt < 3) {
      (void)co_await kf::sleepFor(std::pow(2.0, attempt));
      ++attempt;
      continue;
    }
    co_return result;
  }
}

// The account's projects, every page of the listing, in the server's order.
[[nodiscard]] kf::Task<TodoistResult<std::vector<TodoistListItem>>> listTodoistProjects(
    const TodoistClient& client, std::string token);

// "work, home ,, x" gives "work", "home" and "x": pieces between commas, trimmed of spaces and
// tabs, empty ones dropped.
[[nodiscard]] std::vector<kf::Text> splitCommaList(kf::TextView text);

// Sends a note's tasks to the destination's Todoist project (the Inbox when the destination
// names none, or none of that name exists), grouped into sections named after the note's
// headings when the destination asks for it, each task's sub-tasks under it. Never throws.
[[nodiscard]] kf::Task<ExportResult> exportToTodoist(std::vector<TaskExportItem> items,
                                                     ExportDestination destination,
                                                     markup::MetadataValues metadata,
                                                     TaskExportContext context,
                                                     const TodoistClient& client,
                                                     TodoistTokenSource tokens);

}  // namespace kestrow::exporting
