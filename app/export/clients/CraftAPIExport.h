#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/folder/ExportReadableFile.h"
#include "app/export/steps/ExportStep.h"
#include "app/net/HttpClient.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

// Sending a note to Craft through its web API after the export call has answered: a document
// (or today's daily note), the note's Markdown, then its local pictures in document order.
namespace kestrow::exporting {

class ActionFeedback;

// The MIME type an API export uploads a file with, by its extension (any letter case).
[[nodiscard]] std::string uploadMIMEType(std::string_view extension);

// What one Craft run reaches beyond the web.
struct CraftExportServices {
  net::HttpClient* http = nullptr;
  // Unset: public hosts only.
  std::optional<net::HostPolicy> policy;
  // The bytes of a planned file at upload time; unset: the export's local-file rule.
  std::function<kf::Expected<std::string, ExportFileRefusal>(const std::filesystem::path&)>
      readFile;
  // Today's daily note, "yyyy-MM-dd" in local time; unset: the clock.
  std::function<std::string()> today;
  // Unset: the process's feedback.
  ActionFeedback* feedback = nullptr;
};

// One run. Reports through the feedback's export error of `destinationID` only: creation and
// single-insert failures, and failed files. Main thread.
[[nodiscard]] kf::Task<void> runCraftAPIExport(bool daily, std::string endpoint, std::string apiKey,
                                               kf::Text title, kf::Uuid destinationID,
                                               bool hasFileSteps, std::vector<ExportStep> steps,
                                               kf::Text body, kf::Text displayName,
                                               CraftExportServices services);

// "yyyy-MM-dd" of the local calendar day now.
[[nodiscard]] std::string localCalendarDay();

// The Craft exporter the program installs: plans the note's pictures and starts the run
// without waiting for it. Main thread; outlives its runs.
class CraftAPIExportRunner final : public CraftAPIExporter {
 public:
  struct Services {
    CraftExportServices run;
    // The folders planned files must lie in; unset: the vault and media folders.
    std::function<std::vector<std::filesystem::path>()> readableRoots;
  };

  explicit CraftAPIExportRunner(Services services);

  [[nodiscard]] std::vector<MediaDrop> plannedMediaDrops(kf::TextView text) override;
  void start(CraftAPIExportRequest request) override;

 private:
  Services services_;
};

}  // namespace kestrow::exporting
