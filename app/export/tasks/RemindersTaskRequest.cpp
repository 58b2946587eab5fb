/*
 * Maps exported task items to reminder requests, one tree of requests per top-level item. For each
 * item the export's metadata is merged with the item's own, and priority, dates, alarm, link,
 * location, recurrence and notes are read from the merged values. Sub-tasks go through the same
 * mapping recursively.
 */
#include "app/export/tasks/RemindersTaskRequest.h"

#include "platform/base/UrlComponents.h"

namespace kestrow::exporting {
namespace {

// Spreads the three levels over the 1 to 9 scale, where 1 is the most urgent: p1 gives 1, p2 gives
// 5, p3 gives 9. Without a priority the field stays absent.
std::optional<int64_t> remindersPriority(std::optional<markup::MetadataPriority> priority) {
  if (!priority) return std::nullopt;
  switch (*priority) {
    case markup::MetadataPriority::p1:
      return 1;
    case markup::MetadataPriority::p2:
      return 5;
    case markup::MetadataPriority::p3:
      return 9;
  }
  return std::nullopt;
}

// An explicit remind value wins over the automatic alarm. With an offset of -600 and a due date,
// the alarm stays relative; without a due date and with `now` at 12:00, it becomes a fixed alarm
// at 11:50.
std::vector<RemindersTaskRequest::Alarm> alarmsFor(
    const std::optional<markup::MetadataAlarm>& remind, const std::optional<kf::Date>& due,
    bool autoAlarmOnDue, kf::Date now) {
  using Alarm = RemindersTaskRequest::Alarm;
  if (remind && remind->kind) {
    if (const auto* absolute = std::get_if<markup::MetadataAlarm::Absolute>(&*remind->kind)) {
      return {Alarm{RemindersTaskRequest::AbsoluteDate{absolute->date}}};
    }
    const double offset = std::get<markup::MetadataAlarm::RelativeOffset>(*remind->kind).seconds;
    if (due) return {Alarm{RemindersTaskRequest::RelativeOffset{offset}}};
    return {Alarm{RemindersTaskRequest::AbsoluteDate{now.addingSeconds(offset)}}};
  }
  if (due && autoAlarmOnDue) return {Alarm{RemindersTaskRequest::AbsoluteDate{*due}}};
  return {};
}

RemindersTaskRequest mapTask(const TaskExportItem& item, const markup::MetadataValues& metadata,
                             const TaskExportContext& context, bool autoAlarmOnDue,
                             const markup::MetadataDateContext& dates) {
  const markup::MetadataValues effective = effectiveTaskMetadata(metadata, item);
  RemindersTaskRequest request{.title = item.title, .isCompleted = item.isCompleted};
  request.priority = remindersPriority(effective.priority());
  // Has to be set before the alarms are worked out, since `alarmsFor` reads the due date from the
  // request.
  if (auto due = effective.dueDate(dates)) request.dueDate = due->date;
  if (auto when = effective.whenDate(dates)) request.startDate = when->date;
  request.alarms = alarmsFor(effective.remindAlarm(), request.dueDate, autoAlarmOnDue, dates.now());
  if (auto url = effective.url(); url && !url->empty()) {
    std::string text = kf::toUtf8(*url);
    // Text that does not parse as a URL is dropped, and the rest of the task is still exported.
    if (kf::UrlComponents::parse(std::string_view(text))) request.url = std::move(text);
  }
  if (auto location = effective.location(); location && !location->empty()) {
    request.location = std::move(location);
  }
  request.recurrence = effective.recurrence();
  request.notes = makeTaskNotes(item, context, effective);
  if (context.groupBySection) request.sectionHeading = item.sectionHeading;
  for (const TaskExportItem& sub : item.subTasks) {
    // Passes the export's `metadata`, not `effective`; otherwise a parent's own values would leak
    // into its sub-tasks.
    request.subTasks.push_back(mapTask(sub, metadata, context, autoAlarmOnDue, dates));
  }
  return request;
}

}  // namespace

std::vector<RemindersTaskRequest> makeRemindersTaskRequest(
    const std::vector<TaskExportItem>& items, const markup::MetadataValues& metadata,
    const TaskExportContext& context, bool autoAlarmOnDue,
    const markup::MetadataDateContext& dates) {
  std::vector<RemindersTaskRequest> requests;
  requests.reserve(items.size());
  for (const TaskExportItem& item : items) {
    requests.push_back(mapTask(item, metadata, context, autoAlarmOnDue, dates));
  }
  return requests;
}

}  // namespace kestrow::exporting
