#include "app/export/settings/ExportServiceSetupModel.h"

#include <utility>

#include "app/export/clients/NotionClient.h"
#include "app/export/credentials/OAuthService.h"
#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/setup/SetupSteps.h"
#include "app/export/taskclients/TaskClientExporters.h"
#include "app/export/taskclients/TodoistClient.h"
#include "app/export/urls/URLTemplates.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"
#include "platform/base/UrlComponents.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {

using interchange::ExportPreset;

namespace {

// One mutable instance, built on first use and shared by the installer and the reader; installing
// replaces the whole set at once.
ExportServiceProbes& probes() {
  static ExportServiceProbes installed;
  return installed;
}

// A task that fails straight away, so the live port can answer without a probe and still return
// the type its caller awaits.
kf::Task<kf::Expected<std::string, std::string>> notionUnreachable() {
  co_return kf::unexpected(std::string("Notion can't be reached from here."));
}

kf::Task<kf::Expected<void, OAuthError>> signInUnavailable() {
  co_return kf::unexpected(OAuthError{.kind = OAuthErrorKind::sessionFailed});
}

}  // namespace

// Works on a copy, so whatever is not assigned here, such as the uuid, vault, folder and tags,
// carries over. Format and extension go back to Markdown whatever they were. The URL template is
// rebuilt from the kept location fields, because the old one belonged to the previous preset.
ExportDestination switchingPreset(const ExportDestination& destination, ExportPreset preset) {
  ExportDestination next = destination;
  next.presetId = kf::Text(interchange::rawValue(preset));
  next.displayName = kf::Text(interchange::displayName(preset));
  next.transport = presetTransport(preset);
  next.format = ExportFormat::markdown;
  next.fileExtension = u"md";
  next.urlSchemeTemplate = urlTemplateForPreset({.vault = destination.vault,
                                                 .folder = destination.folder,
                                                 .tags = destination.tags,
                                                 .appendToDailyNote = destination.appendToDailyNote,
                                                 .dailyNoteMode = destination.dailyNoteMode,
                                                 .dailyNotePeriod = destination.dailyNotePeriod},
                                                preset);
  return next;
}

// Yields nothing unless the text parses as a URL with a non-empty spaceId; the folder is optional.
// A query of "spaceId=S&blockId=B" gives space S and folder B, while
// "spaceId=S&folderId=&blockId=B" gives space S and no folder.
std::optional<CraftDeeplink> readCraftDeeplink(kf::TextView text) {
  if (text.empty()) return std::nullopt;
  const std::optional<kf::UrlComponents> url = kf::UrlComponents::parse(text);
  if (!url || !url->queryItems) return std::nullopt;
  // The first item of a name wins, so an empty first spaceId fails the link even if a later one
  // has a value. The pointer refers into url's items and is valid only while url lives.
  const auto first = [&](std::string_view name) -> const kf::UrlQueryItem* {
    for (const kf::UrlQueryItem& item : *url->queryItems) {
      if (item.name == name) return &item;
    }
    return nullptr;
  };
  const kf::UrlQueryItem* space = first("spaceId");
  if (!space || !space->value || space->value->empty()) return std::nullopt;
  CraftDeeplink link{.spaceId = *space->value};
  const kf::UrlQueryItem* folder = first("folderId");
  // An empty folder names none, and no block stands in for it.
  if (!folder) folder = first("blockId");
  if (folder && folder->value && !folder->value->empty()) link.folderId = *folder->value;
  return link;
}

namespace {

// The client is taken by shared pointer and the token by value, so the coroutine's own frame keeps
// both alive while it is suspended.
kf::Task<kf::Expected<std::string, std::string>> askNotionUserName(
    std::shared_ptr<NotionClient> client, std::string token) {
  NotionResult<std::string> name = co_await client->currentUserName(std::move(token));
  if (!name) co_return kf::unexpected(name.error().description());
  co_return std::move(*name);
}

// Three stages in order: a valid token, the GET, the decoding. A missing sign-in service or token
// reports notSignedIn, and trouble in either later stage reports failed, so the caller can tell a
// needed sign-in from a failed request.
kf::Task<ExportServiceProbes::ListResult> listTodoistProjectNames(
    std::shared_ptr<TodoistClient> client, kf::Uuid destination) {
  using Failure = ExportServiceProbes::ListFailure;
  OAuthService* oauth = OAuthService::shared();
  if (!oauth) co_return kf::unexpected(Failure::notSignedIn);
  // Named: no temporary lives across a suspension.
  OAuthProvider provider = todoistProvider();
  const kf::Expected<std::string, OAuthError> token =
      co_await oauth->validAccessToken(std::move(provider), destination);
  if (!token) co_return kf::unexpected(Failure::notSignedIn);
  std::string path = "/projects";
  std::string bearer = *token;
  const TodoistResult<std::string> answer =
      co_await client->performGET(std::move(path), std::move(bearer));
  if (!answer) co_return kf::unexpected(Failure::failed);
  const TodoistResult<std::vector<TodoistListItem>> projects =
      TodoistClient::decodeResultsList(*answer, "projects");
  if (!projects) co_return kf::unexpected(Failure::failed);
  std::vector<kf::Text> names;
  for (const TodoistListItem& project : *projects) names.push_back(kf::toUtf16(project.name));
  co_return names;
}

kf::Task<ExportServiceProbes::ListResult> listReminderLists() {
  const std::unique_ptr<RemindersAPI> reminders = makeRemindersClient();
  std::vector<kf::Text> names = co_await reminders->reminderListNames();
  co_return names;
}

}  // namespace

// Each client is shared by its probe and the tasks that probe starts. The lambdas are plain
// functions that hand a copy of the pointer to a coroutine, so a running request does not depend
// on the lambda's captures. The address of http is passed on, so http has to outlive the probes.
ExportServiceProbes makeExportServiceProbes(net::HttpClient& http, ServiceEndpoints endpoints) {
  auto notion = std::make_shared<NotionClient>(NotionClient::Services{.http = &http,
                                                                      .endpoints = endpoints});
  auto todoist = std::make_shared<TodoistClient>(http, endpoints.todoistAPI);
  return {
      .notionUserName = [notion](std::string token) {
        return askNotionUserName(notion, std::move(token));
      },
      .todoistProjects = [todoist](kf::Uuid destination) {
        return listTodoistProjectNames(todoist, destination);
      },
      .reminderLists = [] { return listReminderLists(); },
  };
}

void installExportServiceProbes(ExportServiceProbes installed) {
  probes() = std::move(installed);
}

const ExportServiceProbes& installedExportServiceProbes() { return probes(); }

ExportServiceSetupPorts ExportServiceSetupPorts::live(ExportDestinationStoreBinding store) {
  return {
      .store = std::move(store),
      .notionUserName =
          [](std::string token) -> kf::Task<kf::Expected<std::string, std::string>> {
        // Looked up at call time, so probes installed after these ports were made are still used.
        const auto& probe = installedExportServiceProbes().notionUserName;
        if (!probe) return notionUnreachable();
        return probe(std::move(token));
      },
      .authorizeTodoist = [](kf::Uuid destination) -> kf::Task<kf::Expected<void, OAuthError>> {
        OAuthService* oauth = OAuthService::shared();
        if (!oauth) return signInUnavailable();
        return oauth->authorize(todoistProvider(), destination);
      },
      .cancelTodoistSignIn =
          [](const kf::Uuid& destination) {
            if (OAuthService* oauth = OAuthService::shared()) oauth->cancelSignIn(destination);
          },
      .disconnectTodoist =
          [](const kf::Uuid& destination) {
            if (OAuthService* oauth = OAuthService::shared()) {
              oauth->disconnect(todoistProvider(), destination);
            }
          },
      .setFlag =
          [](const std::string& key) {
            shortcuts::appUserDefaults().set(key, kf::PlistValue(true));
          },
  };
}

// Instances must be owned by a shared pointer, since starting a check or a sign-in calls
// shared_from_this.
std::shared_ptr<ExportServiceSetupModel> ExportServiceSetupModel::create(
    std::shared_ptr<ExportDestinationSetupModel> setup, ExportServiceSetupPorts ports) {
  return std::shared_ptr<ExportServiceSetupModel>(
      new ExportServiceSetupModel(std::move(setup), std::move(ports)));
}

ExportServiceSetupModel::ExportServiceSetupModel(std::shared_ptr<ExportDestinationSetupModel> setup,
                                                 ExportServiceSetupPorts ports)
    : setup_(std::move(setup)), ports_(std::move(ports)) {}

void ExportServiceSetupModel::recordNotionIntegrationOpened() {
  // The flag is written before the renewal, which reads the flags again; the other way round the
  // step would keep its old state.
  if (ports_.setFlag) ports_.setFlag(integrationLinkOpenedKey(setup_->uuid()));
  setup_->renewConnection();
}

bool ExportServiceSetupModel::canCheckNotionConnection() const {
  return !setup_->notionToken().empty() && !notionTestInProgress_;
}

void ExportServiceSetupModel::startNotionCheck() {
  if (!canCheckNotionConnection()) return;
  // Set before changed is emitted, so a listener that calls back in is refused a second check.
  notionTestInProgress_ = true;
  notionTestResult_.reset();
  std::string token = kf::toUtf8(kf::trimmedWhitespaceAndNewlines(setup_->notionToken()));
  changed.emit();
  kf::spawnMain(finishNotionCheck(shared_from_this(), std::move(token)));
}

kf::Task<void> ExportServiceSetupModel::finishNotionCheck(
    std::shared_ptr<ExportServiceSetupModel> self, std::string token) {
  // The failure is the starting value and stands when no port is set.
  kf::Expected<std::string, std::string> name =
      kf::unexpected(std::string("Notion can't be reached from here."));
  if (self->ports_.notionUserName) name = co_await self->ports_.notionUserName(std::move(token));
  if (name) {
    self->notionTestResult_ = kf::trf("Connected as %@", "Notion connection check result",
                                      kf::toUtf16(*name));
  } else {
    self->notionTestResult_ = kf::toUtf16(name.error());
  }
  self->notionTestInProgress_ = false;
  self->changed.emit();
}

bool ExportServiceSetupModel::notionTestSucceeded() const {
  return notionTestResult_ && notionTestResult_->starts_with(u"Connected");
}

bool ExportServiceSetupModel::selectsCraftMode() const {
  const std::optional<ExportPreset> preset = setup_->preset();
  return preset == ExportPreset::craft || preset == ExportPreset::craftAPI;
}

bool ExportServiceSetupModel::craftModeSelected(ExportPreset preset) const {
  return setup_->preset() == preset;
}

// Does nothing when the record is gone or already has this preset, so choosing the selected mode
// again neither writes nor renews.
void ExportServiceSetupModel::selectCraftMode(ExportPreset preset) {
  const std::optional<ExportDestination> stored = setup_->destination();
  if (!stored || stored->presetId == interchange::rawValue(preset)) return;
  (void)ports_.store.write(switchingPreset(*stored, preset));
  setup_->renewConnection();
}

bool ExportServiceSetupModel::hasStoredCredential() const {
  if (!setup_->preset()) return false;
  // Read at the last renewal of the connection, never per draw.
  const CredentialStatus status = setup_->credentialStatus();
  return status.todoistConnected && status.todoistConnected(setup_->uuid());
}

void ExportServiceSetupModel::disconnectCredential() {
  if (!setup_->preset()) return;
  if (ports_.disconnectTodoist) ports_.disconnectTodoist(setup_->uuid());
  setup_->renewConnection();
}

void ExportServiceSetupModel::startTodoistSignIn() {
  if (todoistConnecting_) return;
  todoistConnecting_ = true;
  todoistConnectError_.reset();
  changed.emit();
  signIn_ = kf::spawnMain(connectTodoist(shared_from_this()));
}

void ExportServiceSetupModel::cancelTodoistSignIn() {
  if (!todoistConnecting_) return;
  if (ports_.cancelTodoistSignIn) ports_.cancelTodoistSignIn(setup_->uuid());
  signIn_.cancel();
}

kf::Task<void> ExportServiceSetupModel::connectTodoist(
    std::shared_ptr<ExportServiceSetupModel> self) {
  const kf::Uuid uuid = self->setup_->uuid();
  kf::Expected<void, OAuthError> result =
      kf::unexpected(OAuthError{.kind = OAuthErrorKind::sessionFailed});
  if (self->ports_.authorizeTodoist) result = co_await self->ports_.authorizeTodoist(uuid);
  // Cancellation can show as a cancelled task or as the service's own cancelled error. Neither
  // leaves an error message, as the user needs no explanation for it.
  const bool cancelled = kf::isCurrentTaskCancelled() ||
                         (!result && result.error().kind == OAuthErrorKind::cancelled);
  if (!result && !cancelled) self->todoistConnectError_ = kf::toUtf16(result.error().description());
  // Cleared before the renewal and the signal, so listeners see the attempt as finished. The
  // renewal runs after failures too.
  self->todoistConnecting_ = false;
  self->setup_->renewConnection();
  self->changed.emit();
}

}  // namespace kestrow::exporting
