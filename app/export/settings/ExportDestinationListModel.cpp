/*
 * Handles the destination list's actions: asking before a removal, carrying it out, and storing a
 * media root picked in a folder chooser. Actions read the list from the store binding when they
 * run and keep no copy of it between calls, so a change made elsewhere is picked up. A removal
 * clears the credentials through a port, writes the shortened list back and closes the question.
 * The folder pick is a free coroutine that owns its store binding and ports, so it can finish
 * without the model.
 */
#include "app/export/settings/ExportDestinationListModel.h"

#include <utility>
#include <vector>

#include "app/export/credentials/KeychainService.h"
#include "app/export/credentials/OAuthService.h"
#include "app/export/credentials/OAuthTypes.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting {

std::string firstErroredDestinationID(const std::vector<ExportDestination>& destinations,
                                      const std::map<kf::Uuid, kf::Text>& exportErrors) {
  for (const ExportDestination& destination : destinations) {
    // The order of the stored list decides, not that of the error map; an error recorded for a
    // destination no longer stored is passed over.
    if (exportErrors.contains(destination.uuid)) return destination.uuid.string();
  }
  return std::string(exportDestinationsScrollTarget);
}

namespace {

// Copies of everything it uses: the list may be gone by the time the chooser answers.
kf::Task<void> chooseMediaRoot(ExportDestinationStoreBinding store,
                               ExportDestinationListPorts ports, kf::Uuid uuid) {
  // This early copy only supplies the preset id for the chooser's title; the record that gets
  // written is looked up afresh after the wait.
  std::optional<ExportDestination> asked;
  for (ExportDestination& destination : store.get().destinations()) {
    if (destination.uuid == uuid) {
      asked = std::move(destination);
      break;
    }
  }
  if (!asked || !ports.chooseFolder) co_return;
  const std::optional<ChosenFolder> chosen = co_await ports.chooseFolder(
      mediaRootPanelMessage(asked->presetId),
      kf::tr("Grant Access", "Confirms the folder a destination may copy images into"));
  if (!chosen) co_return;
  // Read again: the list may have changed while the chooser was open.
  for (ExportDestination& destination : store.get().destinations()) {
    if (destination.uuid != uuid) continue;
    destination.mediaFolderBookmark = chosen->bookmark;
    // The grant is stored in two writes, media folder first. If the first is refused, the vault
    // grant is not attempted either.
    if (!store.write(destination)) co_return;
    destination.vaultBookmark = chosen->bookmark;
    (void)store.write(destination);
    co_return;
  }
}

}  // namespace

void removeStoredCredentials(const kf::Uuid& destination) {
  // A sign-in still running for it must not store a token once it is gone.
  if (OAuthService* oauth = OAuthService::shared()) oauth->cancelSignIn(destination);
  KeychainService* keychain = installedExportDispatchPorts().keychain;
  // With no keyring installed, ending the sign-in above is all that happens.
  if (!keychain) return;
  if (OAuthService* oauth = OAuthService::shared()) {
    clearDestinationCredentials(*keychain, *oauth, destination);
    return;
  }
  // Without a sign-in service the Todoist token is still the keyring's item.
  OAuthService offline({.keychain = keychain});
  clearDestinationCredentials(*keychain, offline, destination);
}

ExportDestinationListPorts ExportDestinationListPorts::live() {
  return {.removeStoredCredentials =
              [](const kf::Uuid& uuid) { exporting::removeStoredCredentials(uuid); },
          .chooseFolder =
              [](kf::Text message, kf::Text prompt) {
                return BookmarkManager::chooseFolder(std::move(message), std::move(prompt));
              }};
}

ExportDestinationListModel::ExportDestinationListModel(ExportDestinationStoreBinding store,
                                                       ExportDestinationListPorts ports)
    : store_(std::move(store)), ports_(std::move(ports)) {}

void ExportDestinationListModel::requestRemove(const kf::Uuid& destination) {
  setConfirming(destination);
}

void ExportDestinationListModel::cancelRemove() { setConfirming(std::nullopt); }

void ExportDestinationListModel::confirmRemove(const kf::Uuid& destination) {
  // Credentials go first, while the record still exists; an empty port skips this step and the
  // record is removed all the same.
  if (ports_.removeStoredCredentials) ports_.removeStoredCredentials(destination);
  ExportDestinationStore current = store_.get();
  std::vector<ExportDestination> kept;
  for (ExportDestination& stored : current.destinations()) {
    if (stored.uuid != destination) kept.push_back(std::move(stored));
  }
  current.setDestinations(std::move(kept));
  // The shortened list is set once as a whole, so an unknown uuid writes back the same entries.
  store_.set(current);
  setConfirming(std::nullopt);
}

kf::Task<void> ExportDestinationListModel::pickMediaFolder(kf::Uuid destination) const {
  return chooseMediaRoot(store_, ports_, destination);
}

void ExportDestinationListModel::setConfirming(std::optional<kf::Uuid> destination) {
  // Asking again on the same card, or cancelling with no question open, emits no signal.
  if (destination == confirmingRemoveId_) return;
  confirmingRemoveId_ = destination;
  confirmingRemoveChanged.emit();
}

kf::Text mediaRootPanelMessage(kf::TextView presetId) {
  if (presetId == u"iaWriter") {
    return kf::tr(
        "Choose your iA Writer library folder so Kestrow can copy images there during export.",
        "Title of the folder chooser for an iA Writer destination's media root");
  }
  // Any preset id other than "iaWriter" gets the Obsidian wording, an unknown one included.
  return kf::tr("Choose your Obsidian vault folder so Kestrow can copy images there during export.",
                "Title of the folder chooser for an Obsidian destination's media root");
}

}  // namespace kestrow::exporting
