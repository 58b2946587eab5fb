#pragma once

#include <memory>
#include <string>

#include "app/export/taskclients/TaskListStore.h"

namespace kestrow::platform {

// The desktop's task lists in Evolution Data Server: the task-list sources of its registry,
// the registry's default task list, and each to-do written as a VTODO through a calendar client
// of its list. Every call runs on a worker thread; calls on one store must not overlap.
class EdsTaskListStore final : public exporting::TaskListStore {
 public:
  EdsTaskListStore();
  ~EdsTaskListStore() override;
  EdsTaskListStore(const EdsTaskListStore&) = delete;
  EdsTaskListStore& operator=(const EdsTaskListStore&) = delete;

  kf::Task<kf::Expected<void, kf::Text>> connect() override;
  kf::Task<std::vector<exporting::TaskList>> taskLists() override;
  kf::Task<std::optional<exporting::TaskList>> defaultTaskList() override;
  kf::Task<kf::Expected<std::string, kf::Text>> saveTodo(exporting::TaskList list,
                                                         exporting::TaskListTodo todo) override;

  // The iCalendar text of the to-do's VTODO (without a UID: the store gives it one).
  [[nodiscard]] static std::string vtodoText(const exporting::TaskListTodo& todo);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kestrow::platform
