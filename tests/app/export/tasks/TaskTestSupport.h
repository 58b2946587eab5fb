/*
 * Gives the task export tests short ways to build metadata, tasks and a plain context, and a fixed
 * moment to read dates against. task() passes its lines through meta(), so tests write metadata as
 * it stands in a note.
 */
#pragma once

#include <optional>
#include <vector>

#include "app/export/tasks/TaskExportContext.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Clock.h"
#include "platform/base/Iso8601.h"

namespace kestrow::exporting::testing {

// Metadata from "key=value" lines.
inline markup::MetadataValues meta(std::vector<kf::Text> lines) {
  return markup::MetadataValues::parseLines(lines);
}

// The defaults describe an open task without heading, sub-tasks or metadata. The metadata is the
// task's own; the export's is passed separately.
inline TaskExportItem task(kf::Text title, std::vector<kf::Text> metadata = {},
                           std::optional<kf::Text> heading = std::nullopt,
                           std::vector<TaskExportItem> subTasks = {}, bool completed = false) {
  return TaskExportItem{.title = std::move(title),
                        .isCompleted = completed,
                        .sectionHeading = std::move(heading),
                        .subTasks = std::move(subTasks),
                        .scopedMetadata = meta(std::move(metadata))};
}

// Wednesday 13 May 2026, 10:17 in Berlin.
class TaskDates {
 public:
  kf::FakeClock clock{*kf::parseIso8601("2026-05-13T10:17:00+02:00")};
  // Holds the address of the clock above, so the two must stay in the same object: a copy of
  // TaskDates would still point at the first one's clock. The zone matters because words such as
  // "today" depend on the local day.
  markup::MetadataDateContext dates{
      .clock = &clock, .calendar = kf::Calendar::gregorian(*kf::TimeZone::named("Europe/Berlin"))};
};

// Grouping and backlinks are off, so neither adds anything to a request.
inline TaskExportContext plainContext() {
  return TaskExportContext{.noteTitle = u"Plan", .groupBySection = false, .includeBacklink = false};
}

}  // namespace kestrow::exporting::testing
