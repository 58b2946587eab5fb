#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "app/export/dispatch/ExportRunSummary.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/setup/SetupSteps.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Date.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Rgba.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}

namespace kestrow::exporting {

class ActionFeedback;

// The box under a card's details that says what is missing, with the button that mends it.
struct DestinationCardCallout {
  enum class Action {
    // Opens the setup at `focus` (the first incomplete step, or the failure's step).
    editSetup,
    // Asks for the media root folder.
    chooseMediaRoot,
  };

  Action action = Action::editSetup;
  kf::Text message;
  kf::Rgba color;
  kf::Text buttonTitle;
  kf::Text tooltip;
  std::optional<SetupFocus> focus;

  bool operator==(const DestinationCardCallout&) const = default;
};

// A line about what the last export left out, with one tooltip line per item.
struct DestinationCardWarning {
  kf::Text headline;
  kf::Text tooltip;

  bool operator==(const DestinationCardWarning&) const = default;
};

// Everything a destination card shows but its test send.
struct DestinationCardContent {
  std::optional<interchange::ExportPreset> preset;
  kf::Text title;
  DestinationReadiness readiness;
  // Where the destination exports ("Writes Markdown files to …").
  kf::Text detail;
  std::optional<DestinationCardCallout> readinessCallout;
  std::optional<DestinationCardCallout> mediaRootCallout;
  std::optional<DestinationCardWarning> droppedMetadata;
  std::optional<DestinationCardWarning> droppedMedia;
  // Only a ready destination can be sent a test note.
  bool showsTestButton = false;
  kf::Text testTooltip;
  kf::Text removeLabel;
  kf::Text removeQuestion;

  bool operator==(const DestinationCardContent&) const = default;
};

// What a card shows for `destination` in `readiness`, with the folder its grant resolved to,
// the date that names a daily note and the last export run's report. Pure.
[[nodiscard]] DestinationCardContent destinationCardContent(
    const ExportDestination& destination, const DestinationReadiness& readiness,
    const std::optional<kf::Text>& resolvedFolderPath, kf::Date now,
    const ExportRunSummary& lastExportSummary);

// The tooltip of a dropped-metadata warning: per key its name (the reserved key's, else the
// raw key, else "?"), ": " and the reason ("dropped" when none), one a line.
[[nodiscard]] kf::Text droppedMetadataTooltip(
    const std::vector<DestinationMetadataSummary::Entry>& dropped);

// What a card reads and calls outside itself.
struct DestinationCardPorts {
  // Borrowed; outlives the card. Its recorded errors and last summary are shown.
  ActionFeedback* feedback = nullptr;
  std::function<bool(const kf::Uuid&)> todoistConnected;
  // The keyring item of an account as text; nothing when missing.
  std::function<std::optional<std::string>(const std::string&)> keychainToken;
  std::function<kf::Task<ExportResult>(ExportDestination)> sendTestNote;
  std::function<std::optional<std::filesystem::path>(const kf::Data&)> resolveBookmark;
  std::function<kf::Date()> now = [] { return kf::Date::now(); };

  // The installed keyring and sign-in service, the real test send (whose changes to the
  // destination are written to `defaults`, which must outlive every send) and folder grants.
  [[nodiscard]] static DestinationCardPorts live(kf::Defaults& defaults, ActionFeedback& feedback);
};

// One destination's card: its copy of the destination, the folder its grant resolves to, and
// its test send. A test result shows for 5 seconds, unless a newer one replaced it. A send
// keeps running when the card goes; its answer is then dropped. Main thread.
class ExportDestinationCardModel : public std::enable_shared_from_this<ExportDestinationCardModel> {
 public:
  static constexpr double testResultSeconds = 5;

  [[nodiscard]] static std::shared_ptr<ExportDestinationCardModel> create(
      ExportDestination destination, DestinationCardPorts ports);
  ExportDestinationCardModel(const ExportDestinationCardModel&) = delete;
  ExportDestinationCardModel& operator=(const ExportDestinationCardModel&) = delete;

  [[nodiscard]] const ExportDestination& destination() const { return destination_; }
  // The stored destination changed; the card's state stays.
  void setDestination(ExportDestination destination);
  // The card came on screen: a custom folder's grant is resolved to its path (a grant that no
  // longer resolves keeps the path found before).
  void appeared();

  [[nodiscard]] DestinationCardContent content() const;
  [[nodiscard]] bool testInProgress() const { return testInProgress_; }
  [[nodiscard]] const std::optional<kf::Text>& testResult() const { return testResult_; }
  [[nodiscard]] const std::optional<kf::Text>& resolvedFolderPath() const {
    return resolvedFolderPath_;
  }

  // Sends the test note to the destination as it is now; ignored while one is running.
  void sendTest();

  // Anything the card shows changed.
  sigc::signal<void()> changed;

 private:
  ExportDestinationCardModel(ExportDestination destination, DestinationCardPorts ports);
  void showResult(kf::Text text);

  ExportDestination destination_;
  DestinationCardPorts ports_;
  std::optional<kf::Text> resolvedFolderPath_;
  std::optional<kf::Text> testResult_;
  bool testInProgress_ = false;
  // One per shown result: each clears only the text it was started for.
  std::vector<kf::MainTimer> clearTimers_;
};

}  // namespace kestrow::exporting
