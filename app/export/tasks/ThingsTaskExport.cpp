/*
 * Turns a set of tasks into Things URLs and opens them, preferring one URL for everything. If that
 * URL cannot be built or is too long, the requests are cut into batches, and each batch's URL is
 * built again and opened in order with a pause between them. Measuring and sending share one URL
 * builder and one list name, so the length that was checked is the length that is sent. The first
 * failure ends the run, and URLs opened before it are not taken back.
 */
#include "app/export/tasks/ThingsTaskExport.h"

#include <deque>

#include "app/export/urls/URLOpening.h"
#include "app/export/urls/URLTemplates.h"
#include "platform/base/Log.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& thingsLog() {
  static const kf::Logger logger("ExportDestinationService");
  return logger;
}

std::optional<std::string> thingsURL(const std::vector<ThingsTaskRequest>& requests,
                                     const std::optional<kf::Text>& listName) {
  return makeThingsURL(makeThingsJSON(requests, listName));
}

// A URL that could not be built counts as not fitting, so it leads to splitting just as a long one
// does. The limit is inclusive: 30000 bytes pass, 30001 do not.
bool fits(const std::optional<std::string>& url) {
  return url && url->size() <= thingsURLLengthLimit;
}

ExportFailure failure(kf::Text message) { return ExportFailure{.message = std::move(message)}; }

}  // namespace

// Works depth first through a queue of pending batches. The loop ends because a batch is halved
// only when it holds at least two requests, so both halves are non-empty and smaller than their
// source.
std::vector<std::vector<ThingsTaskRequest>> splitThingsBatches(
    const std::vector<ThingsTaskRequest>& requests, const std::optional<kf::Text>& listName) {
  std::vector<std::vector<ThingsTaskRequest>> output;
  if (requests.empty()) return output;
  std::deque<std::vector<ThingsTaskRequest>> queue;
  queue.push_back(requests);
  while (!queue.empty()) {
    std::vector<ThingsTaskRequest> batch = std::move(queue.front());
    queue.pop_front();
    if (batch.size() > 1 && !fits(thingsURL(batch, listName))) {
      // Integer division puts the odd request in the second half: 5 requests become 2 and 3, and
      // those 3 may become 1 and 2.
      const auto middle = batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 2);
      std::vector<ThingsTaskRequest> first(batch.begin(), middle);
      std::vector<ThingsTaskRequest> second(middle, batch.end());
      // The second half goes to the front before the first, so the first is taken next and the
      // output keeps the order of the requests.
      queue.push_front(std::move(second));
      queue.push_front(std::move(first));
      continue;
    }
    output.push_back(std::move(batch));
  }
  return output;
}

kf::Task<ExportResult> buildThingsURLs(std::vector<TaskExportItem> items,
                                       ExportDestination destination,
                                       markup::MetadataValues metadata, TaskExportContext context,
                                       markup::MetadataDateContext dates) {
  const std::vector<ThingsTaskRequest> requests = makeThingsTaskRequest(
      items, destination.tags, metadata.tags(), destination.tagMergeMode, metadata, context, dates);
  std::optional<kf::Text> listName;
  if (destination.folder) listName = kf::trimmed(*destination.folder);

  // The URL is ASCII (percent-encoded), so its bytes are its characters.
  if (const auto single = thingsURL(requests, listName); fits(single)) {
    const URLOpenResult opened = openURLWithInstalledApp(*single);
    if (opened.isOpened) co_return ExportSuccess{};
    co_return ExportFailure{.message = opened.message};
  }

  const auto batches = splitThingsBatches(requests, listName);
  thingsLog().info("Things batching: {} tasks → {} URLs", requests.size(), batches.size());
  if (batches.empty()) co_return failure(u"Failed to build Things URL");
  for (size_t index = 0; index < batches.size(); ++index) {
    const auto url = thingsURL(batches[index], listName);
    // Reached when a batch of one still gives no URL, since splitting stops there. A lone request
    // whose URL is merely too long passes this check and is opened.
    if (!url) co_return failure(u"Failed to build Things URL");
    const URLOpenResult opened = openURLWithInstalledApp(*url);
    if (!opened.isOpened) co_return ExportFailure{.message = opened.message};
    // Things takes one URL at a time; a cancelled run sends no further batch.
    if (index + 1 < batches.size() && !co_await kf::sleepFor(thingsURLPause)) {
      co_return failure(u"Things export was cancelled");
    }
  }
  co_return ExportSuccess{};
}

}  // namespace kestrow::exporting
