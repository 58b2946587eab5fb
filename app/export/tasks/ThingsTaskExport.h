#pragma once

#include <optional>
#include <vector>

#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/tasks/ThingsTaskRequest.h"
#include "platform/base/Task.h"

namespace kestrow::exporting {

// The longest Things URL one export opens, in characters.
inline constexpr size_t thingsURLLengthLimit = 30000;
// The pause between two Things URLs of one export, in seconds.
inline constexpr double thingsURLPause = 0.15;

// The requests cut into contiguous batches whose URL fits: a batch that does not fit is halved
// (the first half the smaller) until it does; a single to-do that never fits goes alone.
[[nodiscard]] std::vector<std::vector<ThingsTaskRequest>> splitThingsBatches(
    const std::vector<ThingsTaskRequest>& requests, const std::optional<kf::Text>& listName);

// Sends the tasks to Things through its "things:///json?data=" URLs (several, 0.15 s apart,
// when one would be too long), into the destination's list. Stops at the first URL that cannot
// be built or opened. Main thread.
[[nodiscard]] kf::Task<ExportResult> buildThingsURLs(
    std::vector<TaskExportItem> items, ExportDestination destination,
    markup::MetadataValues metadata, TaskExportContext context,
    markup::MetadataDateContext dates = markup::MetadataDateContext::current());

}  // namespace kestrow::exporting
