#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportResult.h"
#include "app/export/setup/SetupSteps.h"
#include "core/interchange/ExportPreset.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kf {
class Defaults;
}

// The lower half of a destination's setup screen: the "More Options" card with the option
// sections that apply to the preset, and the footer with its progress sentence, test send and
// "Done". The texts and rules are values here; the widgets in ui/ draw them.
namespace kestrow::exporting {

class ExportDestinationSetupModel;
struct CredentialRead;

// What the "More Options" card holds for a preset, in this order.
struct MoreOptionsContents {
  bool media = false;
  bool taskOptions = false;
  bool metadata = false;
  // The Obsidian callout style sheet copy.
  bool tools = false;
  std::optional<kf::Text> note;
  // The Ulysses authorization row under the note.
  bool ulyssesAuthorize = false;

  bool operator==(const MoreOptionsContents&) const = default;
};

// The header's summary of what the options cover ("Metadata" for an unknown preset).
[[nodiscard]] kf::Text moreOptionsSummary(std::optional<interchange::ExportPreset> preset);
// The cards of a recognised preset; nothing for an unknown one (the card opens to nothing).
[[nodiscard]] std::optional<MoreOptionsContents> moreOptionsContents(
    std::optional<interchange::ExportPreset> preset);

// "Include images in export" for Notion, else "Include media in export".
[[nodiscard]] kf::Text mediaToggleTitle(std::optional<interchange::ExportPreset> preset);
// Whether the media section offers the root that media are copied into (Obsidian, iA Writer).
[[nodiscard]] bool mediaSectionChoosesRoot(std::optional<interchange::ExportPreset> preset);
// The line under the switched-on media toggle of Notion and Custom Folder; nothing otherwise.
[[nodiscard]] std::optional<kf::Text> mediaPresetNote(
    std::optional<interchange::ExportPreset> preset);
// iA Writer only: the warning that the library path (trimmed) names nothing under the chosen
// library root; nothing without a root, with an empty path, or when `exists` finds the entry.
[[nodiscard]] std::optional<kf::Text> libraryPathWarning(
    std::optional<interchange::ExportPreset> preset, kf::TextView folder,
    const std::optional<kf::Text>& resolvedMediaPath,
    const std::function<bool(const std::filesystem::path&)>& exists);

// The explanation under "Group by section heading".
[[nodiscard]] kf::Text groupBySectionExplanation(std::optional<interchange::ExportPreset> preset);

// The user's metadata prefix; empty when no prefix is mapped to metadata.
[[nodiscard]] kf::Text metadataPrefix(const markup::PrefixMapping& mapping);
// The explanation under "Emit note metadata", with the metadata prefix `prefix` in its places.
[[nodiscard]] kf::Text metadataExplanation(std::optional<interchange::ExportPreset> preset,
                                           kf::TextView prefix);
// Whether the tag merge picker is offered (Bear, Ulysses, Todoist, Things).
[[nodiscard]] bool offersTagMerge(std::optional<interchange::ExportPreset> preset);
[[nodiscard]] kf::Text tagMergeExplanation(TagMergeMode mode, kf::TextView prefix);
// The explanation of Reminders' "Alert at due time".
[[nodiscard]] kf::Text alarmExplanation(kf::TextView prefix);

// A Ulysses token counts only as non-empty text.
[[nodiscard]] bool ulyssesConnected(const CredentialRead& read);

// Whether a required step that can be judged is still incomplete.
[[nodiscard]] bool hasOpenRequiredStep(const ExportDestination& destination,
                                       const CredentialStatus& status);
// The footer's sentence: the media root step of Obsidian and iA Writer with media on, else the
// required steps that can be judged.
[[nodiscard]] kf::Text setupProgressText(const ExportDestination& destination,
                                         const CredentialStatus& status);

// The private folder the callout style sheet is copied into: "Kestrow" in the user's runtime
// folder (the cache folder when there is none), made owner-only.
[[nodiscard]] std::filesystem::path calloutStyleSheetFolder();
// Writes the style sheet atomically as "kestrow-callouts.css" in `folder` (created 0700);
// the file's path, or nothing when it could not be written.
[[nodiscard]] std::optional<std::filesystem::path> writeCalloutStyleSheet(
    const std::filesystem::path& folder, const std::string& css);

// What the options and footer reach outside the setup screen.
struct ExportSetupOptionsPorts {
  // The settings the metadata prefix is read from, followed live. Borrowed; may be null (the
  // default mapping).
  kf::Defaults* settings = nullptr;
  std::function<kf::Task<ExportResult>(ExportDestination)> sendTestNote;
  // The callout style sheet of the user's callouts.
  std::function<std::string()> calloutCSS;
  // Writes the style sheet where the clipboard can point at it; the file, or nothing.
  std::function<std::optional<std::filesystem::path>(const std::string&)> writeStyleSheet;
  // Replaces the clipboard with the file (when there is one) and the text.
  std::function<void(const std::optional<std::filesystem::path>&, const std::string&)>
      copyToClipboard;
  std::function<CredentialRead(const std::string&)> readCredential;
  std::function<void(const std::string&)> deleteCredential;
  // Asks Ulysses for a token for the destination; the answer comes through the URL handler.
  std::function<void(const kf::Uuid&)> authorizeUlysses;

  // The user's callouts, the private style sheet folder, the desktop clipboard, the installed
  // keyring and Ulysses; `sendTestNote` as the destination cards send theirs.
  [[nodiscard]] static ExportSetupOptionsPorts live(
      kf::Defaults& settings, std::function<kf::Task<ExportResult>(ExportDestination)> send);
};

// The state of the options card and the footer of one setup screen: whether the card is open,
// the "Copied!" feedback (2 s), the running test send and its result (5 s; a reset clears only
// the text it was started for) and the Ulysses row's refresh. Reads the destination through
// the setup model. Main thread.
class ExportSetupOptionsModel : public std::enable_shared_from_this<ExportSetupOptionsModel> {
 public:
  static constexpr double copiedSeconds = 2;
  static constexpr double testResultSeconds = 5;

  [[nodiscard]] static std::shared_ptr<ExportSetupOptionsModel> create(
      std::shared_ptr<ExportDestinationSetupModel> setup, ExportSetupOptionsPorts ports);
  ~ExportSetupOptionsModel();
  ExportSetupOptionsModel(const ExportSetupOptionsModel&) = delete;
  ExportSetupOptionsModel& operator=(const ExportSetupOptionsModel&) = delete;

  [[nodiscard]] ExportDestinationSetupModel& setup() { return *setup_; }
  [[nodiscard]] const std::shared_ptr<ExportDestinationSetupModel>& sharedSetup() const {
    return setup_;
  }
  [[nodiscard]] std::optional<interchange::ExportPreset> preset() const;

  [[nodiscard]] bool moreOptionsExpanded() const { return moreOptionsExpanded_; }
  void toggleMoreOptions();
  [[nodiscard]] kf::Text summary() const { return moreOptionsSummary(preset()); }
  [[nodiscard]] std::optional<MoreOptionsContents> contents() const {
    return moreOptionsContents(preset());
  }

  // The metadata prefix as the settings hold it now.
  [[nodiscard]] kf::Text prefix() const;

  // The style sheet goes to the private folder and the clipboard (the text alone when the file
  // could not be written); "Copied!" shows for 2 s.
  void copyCalloutCSS();
  [[nodiscard]] bool cssCopied() const { return cssCopied_; }

  [[nodiscard]] kf::Text progressText() const;
  // Both footer buttons wait for the required steps; the test send also for a running one.
  [[nodiscard]] bool doneEnabled() const;
  [[nodiscard]] bool testSendEnabled() const;
  void startTestSend();
  [[nodiscard]] bool testNoteInProgress() const { return testNoteInProgress_; }
  [[nodiscard]] const std::optional<kf::Text>& testNoteResult() const { return testNoteResult_; }

  [[nodiscard]] bool ulyssesConnected() const;
  void connectUlysses();
  void disconnectUlysses();

  // Anything the options or the footer show changed.
  sigc::signal<void()> changed;

 private:
  ExportSetupOptionsModel(std::shared_ptr<ExportDestinationSetupModel> setup,
                          ExportSetupOptionsPorts ports);
  void showTestResult(kf::Text text);

  std::shared_ptr<ExportDestinationSetupModel> setup_;
  ExportSetupOptionsPorts ports_;
  bool moreOptionsExpanded_ = false;
  bool cssCopied_ = false;
  bool testNoteInProgress_ = false;
  std::optional<kf::Text> testNoteResult_;
  // Renewed by Disconnect, so the row reads the keyring again.
  kf::Uuid ulyssesRefreshId_ = kf::Uuid::random();
  std::vector<kf::MainTimer> timers_;
  sigc::connection settingsChanged_;
};

}  // namespace kestrow::exporting
