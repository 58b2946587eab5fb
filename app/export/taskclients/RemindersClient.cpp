/*
 * Converts reminder requests into to-dos and saves them through a task list store, which does the
 * real reading and writing. Each saved to-do is remembered with its list under a random handle,
 * and a later request that passes this handle as its parent is nested under that to-do in the same
 * list. A parent therefore has to be created, and its result awaited, before its children.
 * Failures come back as text for the user, not as exceptions thrown here.
 */
#include "app/export/taskclients/RemindersClient.h"

#include <cmath>
#include <utility>

#include "platform/base/Calendar.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Overloaded.h"

namespace kestrow::exporting {
namespace {

// Keeps the calendar fields without zone or seconds, so 14:30:45 becomes 14:30. A date the
// calendar cannot split gives nullopt, and the to-do then simply lacks that due or start time.
std::optional<FloatingMinute> floatingMinute(const kf::Calendar& calendar, kf::Date date) {
  const auto parts = calendar.components(date);
  if (!parts) return std::nullopt;
  return FloatingMinute{.year = parts->year,
                        .month = parts->month,
                        .day = parts->day,
                        .hour = parts->hour,
                        .minute = parts->minute};
}

TaskListTodo::Frequency todoFrequency(markup::MetadataRecurrence::Frequency frequency) {
  using F = markup::MetadataRecurrence::Frequency;
  switch (frequency) {
    case F::daily:
      return TaskListTodo::Frequency::daily;
    case F::weekly:
      return TaskListTodo::Frequency::weekly;
    case F::monthly:
      return TaskListTodo::Frequency::monthly;
    case F::yearly:
      return TaskListTodo::Frequency::yearly;
  }
  // Reached only by a value outside the enumerators. With no default label in the switch,
  // compilers can warn when a new frequency is left unhandled.
  return TaskListTodo::Frequency::daily;
}

}  // namespace

kf::Text description(RemindersError error) {
  switch (error) {
    case RemindersError::accessDenied:
      return u"Kestrow can't reach your task lists. Reminders are kept in the system's task "
             u"lists (Evolution Data Server); make sure it is running.";
    case RemindersError::noDefaultList:
      return u"No default task list is configured. Choose one in your task list application, or "
             u"specify a list name in Kestrow's destination settings.";
  }
  return {};
}

RemindersClient::RemindersClient(std::shared_ptr<TaskListStore> store) : store_(std::move(store)) {}

kf::Task<kf::Expected<void, kf::Text>> RemindersClient::requestAccess() {
  auto connected = co_await store_->connect();
  // The store's own error text is dropped here; the caller gets the fixed access text instead.
  if (!connected) co_return kf::unexpected(description(RemindersError::accessDenied));
  co_return kf::Expected<void, kf::Text>();
}

kf::Task<std::vector<kf::Text>> RemindersClient::reminderListNames() {
  std::vector<kf::Text> names;
  std::vector<TaskList> lists = co_await store_->taskLists();
  for (TaskList& list : lists) names.push_back(std::move(list.title));
  co_return names;
}

// Notes and location that are present but empty stay unset, so the to-do does not carry blank
// fields.
TaskListTodo RemindersClient::todoFromRequest(const RemindersTaskRequest& request) {
  const kf::Calendar calendar = kf::Calendar::gregorian();
  TaskListTodo todo;
  todo.summary = request.title;
  todo.completed = request.isCompleted;
  todo.priority = request.priority;
  if (request.notes && !request.notes->empty()) todo.description = request.notes;
  if (request.dueDate) todo.due = floatingMinute(calendar, *request.dueDate);
  if (request.startDate) todo.start = floatingMinute(calendar, *request.startDate);
  todo.url = request.url;
  if (request.location && !request.location->empty()) todo.location = request.location;
  for (const RemindersTaskRequest::Alarm& alarm : request.alarms) {
    std::visit(kf::Overloaded{
                   [&](const RemindersTaskRequest::AbsoluteDate& at) {
                     todo.alarms.emplace_back(TaskListTodo::AbsoluteAlarm{.date = at.date});
                   },
                   [&](const RemindersTaskRequest::RelativeOffset& offset) {
                     // Rounding NaN or infinity to an integer has no defined value, so such an
                     // alarm is left out while the others are kept. An offset of -899.6 becomes
                     // -900.
                     if (!std::isfinite(offset.seconds)) return;
                     todo.alarms.emplace_back(TaskListTodo::RelativeAlarm{
                         .seconds = static_cast<int64_t>(std::llround(offset.seconds))});
                   }},
               alarm);
  }
  // A recurrence without a frequency is dropped whole. An interval below 1 is raised to 1, so 0 or
  // -3 repeats at every period.
  if (request.recurrence && request.recurrence->frequency) {
    todo.recurrence = TaskListTodo::Recurrence{
        .frequency = todoFrequency(*request.recurrence->frequency),
        .interval = std::max<int64_t>(1, request.recurrence->interval),
        .until = request.recurrence->untilDate};
  }
  return todo;
}

// The first list whose title matches, ignoring case, wins. A name that matches nothing is not an
// error: it falls back to the default list, as a missing or empty name does. The result is nullopt
// only when there is no default list either.
kf::Task<std::optional<TaskList>> RemindersClient::targetList(std::optional<kf::Text> listName) {
  if (listName && !listName->empty()) {
    std::vector<TaskList> lists = co_await store_->taskLists();
    for (TaskList& list : lists) {
      if (kf::localizedCiCompare(list.title, *listName) == 0) co_return std::move(list);
    }
  }
  co_return co_await store_->defaultTaskList();
}

kf::Task<kf::Expected<RemindersTaskHandle, kf::Text>> RemindersClient::createReminder(
    RemindersTaskRequest request, std::optional<kf::Text> listName,
    std::optional<RemindersTaskHandle> parent) {
  TaskListTodo todo = todoFromRequest(request);
  std::optional<TaskList> list;
  if (parent) {
    // A known parent decides the list and listName is ignored, so parent and child cannot end up
    // in different lists. A handle this client did not issue is passed over, and the reminder is
    // written at the top level of the list listName selects.
    if (const auto found = reminders_.find(parent->id); found != reminders_.end()) {
      list = found->second.list;
      todo.parentId = found->second.id;
    }
  }
  if (!list) list = co_await targetList(std::move(listName));
  if (!list) co_return kf::unexpected(description(RemindersError::noDefaultList));
  auto saved = co_await store_->saveTodo(*list, std::move(todo));
  if (!saved) co_return kf::unexpected(std::move(saved.error()));
  // Recorded only after the save succeeded, so a handle always leads to a stored to-do. The
  // store's identifier stays in the map and the caller sees only the random one.
  const RemindersTaskHandle handle{.id = kf::Uuid::random()};
  reminders_.emplace(handle.id, Written{.list = std::move(*list), .id = std::move(*saved)});
  co_return handle;
}

}  // namespace kestrow::exporting
