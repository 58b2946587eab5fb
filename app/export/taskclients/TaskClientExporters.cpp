#include "app/export/taskclients/TaskClientExporters.h"

#include <utility>

#include "app/export/taskclients/RemindersClient.h"
#include "app/export/taskclients/RemindersTaskExport.h"

namespace kestrow::exporting {
namespace {

// No task lists at all: the store cannot be reached.
class UnreachableTaskListStore final : public TaskListStore {
 public:
  // RemindersClient replaces this text with its own access message, so it does not reach the user
  // that way.
  kf::Task<kf::Expected<void, kf::Text>> connect() override {
    co_return kf::unexpected(kf::Text(u"no task list store"));
  }
  kf::Task<std::vector<TaskList>> taskLists() override { co_return std::vector<TaskList>(); }
  // With no default and no named lists, RemindersClient stops at the missing list and does not get
  // as far as saveTodo.
  kf::Task<std::optional<TaskList>> defaultTaskList() override { co_return std::nullopt; }
  kf::Task<kf::Expected<std::string, kf::Text>> saveTodo(TaskList, TaskListTodo) override {
    co_return kf::unexpected(description(RemindersError::accessDenied));
  }
};

// A function-local static is built on first use, so the factory can be installed whatever the
// order in which other globals are initialised. It starts out empty.
std::function<std::shared_ptr<TaskListStore>()>& storeFactory() {
  static std::function<std::shared_ptr<TaskListStore>()> factory;
  return factory;
}

}  // namespace

TaskClientExporters::TaskClientExporters(net::HttpClient& http, std::string todoistAPI,
                                         TokenSourceFactory tokens, net::HostPolicy policy)
    : client_(http, std::move(todoistAPI), std::move(policy)), tokens_(std::move(tokens)) {}

kf::Task<ExportResult> TaskClientExporters::exportToTodoist(std::vector<TaskExportItem> items,
                                                            ExportDestination destination,
                                                            markup::MetadataValues metadata,
                                                            TaskExportContext context) {
  // Has to come before the call below, which moves destination away.
  TodoistTokenSource tokens = tokens_(destination.uuid);
  // The namespace is spelled out because the bare name would find this member function instead of
  // the free one.
  co_return co_await exporting::exportToTodoist(std::move(items), std::move(destination),
                                                std::move(metadata), std::move(context), client_,
                                                std::move(tokens));
}

kf::Task<ExportResult> TaskClientExporters::exportToReminders(std::vector<TaskExportItem> items,
                                                              ExportDestination destination,
                                                              markup::MetadataValues metadata,
                                                              TaskExportContext context,
                                                              RemindersAPI& reminders) {
  // reminders is passed on by reference, so the caller must keep it alive until the task has
  // finished.
  co_return co_await exporting::exportToReminders(std::move(items), std::move(destination),
                                                  std::move(metadata), std::move(context),
                                                  reminders);
}

void installTaskListStoreFactory(std::function<std::shared_ptr<TaskListStore>()> factory) {
  // Affects only clients made afterwards; existing ones keep the store they were given. An empty
  // function brings back the unreachable store.
  storeFactory() = std::move(factory);
}

std::unique_ptr<RemindersAPI> makeRemindersClient() {
  const auto& factory = storeFactory();
  std::shared_ptr<TaskListStore> store =
      factory ? factory() : std::make_shared<UnreachableTaskListStore>();
  return std::make_unique<RemindersClient>(std::move(store));
}

}  // namespace kestrow::exporting
