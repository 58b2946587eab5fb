#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/export/taskclients/TaskListStore.h"
#include "app/export/tasks/RemindersAPI.h"

namespace kestrow::exporting {

enum class RemindersError { accessDenied, noDefaultList };

// The text a user reads.
[[nodiscard]] kf::Text description(RemindersError error);

// Writes reminders into the system's task lists. One client serves one export or one visit of
// the list picker; its handles mean something to it alone. Calls must not overlap.
class RemindersClient final : public RemindersAPI {
 public:
  explicit RemindersClient(std::shared_ptr<TaskListStore> store);

  kf::Task<kf::Expected<void, kf::Text>> requestAccess() override;
  kf::Task<std::vector<kf::Text>> reminderListNames() override;
  kf::Task<kf::Expected<RemindersTaskHandle, kf::Text>> createReminder(
      RemindersTaskRequest request, std::optional<kf::Text> listName,
      std::optional<RemindersTaskHandle> parent) override;

  // The to-do a request becomes (without list or parent); due and start times in the local
  // time zone, to the minute.
  [[nodiscard]] static TaskListTodo todoFromRequest(const RemindersTaskRequest& request);

 private:
  struct Written {
    TaskList list;
    std::string id;
  };

  [[nodiscard]] kf::Task<std::optional<TaskList>> targetList(std::optional<kf::Text> listName);

  std::shared_ptr<TaskListStore> store_;
  std::map<kf::Uuid, Written> reminders_;
};

}  // namespace kestrow::exporting
