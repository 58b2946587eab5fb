#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/model/MediaDrop.h"
#include "app/export/steps/ExportStep.h"
#include "app/export/urls/StepURLBuilders.h"
#include "app/export/urls/URLOpening.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Text.h"
#include "platform/base/UrlComponents.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

// The largest file Bear and Ulysses are sent, in bytes.
inline constexpr int64_t stepFileSizeLimit = 3145728;

// How an exported note's local media ("![alt](file:///…)") are cut into steps.
struct MediaStepPlan {
  // What the flag means depends on the planner (see there).
  bool flag = false;
  std::vector<ExportStep> steps;
  // Media left out, in document order.
  std::vector<MediaDrop> drops;

  bool operator==(const MediaStepPlan&) const = default;
};

// Sends a note to an application that takes it one URL at a time: the first URL creates the
// note and the application answers on "kestrow://x-callback-url/export-step?app=<key>" with
// the note's identifier; each later step names that note and waits for the next answer. Every
// wait ends after 10 seconds of continuous time (suspend included); a new export abandons the
// one in progress. Main thread.
class URLSchemeExportManager {
 public:
  struct Services {
    // nullptr: the opener installed at launch.
    UrlOpener* opener = nullptr;
    // The folders a sent file must lie in; unset: the vault and media folders.
    std::function<std::vector<std::filesystem::path>()> readableRoots;
  };

  static constexpr double timeoutSeconds = 10.0;

  URLSchemeExportManager();
  explicit URLSchemeExportManager(Services services);
  URLSchemeExportManager(const URLSchemeExportManager&) = delete;
  URLSchemeExportManager& operator=(const URLSchemeExportManager&) = delete;

  // The process's one manager, made on first use and never released.
  static URLSchemeExportManager& shared();

  // Opens the create URL of `config` for `title`: a first text step becomes its text (under a
  // "# title" heading for Ulysses; Bear gets a "title" item after `extraItems`); the rest wait
  // for callbacks. Answers whether the URL was handed to the application, with the opener's
  // message when it was not ("Bear is not installed"); no message when no URL could be built.
  URLOpenResult startExport(const ExportAppConfig& config, kf::TextView title,
                            std::vector<ExportStep> steps,
                            std::vector<kf::UrlQueryItem> extraItems);

  // A step reply carrying the note's identifier (empty when it carried none): sends the next
  // step. The first identifier of an export names its note; later ones are not looked at.
  void handleCallback(std::string_view identifier);

  // Takes a "kestrow://x-callback-url/export-step?app=…" URL, its identifier read from
  // "identifier" or "targetId". False for every other URL.
  bool handleCallbackURL(std::string_view url);

  // Asks Ulysses for an access token for the destination; true when the request was opened.
  // Touches no export.
  [[nodiscard]] static bool authorizeUlysses(const kf::Uuid& destination,
                                             UrlOpener* opener = nullptr);
  // Whether this run asked Ulysses for the destination's token within the last 10 minutes;
  // true once per request, so a reply stores a token only for an authorization this program
  // started. Main thread.
  [[nodiscard]] static bool takeUlyssesAuthorization(const kf::Uuid& destination);

  // Bear: text and files in document order, any kind of file up to `limit` bytes. The flag:
  // the text references local media at all.
  [[nodiscard]] static MediaStepPlan inlineFileSteps(kf::TextView markdown, int64_t limit);
  [[nodiscard]] static MediaStepPlan inlineFileSteps(
      kf::TextView markdown, int64_t limit, const std::vector<std::filesystem::path>& roots);
  // Ulysses: the images first, then one text step with every reference taken out. The flag:
  // some file step was made.
  [[nodiscard]] static MediaStepPlan attachmentSteps(kf::TextView markdown, int64_t limit);
  [[nodiscard]] static MediaStepPlan attachmentSteps(
      kf::TextView markdown, int64_t limit, const std::vector<std::filesystem::path>& roots);
  // Craft: text and images in document order; files are never over 20 MiB whatever `limit`.
  // The flag: some file step was made.
  [[nodiscard]] static MediaStepPlan splitImageSteps(kf::TextView markdown, int64_t limit);
  [[nodiscard]] static MediaStepPlan splitImageSteps(
      kf::TextView markdown, int64_t limit, const std::vector<std::filesystem::path>& roots);

  // The folders this manager sends files from (planning reads the same).
  [[nodiscard]] std::vector<std::filesystem::path> readableRoots() const {
    return services_.readableRoots();
  }

  // For tests and diagnostics.
  [[nodiscard]] bool isIdle() const;
  [[nodiscard]] bool isTimeoutArmed() const { return timeout_.isPending(); }
  [[nodiscard]] const std::optional<kf::Text>& noteId() const { return noteId_; }
  [[nodiscard]] size_t pendingStepCount() const { return pendingSteps_.size(); }
  [[nodiscard]] int64_t exportGeneration() const { return exportGeneration_; }

 private:
  void sendNextStep();
  void openURL(const std::string& url, int64_t generation, bool isLast);
  void armTimeout(int64_t generation);
  void resetState();
  [[nodiscard]] std::optional<std::string> readStepFile(const FileStep& step) const;

  Services services_;
  std::vector<ExportStep> pendingSteps_;
  std::optional<kf::Text> noteId_;
  std::optional<ExportAppConfig> currentConfig_;
  int64_t exportGeneration_ = 0;
  kf::MainTimer timeout_;
};

}  // namespace kestrow::exporting
