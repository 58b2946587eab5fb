#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "app/export/model/ExportDestination.h"
#include "app/export/urls/OneShotURLExport.h"
#include "platform/base/Data.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

// Before an export copies a note's images into an Obsidian vault or an iA Writer library, the
// user grants that folder, sends without images, or skips the destination.
namespace kestrow::exporting {

// The user's answer for one destination.
struct PreflightDecision {
  enum class Kind { grantedFolder, withoutMedia, cancel };
  Kind kind = Kind::cancel;
  // The folder grant of `grantedFolder`.
  kf::Data bookmark;
  // `withoutMedia`: keep media off for the destination from now on.
  bool dontAskAgain = false;

  bool operator==(const PreflightDecision&) const = default;
};

// The warning alert the preflight shows: its buttons in order (choose, send without, cancel)
// and a "Don't ask again" check button.
struct MediaPreflightAlert {
  kf::Text message;
  kf::Text detail;
  std::vector<kf::Text> buttons;
  kf::Text suppression;
};

struct AlertAnswer {
  // The index of the button pressed; nothing when the alert was closed otherwise.
  std::optional<size_t> button;
  bool suppressed = false;
};

// Shows an alert over the application's window and answers once it is dismissed.
class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  virtual kf::Task<AlertAnswer> present(MediaPreflightAlert alert) = 0;
};

// The alert presenter the program installs at launch; null without one (no alert is shown
// and the destinations that need a grant are skipped).
void installAlertPresenter(std::shared_ptr<AlertPresenter> presenter);
[[nodiscard]] std::shared_ptr<AlertPresenter> installedAlertPresenter();

struct PreflightOutcome {
  std::vector<ExportDestination> destinations;
  std::map<kf::Uuid, kf::Text> skipped;
};

class ExportMediaPreflight {
 public:
  ExportMediaPreflight() = delete;

  using Asker = std::function<kf::Task<PreflightDecision>(const ExportDestination& destination,
                                                          const std::set<kf::Text>& names)>;
  // Picks a folder (message, prompt) and answers its grant; nothing when none was chosen.
  using FolderChooser =
      std::function<kf::Task<std::optional<kf::Data>>(kf::Text message, kf::Text prompt)>;

  // Whether any destination needs a grant for these media.
  [[nodiscard]] static bool isNeeded(const std::vector<ExportDestination>& destinations,
                                     const std::set<kf::Text>& names);

  // Asks, one destination after another, for each one that needs a grant; the others pass
  // unchanged. A grant sets both bookmarks and is stored; "without images" turns media off for
  // this export (stored too when the user ticked "Don't ask again"); a cancel skips the
  // destination with its card message.
  [[nodiscard]] static kf::Task<PreflightOutcome> run(std::vector<ExportDestination> destinations,
                                                      std::set<kf::Text> names, Asker ask,
                                                      DestinationUpdate updateDestination);

  // The alert for one destination.
  [[nodiscard]] static MediaPreflightAlert alert(const ExportDestination& destination,
                                                 const std::set<kf::Text>& names);
  // Shows the alert and, for the first button, the folder chooser.
  [[nodiscard]] static kf::Task<PreflightDecision> askForFolderAccess(ExportDestination destination,
                                                                      std::set<kf::Text> names,
                                                                      AlertPresenter& presenter,
                                                                      FolderChooser chooseFolder);
};

}  // namespace kestrow::exporting
