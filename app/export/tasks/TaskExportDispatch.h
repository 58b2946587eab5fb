#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/tasks/RemindersAPI.h"
#include "app/export/tasks/TaskExportContext.h"
#include "platform/base/Task.h"

namespace kestrow::exporting {

// The task exporters that talk to a web service or the reminders store. Main thread.
class TaskDestinationExporters {
 public:
  virtual ~TaskDestinationExporters() = default;
  virtual kf::Task<ExportResult> exportToTodoist(std::vector<TaskExportItem> items,
                                                 ExportDestination destination,
                                                 markup::MetadataValues metadata,
                                                 TaskExportContext context) = 0;
  virtual kf::Task<ExportResult> exportToReminders(std::vector<TaskExportItem> items,
                                                   ExportDestination destination,
                                                   markup::MetadataValues metadata,
                                                   TaskExportContext context,
                                                   RemindersAPI& reminders) = 0;
};

// Exporters for destinations this build cannot reach yet: each answers "<name>: this
// destination is not available yet".
[[nodiscard]] TaskDestinationExporters& unavailableTaskDestinationExporters();

// The exporters the program installed at launch; the unavailable ones until then. Main thread.
[[nodiscard]] TaskDestinationExporters& installedTaskDestinationExporters();
void installTaskDestinationExporters(std::shared_ptr<TaskDestinationExporters> exporters);

// The outcome of a task export that sent `sent` tasks and failed `failed`: success when none
// failed; a failure when none was sent ("Export failed" without a message); partial otherwise
// ("Unknown error" without a message).
[[nodiscard]] ExportResult makeTaskExportResult(int64_t sent, int64_t failed,
                                                const std::optional<kf::Text>& firstError);

// Sends the tasks of a note to a Todoist, Things or Reminders destination (with the note's
// metadata only when the destination emits metadata); any other destination fails with
// "Unknown task destination". `reminders` is used for a Reminders destination only.
[[nodiscard]] kf::Task<ExportResult> exportTasks(std::vector<TaskExportItem> items,
                                                 ExportDestination destination, kf::Text noteTitle,
                                                 std::optional<kf::Text> noteLinkName,
                                                 markup::MetadataValues metadata,
                                                 RemindersAPI& reminders,
                                                 TaskDestinationExporters& exporters);

}  // namespace kestrow::exporting
