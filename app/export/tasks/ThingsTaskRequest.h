#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/export/model/ExportVocabulary.h"
#include "app/export/tasks/TaskExportContext.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataDueDate.h"
#include "platform/base/Json.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

// One to-do as the Things JSON command carries it.
struct ThingsTaskRequest {
  kf::Text title;
  bool isCompleted = false;
  std::optional<kf::Text> when;
  // "yyyy-MM-dd": the deadline, else the due date.
  std::optional<kf::Text> deadline;
  std::vector<kf::Text> tags;
  std::optional<kf::Text> notes;
  // Only when the export groups by section.
  std::optional<kf::Text> heading;
  std::vector<ThingsTaskRequest> subTasks;
};

// One to-do per item, in order. Tags: the note's tags and the task's own, then the destination's
// `configuredTags` text, combined as `mode` says.
[[nodiscard]] std::vector<ThingsTaskRequest> makeThingsTaskRequest(
    const std::vector<TaskExportItem>& items, const std::optional<kf::Text>& configuredTags,
    const std::vector<kf::Text>& noteTags, TagMergeMode mode,
    const markup::MetadataValues& metadata, const TaskExportContext& context,
    const markup::MetadataDateContext& dates = markup::MetadataDateContext::current());
[[nodiscard]] std::vector<ThingsTaskRequest> makeThingsSubTaskRequests(
    const std::vector<TaskExportItem>& items, const std::optional<kf::Text>& configuredTags,
    const std::vector<kf::Text>& noteTags, TagMergeMode mode,
    const markup::MetadataValues& metadata, const TaskExportContext& context,
    const markup::MetadataDateContext& dates = markup::MetadataDateContext::current());
[[nodiscard]] ThingsTaskRequest makeThingsSubTaskRequest(
    const TaskExportItem& item, const std::optional<kf::Text>& configuredTags,
    const std::vector<kf::Text>& noteTags, TagMergeMode mode,
    const markup::MetadataValues& metadata, const TaskExportContext& context,
    const markup::MetadataDateContext& dates = markup::MetadataDateContext::current());

// The scheduling of a to-do: one of Things' words ("today", "tomorrow", "evening", "anytime",
// "someday", any case), an internet date-time as written, or the day of a date; nothing for text
// that reads as neither.
[[nodiscard]] std::optional<kf::Text> thingsWhenValue(
    const std::optional<markup::MetadataDueDate>& when,
    const markup::MetadataDateContext& dates = markup::MetadataDateContext::current());

// Whether a list or heading name is a Things identifier: 22 letters and digits, or a UUID.
[[nodiscard]] bool isThingsIdentifier(kf::TextView text);

[[nodiscard]] kf::Json thingsChecklistItemObject(kf::TextView title, bool isCompleted);
// A to-do object; with a list name that is not blank it goes into that list (by identifier
// when it is one). Only the direct sub-tasks are written, as checklist items.
[[nodiscard]] kf::Json thingsToDoObject(const ThingsTaskRequest& request,
                                        const std::optional<kf::Text>& listName);
// The compact JSON array of the requests' to-dos; "[]" when it cannot be written.
[[nodiscard]] kf::Text makeThingsJSON(const std::vector<ThingsTaskRequest>& requests,
                                      const std::optional<kf::Text>& listName);

}  // namespace kestrow::exporting
