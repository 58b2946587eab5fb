/*
 * Runs one export in sequence: ask for access, build the requests, then write each task followed
 * by its sub-tasks, awaiting every write before the next because children need the handle of their
 * parent. A failed write does not stop the run; it is logged, and the task and sub-task counts and
 * the first error text are combined into the result at the end.
 */
#include "app/export/taskclients/RemindersTaskExport.h"

#include <map>
#include <optional>

#include "app/export/tasks/TaskExportDispatch.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Log.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& remindersExportLog() {
  static const kf::Logger logger("ExportDestinationService");
  return logger;
}

}  // namespace

kf::Task<ExportResult> exportToReminders(std::vector<TaskExportItem> items,
                                         ExportDestination destination,
                                         markup::MetadataValues metadata,
                                         TaskExportContext context, RemindersAPI& reminders) {
  auto access = co_await reminders.requestAccess();
  if (!access) {
    remindersExportLog().error("Reminders access denied: {}", access.error());
    co_return ExportFailure{.message = access.error()};
  }
  std::optional<kf::Text> listName;
  // A folder of nothing but whitespace becomes an empty name, not an unset one; RemindersClient
  // treats both as the default list.
  if (destination.folder) listName = kf::trimmedWhitespaceAndNewlines(*destination.folder);
  const std::vector<RemindersTaskRequest> requests =
      makeRemindersTaskRequest(items, metadata, context, destination.autoAlarmOnDue);
  if (requests.empty()) co_return ExportSuccess{};

  std::map<kf::Text, RemindersTaskHandle> sectionParents;
  int64_t succeeded = 0;
  int64_t failed = 0;
  std::optional<kf::Text> firstError;
  for (const RemindersTaskRequest& request : requests) {
    std::optional<RemindersTaskHandle> parent;
    if (context.groupBySection && request.sectionHeading) {
      const kf::Text heading = kf::trimmed(*request.sectionHeading);
      if (!heading.empty()) {
        // Headings that differ only in case or outer whitespace share one parent: "Work" and "
        // work" both give the key "work", and the parent is titled by whichever came first.
        const kf::Text key = kf::lowerDefault(heading);
        if (const auto known = sectionParents.find(key); known != sectionParents.end()) {
          parent = known->second;
        } else {
          // Named first: GCC 12 mishandles aggregate temporaries in a co_await's arguments.
          RemindersTaskRequest sectionParent{.title = heading};
          auto created =
              co_await reminders.createReminder(std::move(sectionParent), listName, std::nullopt);
          if (created) {
            sectionParents.emplace(key, *created);
            parent = *created;
          } else {
            // The task is still written, just without a parent. The failure is not counted, and as
            // the key is not stored, the next task under this heading tries to create the parent
            // again.
            remindersExportLog().error("Failed to create section parent '{}': {}", heading,
                              created.error());
          }
        }
      }
    }
    // The request is copied, not moved, because its title and sub-tasks are still needed below.
    auto task = co_await reminders.createReminder(request, listName, parent);
    if (!task) {
      remindersExportLog().error("Reminders task '{}' failed: {}", request.title, task.error());
      // Sub-tasks are not attempted without their parent, so they count as failed with it: a task
      // with 3 sub-tasks adds 4.
      failed += 1 + static_cast<int64_t>(request.subTasks.size());
      if (!firstError) firstError = task.error();
      continue;
    }
    ++succeeded;
    for (const RemindersTaskRequest& subTask : request.subTasks) {
      auto written = co_await reminders.createReminder(subTask, listName, *task);
      if (written) {
        ++succeeded;
        continue;
      }
      remindersExportLog().error("Reminders sub-task '{}' failed: {}", subTask.title, written.error());
      ++failed;
      if (!firstError) firstError = written.error();
    }
  }
  co_return makeTaskExportResult(succeeded, failed, firstError);
}

}  // namespace kestrow::exporting
