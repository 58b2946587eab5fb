#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sigc++/signal.h>

#include "app/export/credentials/OAuthTypes.h"
#include "app/export/model/ExportDestination.h"
#include "app/net/HttpClient.h"
#include "app/export/settings/ExportSettingsPanelModel.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

class ExportDestinationSetupModel;

// A destination made over for another preset: same uuid and fields, with the preset's id,
// name, transport and URL template, Markdown and "md".
[[nodiscard]] ExportDestination switchingPreset(const ExportDestination& destination,
                                                interchange::ExportPreset preset);

// What a Craft deeplink names: its space and, when it has one, its folder (or block).
struct CraftDeeplink {
  std::string spaceId;
  std::optional<std::string> folderId;
  bool operator==(const CraftDeeplink&) const = default;
};
// Nothing unless the text is a URL with a non-empty "spaceId". The folder is the first
// "folderId" when there is one (none when it is empty), else the first non-empty "blockId".
[[nodiscard]] std::optional<CraftDeeplink> readCraftDeeplink(kf::TextView text);

// The web services the setup screen asks things of.
struct ExportServiceProbes {
  // The name of the Notion integration's own user for the secret, or the error's text.
  std::function<kf::Task<kf::Expected<std::string, std::string>>(std::string token)>
      notionUserName;
  // The destination's Todoist projects in answer order (Todoist only).
  enum class ListFailure { notSignedIn, failed };
  using ListResult = kf::Expected<std::vector<kf::Text>, ListFailure>;
  std::function<kf::Task<ListResult>(kf::Uuid destination)> todoistProjects;
  // The names of the desktop's task lists.
  std::function<kf::Task<ListResult>()> reminderLists;
};
// Notion's and Todoist's web APIs over `http` (borrowed; outlives the probes), signed in
// through the shared OAuth service, and the desktop's task lists.
[[nodiscard]] ExportServiceProbes makeExportServiceProbes(net::HttpClient& http,
                                                          ServiceEndpoints endpoints = {});
// The probes the program installs at launch; empty ones before.
void installExportServiceProbes(ExportServiceProbes probes);
[[nodiscard]] const ExportServiceProbes& installedExportServiceProbes();

// What the service steps reach outside the screen.
struct ExportServiceSetupPorts {
  ExportDestinationStoreBinding store;
  std::function<kf::Task<kf::Expected<std::string, std::string>>(std::string token)>
      notionUserName;
  std::function<kf::Task<kf::Expected<void, OAuthError>>(kf::Uuid destination)> authorizeTodoist;
  // Ends the destination's waiting sign-in, if one waits.
  std::function<void(const kf::Uuid&)> cancelTodoistSignIn;
  std::function<void(const kf::Uuid&)> disconnectTodoist;
  std::function<void(const std::string&)> setFlag;

  // The installed probes, the shared sign-in service and the application's settings.
  [[nodiscard]] static ExportServiceSetupPorts live(ExportDestinationStoreBinding store);
};

// The parts of a destination's setup that talk to a web service: the Notion integration link
// and connection check, the Craft mode switch and the Todoist sign-in. Keeps the checks' state
// for the screen; reads and renews everything else through the setup model. Tasks hold it
// weakly. Main thread.
class ExportServiceSetupModel : public std::enable_shared_from_this<ExportServiceSetupModel> {
 public:
  [[nodiscard]] static std::shared_ptr<ExportServiceSetupModel> create(
      std::shared_ptr<ExportDestinationSetupModel> setup, ExportServiceSetupPorts ports);

  [[nodiscard]] ExportDestinationSetupModel& setup() { return *setup_; }

  // The Notion integrations page was opened: the first Notion step counts as done from now on.
  void recordNotionIntegrationOpened();
  // Enabled for any secret that is not empty (blanks included) while no check runs.
  [[nodiscard]] bool canCheckNotionConnection() const;
  void startNotionCheck();
  [[nodiscard]] bool notionTestInProgress() const { return notionTestInProgress_; }
  [[nodiscard]] const std::optional<kf::Text>& notionTestResult() const {
    return notionTestResult_;
  }
  // Green for "Connected as …", else red.
  [[nodiscard]] bool notionTestSucceeded() const;

  // Whether the destination is a Craft one, and which of the two.
  [[nodiscard]] bool selectsCraftMode() const;
  [[nodiscard]] bool craftModeSelected(interchange::ExportPreset preset) const;
  // Switches between text-only and API Craft; the typed credentials and deeplink stay.
  void selectCraftMode(interchange::ExportPreset preset);

  [[nodiscard]] bool hasStoredCredential() const;
  void disconnectCredential();
  void startTodoistSignIn();
  // The "Cancel" beside the running sign-in's spinner.
  void cancelTodoistSignIn();
  [[nodiscard]] bool todoistConnecting() const { return todoistConnecting_; }
  [[nodiscard]] const std::optional<kf::Text>& todoistConnectError() const {
    return todoistConnectError_;
  }

  sigc::signal<void()> changed;

 private:
  ExportServiceSetupModel(std::shared_ptr<ExportDestinationSetupModel> setup,
                          ExportServiceSetupPorts ports);
  // Each holds the model to its end: leaving the screen lets it finish.
  static kf::Task<void> finishNotionCheck(std::shared_ptr<ExportServiceSetupModel> self,
                                          std::string token);
  static kf::Task<void> connectTodoist(std::shared_ptr<ExportServiceSetupModel> self);

  std::shared_ptr<ExportDestinationSetupModel> setup_;
  ExportServiceSetupPorts ports_;
  bool notionTestInProgress_ = false;
  std::optional<kf::Text> notionTestResult_;
  bool todoistConnecting_ = false;
  std::optional<kf::Text> todoistConnectError_;
  kf::TaskHandle signIn_;
};

}  // namespace kestrow::exporting
