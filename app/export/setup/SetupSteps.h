#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/export/model/ExportVocabulary.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

struct ExportDestination;
class KeychainService;
class OAuthService;

// The guided setup steps a destination may need, identified within its preset's list. The raw
// value is the case name.
enum class SetupStepID { integration, credentials, endpoint, connection, location, install };

[[nodiscard]] kf::TextView rawValue(SetupStepID step);
[[nodiscard]] std::optional<SetupStepID> setupStepIDFromRawValue(kf::TextView raw);

// Which body the setup screen draws under a step's title.
enum class SetupStepContent {
  notionIntegration,
  notionSecret,
  notionConnection,
  notionParentPage,
  todoistSignIn,
  craftEndpoint,
  craftAPIKey,
  craftDeeplink,
  folderPick,
  shortcutInstall,
};

// The probes the step tests read credentials and setup flags through, so that tests can
// substitute them. `live` reads the keyring, the OAuth token store and the user defaults.
struct CredentialStatus {
  std::function<bool(const kf::Uuid&)> todoistConnected;
  // The keyring item of the account as UTF-8 text; nothing when missing or not UTF-8.
  std::function<std::optional<std::string>(const std::string&)> keychainToken;
  std::function<bool(const kf::Uuid&)> integrationLinkOpened;
  std::function<bool(const kf::Uuid&)> shortcutLinkOpened;

  // Both services must outlive the probes.
  [[nodiscard]] static CredentialStatus live(KeychainService& keychain, const OAuthService& oauth);
};

// The user-defaults flags the setup screen sets when the user opens the Notion integration page
// or the Shortcut install link.
[[nodiscard]] std::string integrationLinkOpenedKey(const kf::Uuid& destination);
[[nodiscard]] std::string shortcutLinkOpenedKey(const kf::Uuid& destination);

struct SetupStep {
  using Predicate = std::function<bool(const ExportDestination&, const CredentialStatus&)>;

  SetupStepID id = SetupStepID::location;
  kf::Text title;
  bool required = true;
  // Whether completion can be judged at the moment.
  Predicate verifiable;
  Predicate isComplete;
  SetupStepContent content = SetupStepContent::folderPick;
};

// Where the setup screen opens.
struct SetupFocus {
  // Nothing: the first incomplete step.
  std::optional<SetupStepID> step;

  static SetupFocus firstIncomplete() { return {}; }
  static SetupFocus onStep(SetupStepID id) { return {id}; }
  bool operator==(const SetupFocus&) const = default;
};

struct ExportSetupSteps {
  ExportSetupSteps() = delete;

  // The preset's steps in order; empty for presets that need no setup. Built once.
  [[nodiscard]] static const std::vector<SetupStep>& steps(interchange::ExportPreset preset);
  // The first required step that can be judged and is not complete, if any.
  [[nodiscard]] static std::optional<SetupStep> firstIncompleteStep(
      interchange::ExportPreset preset, const ExportDestination& destination,
      const CredentialStatus& status);
};

// What state a configured destination is in, as the destination list shows it.
struct DestinationReadiness {
  enum class Kind { needsSetup, exportFailed, ready };

  Kind kind = Kind::ready;
  // needsSetup: the hint; exportFailed: the message.
  kf::Text text;
  std::optional<kf::Text> detail;
  std::optional<SetupStepID> step;

  bool operator==(const DestinationReadiness&) const = default;

  static DestinationReadiness ready() { return {}; }
  static DestinationReadiness needsSetup(kf::Text hint) {
    return {.kind = Kind::needsSetup, .text = std::move(hint)};
  }

  // A recorded export failure (raw text by destination) comes before every setup check.
  [[nodiscard]] static DestinationReadiness evaluate(
      const ExportDestination& destination,
      const std::function<bool(const kf::Uuid&)>& todoistConnected,
      const std::function<std::optional<std::string>(const std::string&)>& keychainToken,
      const std::function<std::optional<kf::Text>(const kf::Uuid&)>& exportErrors);
};

// The transport a new destination of the preset uses.
[[nodiscard]] ExportTransport presetTransport(interchange::ExportPreset preset);

// The same destination aimed at another preset: identity and options kept; name, transport,
// format, file extension and URL template those of the new preset.
[[nodiscard]] ExportDestination changingPreset(const ExportDestination& destination,
                                               interchange::ExportPreset preset);

}  // namespace kestrow::exporting
