#pragma once

#include <vector>

#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/tasks/RemindersAPI.h"
#include "app/export/tasks/TaskExportContext.h"
#include "platform/base/Task.h"

namespace kestrow::exporting {

// Writes a note's tasks as reminders into the destination's list (the default list when it
// names none), each task's sub-tasks under it and, when the destination groups by section, the
// tasks of a heading under a reminder named after it. Never throws.
[[nodiscard]] kf::Task<ExportResult> exportToReminders(std::vector<TaskExportItem> items,
                                                       ExportDestination destination,
                                                       markup::MetadataValues metadata,
                                                       TaskExportContext context,
                                                       RemindersAPI& reminders);

}  // namespace kestrow::exporting
