#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// One of the user's task lists.
struct TaskList {
  // The store's identifier of the list.
  std::string id;
  kf::Text title;
  bool operator==(const TaskList&) const = default;
};

// A wall-clock minute without a time zone (a floating time).
struct FloatingMinute {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  bool operator==(const FloatingMinute&) const = default;
};

// One to-do as the store writes it.
struct TaskListTodo {
  struct AbsoluteAlarm {
    kf::Date date;
    bool operator==(const AbsoluteAlarm&) const = default;
  };
  // Seconds after the due moment (negative: before it).
  struct RelativeAlarm {
    int64_t seconds = 0;
    bool operator==(const RelativeAlarm&) const = default;
  };
  enum class Frequency { daily, weekly, monthly, yearly };
  struct Recurrence {
    Frequency frequency = Frequency::daily;
    // At least 1.
    int64_t interval = 1;
    std::optional<kf::Date> until;
    bool operator==(const Recurrence&) const = default;
  };

  kf::Text summary;
  bool completed = false;
  std::optional<int64_t> priority;
  std::optional<kf::Text> description;
  std::optional<FloatingMinute> due;
  std::optional<FloatingMinute> start;
  std::optional<std::string> url;
  std::optional<kf::Text> location;
  std::vector<std::variant<AbsoluteAlarm, RelativeAlarm>> alarms;
  std::optional<Recurrence> recurrence;
  // The store id of the to-do this one is filed under, in the same list.
  std::optional<std::string> parentId;
  bool operator==(const TaskListTodo&) const = default;
};

// The system's task lists. One call at a time; main thread (the work may leave it).
class TaskListStore {
 public:
  virtual ~TaskListStore() = default;
  // Reaches the store; an error says why it cannot.
  virtual kf::Task<kf::Expected<void, kf::Text>> connect() = 0;
  // The lists in the store's order; empty when there are none or the store is unreachable.
  virtual kf::Task<std::vector<TaskList>> taskLists() = 0;
  // The list new to-dos go to; none when none is configured.
  virtual kf::Task<std::optional<TaskList>> defaultTaskList() = 0;
  // Writes the to-do into the list and gives its id in the store.
  virtual kf::Task<kf::Expected<std::string, kf::Text>> saveTodo(TaskList list,
                                                                 TaskListTodo todo) = 0;
};

}  // namespace kestrow::exporting
