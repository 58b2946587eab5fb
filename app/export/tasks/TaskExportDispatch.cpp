#include "app/export/tasks/TaskExportDispatch.h"

#include "app/export/tasks/ThingsTaskExport.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Log.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& dispatchLog() {
  static const kf::Logger logger("ExportDestinationService");
  return logger;
}

// Both methods ignore the tasks and finish with a failure that names the destination, so callers
// need no special case for a missing exporter.
class UnavailableTaskDestinationExporters final : public TaskDestinationExporters {
 public:
  kf::Task<ExportResult> exportToTodoist(std::vector<TaskExportItem>, ExportDestination destination,
                                         markup::MetadataValues, TaskExportContext) override {
    co_return unavailable(destination);
  }
  kf::Task<ExportResult> exportToReminders(std::vector<TaskExportItem>,
                                           ExportDestination destination, markup::MetadataValues,
                                           TaskExportContext, RemindersAPI&) override {
    co_return unavailable(destination);
  }

 private:
  static ExportResult unavailable(const ExportDestination& destination) {
    return ExportFailure{.message =
                             destination.displayName + u": this destination is not available yet"};
  }
};

}  // namespace

TaskDestinationExporters& unavailableTaskDestinationExporters() {
  static UnavailableTaskDestinationExporters exporters;
  return exporters;
}

namespace {

// The slot is created on first use, so it can be reached from other static initialisers whatever
// their order.
std::shared_ptr<TaskDestinationExporters>& installedExporters() {
  static std::shared_ptr<TaskDestinationExporters> exporters;
  return exporters;
}

}  // namespace

// The reference does not keep the exporters alive. Installing others drops the slot's ownership,
// so do not hold on to the reference across an install.
TaskDestinationExporters& installedTaskDestinationExporters() {
  const auto& installed = installedExporters();
  return installed ? *installed : unavailableTaskDestinationExporters();
}

// Passing null empties the slot and brings back the unavailable exporters.
void installTaskDestinationExporters(std::shared_ptr<TaskDestinationExporters> exporters) {
  installedExporters() = std::move(exporters);
}

// Failures are checked first, so an export with nothing to send (0 sent, 0 failed) counts as a
// success. With 2 failed, 0 sent gives a failure and 3 sent gives a partial result.
ExportResult makeTaskExportResult(int64_t sent, int64_t failed,
                                  const std::optional<kf::Text>& firstError) {
  if (failed <= 0) return ExportSuccess{};
  if (sent <= 0) return ExportFailure{.message = firstError.value_or(u"Export failed")};
  return ExportPartial{
      .succeeded = sent, .failed = failed, .firstError = firstError.value_or(u"Unknown error")};
}

// The values live in the coroutine itself, but `reminders` and `exporters` are references and must
// outlive the returned task.
kf::Task<ExportResult> exportTasks(std::vector<TaskExportItem> items, ExportDestination destination,
                                   kf::Text noteTitle, std::optional<kf::Text> noteLinkName,
                                   markup::MetadataValues metadata, RemindersAPI& reminders,
                                   TaskDestinationExporters& exporters) {
  using interchange::ExportPreset;
  // An id that is not a known preset gives no value, which equals none of the presets below and so
  // ends in the error at the bottom.
  const std::optional<ExportPreset> preset =
      interchange::exportPresetFromRawValue(destination.presetId);
  TaskExportContext context{.noteTitle = std::move(noteTitle),
                            .noteLinkName = std::move(noteLinkName),
                            .groupBySection = destination.groupBySection,
                            .includeBacklink = destination.includeBacklink};
  // The context and this choice read `destination` before a branch below moves it away.
  markup::MetadataValues chosen =
      destination.emitMetadata ? std::move(metadata) : markup::MetadataValues::empty();
  if (preset == ExportPreset::reminders) {
    co_return co_await exporters.exportToReminders(
        std::move(items), std::move(destination), std::move(chosen), std::move(context), reminders);
  }
  if (preset == ExportPreset::things) {
    co_return co_await buildThingsURLs(std::move(items), std::move(destination), std::move(chosen),
                                       std::move(context));
  }
  if (preset == ExportPreset::todoist) {
    co_return co_await exporters.exportToTodoist(std::move(items), std::move(destination),
                                                 std::move(chosen), std::move(context));
  }
  // Known presets that are not task destinations end up here too. Each branch above returns, so
  // `destination` has not been moved from and its id can still be logged.
  dispatchLog().error("Unknown task destination: {}", kf::pub(kf::toUtf8(destination.presetId)));
  co_return ExportFailure{.message = kf::Text(u"Unknown task destination")};
}

}  // namespace kestrow::exporting
