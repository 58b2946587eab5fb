#include "app/export/tasks/TodoistTaskRequest.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Iso8601.h"

namespace kestrow::exporting {
namespace {

std::optional<int64_t> todoistPriority(std::optional<markup::MetadataPriority> priority) {
  if (!priority) return std::nullopt;
  switch (*priority) {
    case markup::MetadataPriority::p1:
      return 4;
    case markup::MetadataPriority::p2:
      return 3;
    case markup::MetadataPriority::p3:
      return 2;
  }
  return std::nullopt;
}

// Counts past this are no task length anyone means; they are left out rather than overflow.
constexpr double maximumCount = 9.0e15;

}  // namespace

TodoistDueFields todoistDueFields(const std::optional<markup::MetadataDueDate>& due,
                                  const markup::MetadataDateContext& dates) {
  if (!due || due->rawValue.empty()) return {};
  if (!due->date) return {.dueString = due->rawValue};
  // The raw text is parsed again to learn whether it names a time of day. Just that flag is taken
  // from the second parse; the moment sent is the date already held in the value.
  const auto detected = markup::MetadataDueDate::parseWithDetectorRange(due->rawValue, dates);
  if (detected && detected->hasTime) {
    const std::string text = kf::formatIso8601(*due->date);
    // If formatting gives no text, control falls through and the date is sent as a day instead of
    // being lost.
    if (!text.empty()) return {.dueDatetime = kf::toUtf16(text)};
  }
  return {.dueDate = due->formattedDate(dates)};
}

std::optional<TodoistDuration> todoistDuration(
    const std::optional<markup::MetadataDuration>& duration) {
  if (!duration || !duration->seconds) return std::nullopt;
  const double seconds = *duration->seconds;
  // Written as a negated comparison so that NaN is refused along with zero and negative lengths;
  // infinity needs the separate test.
  if (!(seconds > 0) || !std::isfinite(seconds)) return std::nullopt;
  // 172800 seconds divide evenly and become 2 days. 129600 seconds, a day and a half, do not, and
  // become 2160 minutes.
  if (std::fmod(seconds, 86400.0) == 0) {
    const double days = seconds / 86400.0;
    if (days > maximumCount) return std::nullopt;
    return TodoistDuration{.amount = static_cast<int64_t>(days), .unit = u"day"};
  }
  const double minutes = std::round(seconds / 60.0);
  if (minutes > maximumCount) return std::nullopt;
  // A length of 20 seconds rounds to 0 minutes and is raised to 1, keeping the amount positive.
  return TodoistDuration{.amount = std::max<int64_t>(1, static_cast<int64_t>(minutes)),
                         .unit = u"minute"};
}

TodoistTaskRequest makeTodoistSubTaskRequest(const TaskExportItem& item,
                                             const markup::MetadataValues& metadata,
                                             const std::vector<kf::Text>& destinationTags,
                                             const TaskExportContext& context, bool isSubTask,
                                             const markup::MetadataDateContext& dates) {
  const markup::MetadataValues effective = effectiveTaskMetadata(metadata, item);
  TodoistTaskRequest request{.content = item.title, .isCompleted = item.isCompleted};
  request.priority = todoistPriority(effective.priority());
  auto due = todoistDueFields(effective.dueDate(dates), dates);
  request.dueString = std::move(due.dueString);
  request.dueDate = std::move(due.dueDate);
  request.dueDatetime = std::move(due.dueDatetime);
  if (auto deadline = effective.deadlineDate(dates)) {
    request.deadlineDate = deadline->formattedDate(dates);
  }
  // Amount and unit are set together or not at all, as the request type requires.
  if (auto duration = todoistDuration(effective.duration())) {
    request.durationAmount = duration->amount;
    request.durationUnit = std::move(duration->unit);
  }
  // Starts from the effective tags, unlike the Things builder, which combines the note's tags with
  // the task's own.
  request.labels = combineTaskTags(effective.tags(), destinationTags);
  if (!isSubTask) {
    request.description = makeTaskNotes(item, context, effective);
    if (context.groupBySection) request.sectionHeading = item.sectionHeading;
  }
  // Sub-tasks receive the note's metadata rather than this task's effective values, so a parent's
  // own dates or priority are not inherited. The true argument stays in force at each deeper
  // level, which keeps descriptions and section headings off all of them.
  for (const TaskExportItem& sub : item.subTasks) {
    request.subTasks.push_back(
        makeTodoistSubTaskRequest(sub, metadata, destinationTags, context, true, dates));
  }
  return request;
}

std::vector<TodoistTaskRequest> makeTodoistTaskRequest(const std::vector<TaskExportItem>& items,
                                                       const markup::MetadataValues& metadata,
                                                       const std::vector<kf::Text>& destinationTags,
                                                       const TaskExportContext& context,
                                                       const markup::MetadataDateContext& dates) {
  std::vector<TodoistTaskRequest> requests;
  requests.reserve(items.size());
  for (const TaskExportItem& item : items) {
    requests.push_back(
        makeTodoistSubTaskRequest(item, metadata, destinationTags, context, false, dates));
  }
  return requests;
}

}  // namespace kestrow::exporting
