/*
 * Holds the outcome of export runs and tells listeners when it changes. The setters compare first,
 * store, then emit, so a handler reads the new value. Drops that come in late are merged into the
 * stored summary, while the collector gathers those of a single run by destination.
 */
#include "app/export/dispatch/ActionFeedback.h"

#include <algorithm>
#include <utility>

#include "app/export/model/ExportDestination.h"

namespace kestrow::exporting {

ActionFeedback& ActionFeedback::shared() {
  static ActionFeedback feedback;
  return feedback;
}

void ActionFeedback::setExportErrors(ExportErrors errors) {
  if (errors == exportErrors_) return;
  exportErrors_ = std::move(errors);
  exportErrorsChanged.emit();
}

void ActionFeedback::setExportError(const kf::Uuid& destination, kf::Text text) {
  // Edits a copy, because `setExportErrors` compares with the stored map: removing an absent entry
  // leaves both equal and emits nothing.
  ExportErrors errors = exportErrors_;
  if (text.empty()) {
    errors.erase(destination);
  } else {
    errors[destination] = std::move(text);
  }
  setExportErrors(std::move(errors));
}

void ActionFeedback::setLastExportSummary(ExportRunSummary summary) {
  if (summary == lastExportSummary_) return;
  lastExportSummary_ = std::move(summary);
  lastExportSummaryChanged.emit();
}

void ActionFeedback::recordMediaDrops(const kf::Uuid& destination, const kf::Text& destinationName,
                                      const std::vector<MediaDrop>& drops) {
  if (drops.empty()) return;
  auto& reports = lastExportSummary_.destinations;
  const auto found = std::find_if(reports.begin(), reports.end(), [&](const auto& report) {
    return report.destinationUUID == destination;
  });
  if (found != reports.end()) {
    // Appended without looking for duplicates, so drops reported twice are listed twice.
    found->mediaDropped.insert(found->mediaDropped.end(), drops.begin(), drops.end());
  } else {
    reports.push_back({.destinationUUID = destination,
                       .destinationName = destinationName,
                       .mediaDropped = drops});
  }
  lastExportSummaryChanged.emit();
}

void MediaDropCollector::record(const ExportDestination& destination,
                                const std::vector<MediaDrop>& drops) {
  // Must come before the lookup, since operator[] would create an entry for the destination.
  if (drops.empty()) return;
  auto& list = byDestination_[destination.uuid];
  list.insert(list.end(), drops.begin(), drops.end());
}

}  // namespace kestrow::exporting
