#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/export/tasks/TaskExportContext.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataDueDate.h"
#include "core/markup/MetadataDuration.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// What the Todoist client sends to create one task (and, nested, its sub-tasks).
struct TodoistTaskRequest {
  kf::Text content;
  bool isCompleted = false;
  // 4 for p1, 3 for p2, 2 for p3.
  std::optional<int64_t> priority;
  // At most one of the three due fields is set.
  std::optional<kf::Text> dueString;
  std::optional<kf::Text> dueDate;
  std::optional<kf::Text> dueDatetime;
  std::optional<kf::Text> deadlineDate;
  // "minute" or "day"; the amount is at least 1 and present exactly when the unit is.
  std::optional<int64_t> durationAmount;
  std::optional<kf::Text> durationUnit;
  std::vector<kf::Text> labels;
  // Top-level tasks only.
  std::optional<kf::Text> description;
  std::optional<kf::Text> sectionHeading;
  std::vector<TodoistTaskRequest> subTasks;
};

struct TodoistDueFields {
  std::optional<kf::Text> dueString;
  std::optional<kf::Text> dueDate;
  std::optional<kf::Text> dueDatetime;

  bool operator==(const TodoistDueFields&) const = default;
};

// A date with a time of day (an internet date-time, or a phrase naming a time) goes as a UTC
// date-time, any other date as its day, and text that reads as no date as written.
[[nodiscard]] TodoistDueFields todoistDueFields(
    const std::optional<markup::MetadataDueDate>& due,
    const markup::MetadataDateContext& dates = markup::MetadataDateContext::current());

struct TodoistDuration {
  int64_t amount = 0;
  kf::Text unit;

  bool operator==(const TodoistDuration&) const = default;
};

// Whole days as "day", anything else in minutes (rounded, at least 1); nothing for no length,
// a length not above zero, or one too long to count.
[[nodiscard]] std::optional<TodoistDuration> todoistDuration(
    const std::optional<markup::MetadataDuration>& duration);

// One request per item, in order, sub-tasks nested to any depth. `destinationTags` are the
// destination's configured tags, always appended to each task's labels.
[[nodiscard]] std::vector<TodoistTaskRequest> makeTodoistTaskRequest(
    const std::vector<TaskExportItem>& items, const markup::MetadataValues& metadata,
    const std::vector<kf::Text>& destinationTags, const TaskExportContext& context,
    const markup::MetadataDateContext& dates = markup::MetadataDateContext::current());

// One task and its sub-tasks; a sub-task has neither description nor section heading.
[[nodiscard]] TodoistTaskRequest makeTodoistSubTaskRequest(
    const TaskExportItem& item, const markup::MetadataValues& metadata,
    const std::vector<kf::Text>& destinationTags, const TaskExportContext& context, bool isSubTask,
    const markup::MetadataDateContext& dates = markup::MetadataDateContext::current());

}  // namespace kestrow::exporting
