/*
 * Stands in for the system's task lists in tests: public fields set the lists, the default list,
 * one refused title and whether connecting works, and each accepted save is appended to a log that
 * the test reads back.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/export/taskclients/TaskListStore.h"

namespace kestrow::exporting::test {

// Task lists in memory; saved to-dos are kept with the id of their list.
class FakeTaskListStore final : public TaskListStore {
 public:
  struct Saved {
    std::string listId;
    TaskListTodo todo;
  };

  kf::Task<kf::Expected<void, kf::Text>> connect() override {
    ++connects;
    if (!reachable) co_return kf::unexpected(kf::Text(u"unreachable"));
    co_return kf::Expected<void, kf::Text>();
  }
  kf::Task<std::vector<TaskList>> taskLists() override { co_return lists; }
  kf::Task<std::optional<TaskList>> defaultTaskList() override { co_return defaultList; }
  kf::Task<kf::Expected<std::string, kf::Text>> saveTodo(TaskList list,
                                                         TaskListTodo todo) override {
    if (failTitle && todo.summary == *failTitle) co_return kf::unexpected(kf::Text(u"refused"));
    saved.push_back(Saved{.listId = list.id, .todo = std::move(todo)});
    co_return "todo" + std::to_string(saved.size());
  }

  // l2 and l3 differ only in case, so a case-blind lookup of WORK fits both.
  std::vector<TaskList> lists = {{"l1", u"Inbox"}, {"l2", u"Work"}, {"l3", u"work"}};
  std::optional<TaskList> defaultList = TaskList{"l2", u"Work"};
  std::vector<Saved> saved;
  std::optional<kf::Text> failTitle;
  bool reachable = true;
  int connects = 0;
};

}  // namespace kestrow::exporting::test
