#pragma once

#include <map>
#include <vector>

#include <sigc++/signal.h>

#include "app/export/dispatch/ExportRunSummary.h"
#include "app/export/model/MediaDrop.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

struct ExportDestination;

// The error text of each destination that failed in the last export run, by its uuid.
using ExportErrors = std::map<kf::Uuid, kf::Text>;

// What the last export run left for the user: the errors per destination and the run summary.
// The export command writes it; the window's error count, the destination cards and the
// settings read it. Each signal fires once per real change, never for an equal value. One
// instance for the process (`shared`); main thread.
class ActionFeedback {
 public:
  ActionFeedback() = default;
  ActionFeedback(const ActionFeedback&) = delete;
  ActionFeedback& operator=(const ActionFeedback&) = delete;

  [[nodiscard]] static ActionFeedback& shared();

  [[nodiscard]] const ExportErrors& exportErrors() const { return exportErrors_; }
  [[nodiscard]] const ExportRunSummary& lastExportSummary() const { return lastExportSummary_; }

  void setExportErrors(ExportErrors errors);
  // Sets (or, with an empty text, removes) one destination's entry and leaves the others: for a
  // background export that reports after its run has published.
  void setExportError(const kf::Uuid& destination, kf::Text text);
  void setLastExportSummary(ExportRunSummary summary);

  // Adds media a destination dropped after the run published its summary: appended to the
  // destination's report, or to a new report with empty metadata lists when it has none.
  // Nothing happens for an empty list.
  void recordMediaDrops(const kf::Uuid& destination, const kf::Text& destinationName,
                        const std::vector<MediaDrop>& drops);

  sigc::signal<void()> exportErrorsChanged;
  sigc::signal<void()> lastExportSummaryChanged;

 private:
  ExportErrors exportErrors_;
  ExportRunSummary lastExportSummary_;
};

// The media every destination left out during one export run, in the order reported. Made
// for one run; main thread.
class MediaDropCollector {
 public:
  // Appends `drops` to the destination's list; an empty list makes no entry.
  void record(const ExportDestination& destination, const std::vector<MediaDrop>& drops);

  [[nodiscard]] const std::map<kf::Uuid, std::vector<MediaDrop>>& byDestination() const {
    return byDestination_;
  }

 private:
  std::map<kf::Uuid, std::vector<MediaDrop>> byDestination_;
};

}  // namespace kestrow::exporting
