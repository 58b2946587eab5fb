#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "app/export/credentials/KeychainService.h"
#include "app/export/folder/BookmarkManager.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/settings/ExportSettingsPanelModel.h"
#include "app/export/setup/SetupSteps.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Date.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Rgba.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kf {
class Defaults;
}

namespace kestrow::exporting {

class ActionFeedback;

// The ordinary fields of a destination as the setup screen edits them. Every change of any of
// them saves the whole record; the credentials are kept apart.
struct FieldSnapshot {
  kf::Text vault;
  kf::Text folder;
  kf::Text tags;
  bool includeMedia = false;
  bool includeCompletedTasks = false;
  bool groupBySection = true;
  bool includeBacklink = true;
  bool emitMetadata = true;
  TagMergeMode tagMergeMode = TagMergeMode::merge;
  bool autoAlarmOnDue = true;
  bool appendToDailyNote = false;
  kf::Text dailyNoteMode = u"core";
  kf::Text dailyNoteFormat = u"YYYY-MM-DD";
  kf::Text dailyNotePeriod = u"daily";

  bool operator==(const FieldSnapshot&) const = default;
};

// The look of one setup step.
enum class ExportSetupStepVisualState { done, current, todo, neutral };

// Neutral when the step cannot be judged, else done when complete, else current when it is the
// screen's current step, else todo.
[[nodiscard]] ExportSetupStepVisualState stepVisualState(const SetupStep& step,
                                                         const ExportDestination& destination,
                                                         const CredentialStatus& status,
                                                         std::optional<SetupStepID> currentStepID);

// The name a setup screen's title gives the destination, and the line under it.
[[nodiscard]] kf::Text setupSubtitle(std::optional<interchange::ExportPreset> preset);

// A plain one-line field of a preset without steps.
struct PlainField {
  enum class Binding { vault, folder, tags };
  kf::Text label;
  kf::Text placeholder;
  Binding binding = Binding::folder;

  bool operator==(const PlainField&) const = default;
};
// The plain fields a preset shows in place of steps; none for an unknown preset.
[[nodiscard]] std::vector<PlainField> plainFieldForm(
    std::optional<interchange::ExportPreset> preset);

// How an Obsidian export lands: a new note, the end of today's daily note, or a daily, weekly or
// monthly note through the Advanced URI plugin.
enum class ObsidianMode { dailyNote, newNote, advancedURI };
// Whether the mode's card shows selected: "Add to my daily note" only for the mode "core",
// "Advanced URI plugin" only for "advancedURI"; any other appending mode selects neither.
[[nodiscard]] bool obsidianModeSelected(const FieldSnapshot& fields, ObsidianMode mode);
// Choosing a mode: the daily note resets the period to "daily"; Advanced URI keeps it.
void chooseObsidianMode(FieldSnapshot& fields, ObsidianMode mode);
// The field under the mode cards: the daily note's location when appending in the mode "core",
// the period picker when appending otherwise, the folder when not appending.
enum class ObsidianDetail { location, period, folder };
[[nodiscard]] ObsidianDetail obsidianDetail(const FieldSnapshot& fields);
// The file today's daily note is in: the location (default "YYYY-MM-DD") with the date filled
// in, under the folder trimmed of blanks and "/", then ".md". The folder counts even while its
// field is hidden.
[[nodiscard]] kf::Text dailyNotePreviewPath(const FieldSnapshot& fields, kf::Date now);

// The green or amber box saying a destination is ready.
struct ReadinessBanner {
  enum class Tone { ready, warning };
  Tone tone = Tone::ready;
  kf::Text headline;
  kf::Text sentence;

  bool operator==(const ReadinessBanner&) const = default;
};

// "library" for iA Writer, else "vault".
[[nodiscard]] kf::Text mediaRootKind(std::optional<interchange::ExportPreset> preset);

// One step box as the screen draws it.
struct SetupStepRow {
  SetupStep step;
  int number = 1;
  ExportSetupStepVisualState state = ExportSetupStepVisualState::todo;
  bool isHighlighted = false;
  // Verifiable and complete.
  bool done = false;
};

// A keyring read as the screen sees it.
struct CredentialRead {
  enum class Status { present, missing, unreadable };
  Status status = Status::missing;
  // The UTF-8 text when present.
  std::string text;
};

// What the setup screen reads and writes outside itself.
struct ExportSetupPorts {
  // The whole stored list, written at every change.
  ExportDestinationStoreBinding store;
  std::function<CredentialRead(const std::string&)> readCredential;
  std::function<void(const std::string&, const std::string&)> saveCredential;
  std::function<void(const std::string&)> deleteCredential;
  std::function<bool(const kf::Uuid&)> todoistConnected;
  // A boolean of the application's settings (the link-opened flags).
  std::function<bool(const std::string&)> flag;
  std::function<void(const std::string&)> setFlag;
  std::function<std::optional<kf::Text>(const kf::Uuid&)> exportError;
  std::function<kf::Task<std::optional<ChosenFolder>>()> chooseFolder;
  // The chooser of the folder images are copied into, with its message and confirm button.
  std::function<kf::Task<std::optional<ChosenFolder>>(kf::Text, kf::Text)> chooseMediaFolder;
  std::function<std::optional<std::filesystem::path>(const kf::Data&)> resolveBookmark;
  std::function<kf::Date()> now = [] { return kf::Date::now(); };
  // The export command's keys as the banner names them ("Ctrl+E").
  kf::Text shortcut = u"Ctrl+E";

  // The installed keyring and sign-in service, the application's settings, `feedback`'s
  // recorded errors (borrowed; outlives every screen) and the desktop's folder chooser.
  [[nodiscard]] static ExportSetupPorts live(ExportDestinationStoreBinding store,
                                             ActionFeedback& feedback, kf::Text shortcut);
};

// The guided setup of one destination: its fields, loaded once and saved at every change; its
// credentials, written to the keyring as they change; its steps and readiness; and the step it
// was opened on, highlighted for a moment and scrolled to. Owns no destination: every read and
// write goes through the store binding to the record with its uuid. Delayed work and the folder
// chooser hold it weakly. Main thread.
class ExportDestinationSetupModel
    : public std::enable_shared_from_this<ExportDestinationSetupModel> {
 public:
  static constexpr double scrollDelaySeconds = 0.25;
  static constexpr double highlightSeconds = 2.2;

  [[nodiscard]] static std::shared_ptr<ExportDestinationSetupModel> create(
      kf::Uuid destination, std::optional<SetupFocus> focus, ExportSetupPorts ports);
  ExportDestinationSetupModel(const ExportDestinationSetupModel&) = delete;
  ExportDestinationSetupModel& operator=(const ExportDestinationSetupModel&) = delete;

  [[nodiscard]] const kf::Uuid& uuid() const { return uuid_; }
  [[nodiscard]] const ExportDestinationStoreBinding& store() const { return ports_.store; }
  // The stored record; nothing once it was removed.
  [[nodiscard]] std::optional<ExportDestination> destination() const;
  [[nodiscard]] std::optional<interchange::ExportPreset> preset() const;

  // The screen is shown: the first time the fields and credentials are loaded and the focus
  // applied; later times nothing.
  void handleFirstAppear();
  [[nodiscard]] bool hasLoaded() const { return hasLoaded_; }

  [[nodiscard]] const FieldSnapshot& fieldSnapshot() const { return fields_; }
  // Changes the ordinary fields; a change saves the destination at once.
  void editFields(const std::function<void(FieldSnapshot&)>& edit);
  void setField(PlainField::Binding binding, kf::Text text);
  [[nodiscard]] const kf::Text& field(PlainField::Binding binding) const;
  // Today's daily note as the Obsidian block previews it, at the ports' current time.
  [[nodiscard]] kf::Text dailyNotePreviewPath() const;

  [[nodiscard]] const kf::Text& apiEndpoint() const { return apiEndpoint_; }
  [[nodiscard]] const kf::Text& craftAPIKey() const { return craftAPIKey_; }
  [[nodiscard]] const kf::Text& notionToken() const { return notionToken_; }
  // Each writes its credential trimmed, the Craft ones both together (endpoint, then key) on a
  // change of either; an emptied field deletes the item unless it could not be read.
  void setApiEndpoint(kf::Text text);
  void setCraftAPIKey(kf::Text text);
  void setNotionToken(kf::Text text);

  [[nodiscard]] const kf::Uuid& connectionRefreshId() const { return connectionRefreshId_; }
  // Stored credentials or setup flags changed elsewhere: read them again.
  void renewConnection();
  // The companion Shortcut's install link was opened: that step counts as done from now on.
  void recordShortcutInstallOpened();

  [[nodiscard]] const std::optional<SetupStepID>& highlightedStep() const {
    return highlightedStep_;
  }
  [[nodiscard]] const std::optional<kf::Text>& resolvedPath() const { return resolvedPath_; }
  [[nodiscard]] const std::optional<kf::Text>& resolvedMediaPath() const {
    return resolvedMediaPath_;
  }

  // The probes as last read (at load and at each renewal).
  [[nodiscard]] CredentialStatus credentialStatus() const;

  [[nodiscard]] kf::Text title() const;
  [[nodiscard]] kf::Text subtitle() const { return setupSubtitle(preset()); }
  [[nodiscard]] std::optional<ReadinessBanner> banner() const;
  // The preset's step boxes in order; empty for a preset without steps.
  [[nodiscard]] std::vector<SetupStepRow> stepRows() const;
  [[nodiscard]] std::vector<PlainField> plainFields() const { return plainFieldForm(preset()); }

  // The folder step's chooser: the chosen folder's grant is written into the stored record
  // (found again by uuid; dropped when it was removed meanwhile) and its path shown.
  [[nodiscard]] kf::Task<void> pickDestinationFolder();

  // Whether images have a folder to go to: a media folder or a vault grant is stored.
  [[nodiscard]] bool hasMediaFolderGrant() const;
  // The media section's chooser: the chosen folder becomes both the media folder and the vault
  // grant of the record found by uuid (dropped when it was removed meanwhile), and is shown.
  [[nodiscard]] kf::Task<void> pickMediaFolder();
  // Forgets both grants.
  void revokeMediaFolderGrant();

  // Anything the screen shows changed.
  sigc::signal<void()> changed;
  // The step box to bring to the middle of the view.
  sigc::signal<void(SetupStepID)> scrollRequested;
  // The credentials or setup flags behind the destination's readiness were written here or
  // changed elsewhere (a sign-in, a disconnect): whatever shows that readiness reads it again.
  sigc::signal<void()> credentialsChanged;

 private:
  struct Credential {
    kf::Text ExportDestinationSetupModel::*field;
    std::string account;
    // Whether the stored item is known (read, present or missing, or written since).
    bool known = false;
  };

  ExportDestinationSetupModel(kf::Uuid destination, std::optional<SetupFocus> focus,
                              ExportSetupPorts ports);
  void loadFields();
  void applyFocus();
  void saveDestination(std::optional<kf::Data> folderBookmark = std::nullopt);
  void writeCredential(Credential& credential);
  // Sets `edited`'s field and, on a change, writes the credentials of `written` in order.
  void setCredential(Credential& edited, kf::Text text, std::initializer_list<Credential*> written);
  void readProbes();
  void resolveGrants(const ExportDestination& destination);

  kf::Uuid uuid_;
  std::optional<SetupFocus> focus_;
  ExportSetupPorts ports_;
  FieldSnapshot fields_;
  kf::Text apiEndpoint_;
  kf::Text craftAPIKey_;
  kf::Text notionToken_;
  Credential endpointCredential_;
  Credential craftKeyCredential_;
  Credential notionCredential_;
  bool hasLoaded_ = false;
  kf::Uuid connectionRefreshId_ = kf::Uuid::random();
  std::optional<SetupStepID> highlightedStep_;
  std::optional<kf::Text> resolvedPath_;
  std::optional<kf::Text> resolvedMediaPath_;
  // The probes' answers, read at load and at every renewal, never per draw.
  std::map<std::string, std::optional<std::string>> tokens_;
  bool todoistConnected_ = false;
  bool integrationLinkOpened_ = false;
  bool shortcutLinkOpened_ = false;
  kf::MainTimer scrollTimer_;
  kf::MainTimer highlightTimer_;
};

}  // namespace kestrow::exporting
