#include "app/export/taskclients/TodoistTaskExport.h"

#include <map>
#include <optional>

#include "app/export/tasks/TaskExportDispatch.h"
#include "app/export/tasks/TodoistTaskRequest.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Log.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& todoistExportLog() {
  static const kf::Logger logger("ExportDestinationService");
  return logger;
}

using IdResult = TodoistResult<std::string>;
using IdOperation = std::function<kf::Task<IdResult>(std::string)>;
using VoidOperation = std::function<kf::Task<TodoistResult<void>>(std::string)>;

// The counts and first failure of one run.
struct Tally {
  // Tasks and sub-tasks count alike, one each. A task that was created but could not be closed
  // counts as failed.
  int64_t succeeded = 0;
  int64_t failed = 0;
  std::optional<kf::Text> firstError;

  // The first failure supplies the message for the whole run; later ones only raise the count.
  void fail(const TodoistError& error, int64_t count = 1) {
    failed += count;
    if (!firstError) firstError = kf::toUtf16(error.description());
  }
};

}  // namespace

TodoistTokenSource oauthTodoistTokens(kf::Uuid destination) {
  return [destination](TokenRefresh refresh)
             -> kf::Task<kf::Expected<std::string, OAuthError>> {
    // The service is looked up on each token request, not when the source is built, so a source
    // may be made before the service exists.
    OAuthService* service = OAuthService::shared();
    if (service == nullptr) {
      co_return kf::unexpected(OAuthError{.kind = OAuthErrorKind::notConnected,
                                          .payload = "todoist"});
    }
    co_return co_await service->validAccessToken(todoistProvider(), destination, refresh);
  };
}

kf::Task<TodoistResult<std::vector<TodoistListItem>>> listTodoistProjects(
    const TodoistClient& client, std::string token) {
  co_return co_await client.fetchList("/projects", std::move(token), "projects");
}

std::vector<kf::Text> splitCommaList(kf::TextView text) {
  std::vector<kf::Text> parts;
  size_t start = 0;
  // The bound includes text.size() so that the piece after the last comma is read too. For "a,b"
  // the starts are 0 and 2, then 4 ends the loop; for "a," the last start is 2 and its empty piece
  // is dropped. An empty text gives no parts.
  while (start <= text.size()) {
    size_t end = text.find(u',', start);
    if (end == kf::TextView::npos) end = text.size();
    kf::Text part = kf::trimmed(text.substr(start, end - start));
    if (!part.empty()) parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

kf::Task<ExportResult> exportToTodoist(std::vector<TaskExportItem> items,
                                       ExportDestination destination,
                                       markup::MetadataValues metadata, TaskExportContext context,
                                       const TodoistClient& client, TodoistTokenSource tokens) {
  const TodoistError unauthorized{.kind = TodoistErrorKind::unauthorized};
  auto first = co_await tokens(TokenRefresh::whenDue);
  if (!first) {
    todoistExportLog().error("No Todoist OAuth token found. Connect in Settings.");
    // The cause from the token source is not shown; the user reads the same text as for a refused
    // token.
    co_return ExportFailure{.message = kf::toUtf16(unauthorized.description())};
  }
  // Passed by reference to each withTodoistRetry call below, which replaces it after a forced
  // refresh.
  std::string token = std::move(*first);

  // A folder that is absent or only whitespace gives an empty name, which skips the project
  // listing and leaves projectId unset.
  const kf::Text projectName =
      kf::trimmedWhitespaceAndNewlines(destination.folder.value_or(kf::Text()));
  std::optional<std::string> projectId;
  if (!projectName.empty()) {
    const std::function<kf::Task<TodoistResult<std::vector<TodoistListItem>>>(std::string)> list =
        [&client](std::string current) { return listTodoistProjects(client, std::move(current)); };
    auto projects = co_await withTodoistRetry(list, token, tokens);
    if (projects) {
      for (const TodoistListItem& project : *projects) {
        // The comparison ignores case, and the first match in the server's order wins.
        if (kf::localizedCiCompare(kf::toUtf16(project.name), projectName) == 0) {
          projectId = project.id;
          break;
        }
      }
      if (!projectId) todoistExportLog().error("Todoist project '{}' not found; routing to Inbox", projectName);
    } else if (projects.error().kind == TodoistErrorKind::unauthorized) {
      todoistExportLog().error("Todoist token rejected; user must reconnect.");
      co_return ExportFailure{.message = kf::toUtf16(unauthorized.description())};
    } else {
      todoistExportLog().error("Failed to resolve Todoist project '{}': {}", projectName,
                        projects.error().description());
    }
  }
  // A listed project without a usable id has an empty one. Unsetting it makes the rest of the run
  // treat it as no project, which also turns grouping off.
  if (projectId && projectId->empty()) projectId.reset();

  const std::vector<kf::Text> labels =
      destination.tags ? splitCommaList(*destination.tags) : std::vector<kf::Text>();
  const std::vector<TodoistTaskRequest> requests =
      makeTodoistTaskRequest(items, metadata, labels, context);

  // Sections are listed and created by project id, so headings are ignored when no project was
  // resolved.
  const bool grouping = context.groupBySection && projectId.has_value();
  // Keyed by the lower-cased name, so the headings "Home" and "home" share one section. Sections
  // created during the run are added as well.
  std::map<kf::Text, std::string> sectionIds;
  if (grouping) {
    const std::function<kf::Task<TodoistResult<std::vector<TodoistListItem>>>(std::string)> list =
        [&client, &projectId](std::string current) {
          return client.fetchSections(std::move(current), *projectId);
        };
    auto sections = co_await withTodoistRetry(list, token, tokens);
    if (sections) {
      for (const TodoistListItem& section : *sections) {
        // If two sections differ only in case, the later one in the listing replaces the earlier.
        sectionIds[kf::lowerDefault(kf::toUtf16(section.name))] = section.id;
      }
    } else {
      todoistExportLog().error("Failed to fetch Todoist sections: {}", sections.error().description());
    }
  }
  // Tested after the lookups, so a missing or refused token is reported even for a note without
  // tasks.
  if (requests.empty()) co_return ExportSuccess{};

  Tally tally;
  // Creates one task and closes it when done; each request is retried on its own, so a close
  // that is retried never makes a second task. Gives the id (when created) and whether all of
  // it went through.
  auto send = [&](const TodoistTaskRequest& request, std::optional<std::string> sectionId,
                  std::optional<std::string> parentId)
      -> kf::Task<std::pair<std::optional<std::string>, std::optional<TodoistError>>> {
    // May be called several times, so it copies the request and ids into each call instead of
    // moving them.
    const IdOperation post = [&](std::string current) {
      return client.postTask(std::move(current), request, projectId, sectionId, parentId);
    };
    auto id = co_await withTodoistRetry(post, token, tokens);
    if (!id) co_return std::pair{std::optional<std::string>(), std::optional(id.error())};
    if (!request.isCompleted) co_return std::pair{std::optional(*id), std::optional<TodoistError>()};
    const std::string created = *id;
    const VoidOperation close = [&client, &created](std::string current) {
      return client.closeTask(std::move(current), created);
    };
    auto closed = co_await withTodoistRetry(close, token, tokens);
    // Returning the id beside the error tells the caller that the task exists, so its sub-tasks
    // can still be filed under it.
    if (!closed) co_return std::pair{std::optional(created), std::optional(closed.error())};
    co_return std::pair{std::optional(created), std::optional<TodoistError>()};
  };

  for (const TodoistTaskRequest& request : requests) {
    std::optional<std::string> sectionId;
    if (grouping && request.sectionHeading) {
      // Trimmed before the test, so a heading of blanks counts as none and the task gets no
      // section.
      const kf::Text heading = kf::trimmed(*request.sectionHeading);
      if (!heading.empty()) {
        const kf::Text key = kf::lowerDefault(heading);
        if (const auto known = sectionIds.find(key); known != sectionIds.end()) {
          sectionId = known->second;
        } else {
          const std::string name = kf::toUtf8(heading);
          const IdOperation create = [&client, &projectId, &name](std::string current) {
            return client.createSection(std::move(current), *projectId, name);
          };
          auto created = co_await withTodoistRetry(create, token, tokens);
          if (created) {
            // Stored at once, so the next task under this heading reuses the section instead of
            // creating a second one.
            sectionIds[key] = *created;
            sectionId = *created;
          } else {
            // The task is still sent, just without a section. The key is not stored, so the next
            // task under this heading tries to create it again.
            todoistExportLog().error("Failed to create Todoist section '{}': {}", heading,
                              created.error().description());
          }
        }
      }
    }
    auto [taskId, taskError] = co_await send(request, sectionId, std::nullopt);
    if (!taskId) {
      todoistExportLog().error("Todoist task '{}' failed: {}", request.content, taskError->description());
      // Without a parent id the sub-tasks cannot be sent, so they count as failed too: a task with
      // three sub-tasks adds 4.
      tally.fail(*taskError, 1 + static_cast<int64_t>(request.subTasks.size()));
      continue;
    }
    if (taskError) {
      todoistExportLog().error("Todoist task '{}' failed: {}", request.content, taskError->description());
      tally.fail(*taskError);
    } else {
      ++tally.succeeded;
    }
    for (const TodoistTaskRequest& subTask : request.subTasks) {
      // A sub-task is placed by its parent's id, so no section is passed even when the parent has
      // one.
      auto [subId, subError] = co_await send(subTask, std::nullopt, *taskId);
      if (subError) {
        todoistExportLog().error("Todoist sub-task '{}' failed: {}", subTask.content,
                          subError->description());
        tally.fail(*subError);
      } else {
        ++tally.succeeded;
      }
    }
  }
  co_return makeTaskExportResult(tally.succeeded, tally.failed, tally.firstError);
}

}  // namespace kestrow::exporting
