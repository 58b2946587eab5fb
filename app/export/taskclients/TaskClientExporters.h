#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/export/taskclients/TaskListStore.h"
#include "app/export/taskclients/TodoistTaskExport.h"
#include "app/export/tasks/TaskExportDispatch.h"

namespace kestrow::exporting {

// The task exporters of the program: Todoist through its web API with each destination's
// OAuth sign-in, Reminders through the client the caller hands in.
class TaskClientExporters final : public TaskDestinationExporters {
 public:
  // The Todoist token of a destination; the OAuth service's by default.
  using TokenSourceFactory = std::function<TodoistTokenSource(const kf::Uuid& destination)>;

  TaskClientExporters(net::HttpClient& http, std::string todoistAPI,
                      TokenSourceFactory tokens = oauthTodoistTokens,
                      net::HostPolicy policy = net::HostPolicy::publicHosts());

  kf::Task<ExportResult> exportToTodoist(std::vector<TaskExportItem> items,
                                         ExportDestination destination,
                                         markup::MetadataValues metadata,
                                         TaskExportContext context) override;
  kf::Task<ExportResult> exportToReminders(std::vector<TaskExportItem> items,
                                           ExportDestination destination,
                                           markup::MetadataValues metadata,
                                           TaskExportContext context,
                                           RemindersAPI& reminders) override;

  [[nodiscard]] const TodoistClient& todoist() const { return client_; }

 private:
  TodoistClient client_;
  TokenSourceFactory tokens_;
};

// Where the program's reminders clients keep their reminders: the system's task lists once
// installed at launch. Main thread.
void installTaskListStoreFactory(std::function<std::shared_ptr<TaskListStore>()> factory);
// A fresh reminders client over a fresh store; one whose access always fails with the
// unreachable-store text before a factory is installed.
[[nodiscard]] std::unique_ptr<RemindersAPI> makeRemindersClient();

}  // namespace kestrow::exporting
