#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/signal.h>

#include "app/export/folder/BookmarkManager.h"
#include "app/export/settings/ExportSettingsPanelModel.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

// Where the settings scroll when exports failed: the first stored destination with a recorded
// error, as its uuid's upper-case text, else the list itself ("exportDestinations").
inline constexpr std::string_view exportDestinationsScrollTarget = "exportDestinations";
[[nodiscard]] std::string firstErroredDestinationID(
    const std::vector<ExportDestination>& destinations,
    const std::map<kf::Uuid, kf::Text>& exportErrors);

// Deletes every credential kept for a removed destination (the Craft endpoint and key, the
// Notion and Ulysses tokens and the Todoist sign-in) in the installed keyring, and ends a
// Todoist sign-in still running for it. A deletion that
// fails is logged and skipped. Main thread.
void removeStoredCredentials(const kf::Uuid& destination);

// What the destination list reaches outside the stored list.
struct ExportDestinationListPorts {
  std::function<void(const kf::Uuid&)> removeStoredCredentials;
  // The folder chooser with its title and confirm button; nothing when cancelled.
  std::function<kf::Task<std::optional<ChosenFolder>>(kf::Text message, kf::Text prompt)>
      chooseFolder;

  // The keyring and the desktop's folder chooser the program installed.
  [[nodiscard]] static ExportDestinationListPorts live();
};

// The destination list's state and actions: the one removal question that may be open, the
// removal itself, and the media root folder a card asks for. Writes go through the binding as
// whole lists. Main thread.
class ExportDestinationListModel {
 public:
  ExportDestinationListModel(ExportDestinationStoreBinding store, ExportDestinationListPorts ports);

  // The destination whose card asks whether to remove it.
  [[nodiscard]] const std::optional<kf::Uuid>& confirmingRemoveId() const {
    return confirmingRemoveId_;
  }

  // Asking on one card closes the question on any other.
  void requestRemove(const kf::Uuid& destination);
  void cancelRemove();
  // Forgets the destination's credentials, then removes every stored destination with its
  // uuid; its setup flags and recorded export error stay.
  void confirmRemove(const kf::Uuid& destination);

  // Asks for the destination's media root and stores the grant as both its media folder and
  // its vault grant. Nothing changes when the chooser is cancelled or the destination was
  // removed meanwhile. Runs to its end even when the list has gone.
  [[nodiscard]] kf::Task<void> pickMediaFolder(kf::Uuid destination) const;

  sigc::signal<void()> confirmingRemoveChanged;

 private:
  void setConfirming(std::optional<kf::Uuid> destination);

  ExportDestinationStoreBinding store_;
  ExportDestinationListPorts ports_;
  std::optional<kf::Uuid> confirmingRemoveId_;
};

// The chooser's title for a destination's media root: the iA Writer library or the Obsidian
// vault.
[[nodiscard]] kf::Text mediaRootPanelMessage(kf::TextView presetId);

}  // namespace kestrow::exporting
