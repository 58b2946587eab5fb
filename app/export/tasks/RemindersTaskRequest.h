#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/export/tasks/TaskExportContext.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataRecurrence.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// What the reminders client writes into one reminder (and, nested, its sub-tasks).
struct RemindersTaskRequest {
  // Fires at a moment.
  struct AbsoluteDate {
    kf::Date date;
    bool operator==(const AbsoluteDate&) const = default;
  };
  // Fires this many seconds after the reminder's due moment (negative: before it).
  struct RelativeOffset {
    double seconds = 0;
    bool operator==(const RelativeOffset&) const = default;
  };
  using Alarm = std::variant<AbsoluteDate, RelativeOffset>;

  kf::Text title;
  bool isCompleted = false;
  // 1, 5 or 9 (high, medium, low).
  std::optional<int64_t> priority;
  std::optional<kf::Date> dueDate;
  std::optional<kf::Date> startDate;
  std::optional<kf::Text> notes;
  // At most one.
  std::vector<Alarm> alarms;
  std::optional<markup::MetadataRecurrence> recurrence;
  // A text that reads as a URL.
  std::optional<std::string> url;
  std::optional<kf::Text> location;
  // Only when the export groups by section: the reminder is filed under that section's parent.
  std::optional<kf::Text> sectionHeading;
  std::vector<RemindersTaskRequest> subTasks;
};

// One request per item, in order, sub-tasks nested to any depth. The alarm is the "remind"
// value's (an offset without a due date counts from the moment of mapping), else one at the due
// date when `autoAlarmOnDue` is set.
[[nodiscard]] std::vector<RemindersTaskRequest> makeRemindersTaskRequest(
    const std::vector<TaskExportItem>& items, const markup::MetadataValues& metadata,
    const TaskExportContext& context, bool autoAlarmOnDue,
    const markup::MetadataDateContext& dates = markup::MetadataDateContext::current());

}  // namespace kestrow::exporting
