/*
 * Decides how far a destination's setup has come. A fixed list of steps per preset carries
 * predicates that look at the destination and at a CredentialStatus, whose callbacks fetch tokens
 * and flags by the destination's uuid. firstIncompleteStep walks that list, while
 * DestinationReadiness::evaluate makes similar checks on its own for the destination list and puts
 * a stored export error first. A change to what a preset needs therefore has to be made in both
 * places. The last functions give a preset its transport and move a destination to another preset.
 */
#include "app/export/setup/SetupSteps.h"

#include <array>
#include <map>

#include "app/export/credentials/KeychainService.h"
#include "app/export/credentials/OAuthService.h"
#include "app/export/credentials/OAuthTypes.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/setup/ExportErrorMessage.h"
#include "app/export/urls/URLTemplates.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting {

namespace {

using interchange::ExportPreset;

// Indexed by the numeric value of SetupStepID in both directions, so the order must match the
// enumerators; a name out of place would map to the wrong step.
constexpr std::array<std::u16string_view, 6> stepNames{u"integration", u"credentials", u"endpoint",
                                                       u"connection",  u"location",    u"install"};

// A status without a lookup callback counts as having no token. The check comes first because
// calling an empty std::function throws.
bool hasToken(const CredentialStatus& status, const std::string& account) {
  return status.keychainToken && status.keychainToken(account).has_value();
}

bool always(const ExportDestination&, const CredentialStatus&) { return true; }

// Fills in the common case: the step is required and its completion can always be checked. A step
// that differs is changed after this call, as the shortcut step is.
SetupStep step(SetupStepID id, const char16_t* title, SetupStepContent content,
               SetupStep::Predicate isComplete) {
  return {.id = id,
          .title = title,
          .required = true,
          .verifiable = always,
          .isComplete = std::move(isComplete),
          .content = content};
}

bool notionTokenStored(const ExportDestination& destination, const CredentialStatus& status) {
  return hasToken(status, notionTokenAccount(destination.uuid));
}

std::map<ExportPreset, std::vector<SetupStep>> makeStepLists() {
  std::map<ExportPreset, std::vector<SetupStep>> lists;
  lists[ExportPreset::notion] = {
      step(SetupStepID::integration, u"Create an integration for Kestrow",
           SetupStepContent::notionIntegration,
           [](const ExportDestination& destination, const CredentialStatus& status) {
             // A stored token also completes this step, since a secret key can only come from an
             // existing integration. A user who pastes a key without opening the link from here is
             // not sent back.
             return (status.integrationLinkOpened &&
                     status.integrationLinkOpened(destination.uuid)) ||
                    notionTokenStored(destination, status);
           }),
      step(SetupStepID::credentials, u"Paste your secret key", SetupStepContent::notionSecret,
           notionTokenStored),
      step(SetupStepID::connection, u"Give it access to a page", SetupStepContent::notionConnection,
           notionTokenStored),
      step(SetupStepID::location, u"Choose where notes land", SetupStepContent::notionParentPage,
           [](const ExportDestination& destination, const CredentialStatus&) {
             // For Notion the folder field holds the chosen page; evaluate tests the same field.
             return trimmedNonEmpty(destination.folder).has_value();
           }),
  };
  lists[ExportPreset::todoist] = {
      step(SetupStepID::credentials, u"Sign in to Todoist", SetupStepContent::todoistSignIn,
           [](const ExportDestination& destination, const CredentialStatus& status) {
             return status.todoistConnected && status.todoistConnected(destination.uuid);
           }),
  };
  lists[ExportPreset::craftAPI] = {
      step(SetupStepID::endpoint, u"Paste the API endpoint URL", SetupStepContent::craftEndpoint,
           [](const ExportDestination& destination, const CredentialStatus& status) {
             return hasToken(status, craftEndpointAccount(destination.uuid));
           }),
      step(SetupStepID::credentials, u"Paste your API key", SetupStepContent::craftAPIKey,
           [](const ExportDestination& destination, const CredentialStatus& status) {
             return hasToken(status, craftKeyAccount(destination.uuid));
           }),
  };
  lists[ExportPreset::craft] = {
      step(SetupStepID::location, u"Paste a deeplink from Craft", SetupStepContent::craftDeeplink,
           [](const ExportDestination& destination, const CredentialStatus&) {
             // For Craft the vault field holds the pasted deeplink, which counts only if it
             // carries a spaceId.
             return linkQueryValue(destination.vault, "spaceId").has_value();
           }),
  };
  lists[ExportPreset::customFolder] = {
      step(SetupStepID::location, u"Choose a folder", SetupStepContent::folderPick,
           [](const ExportDestination& destination, const CredentialStatus&) {
             return destination.folderBookmark.has_value();
           }),
  };
  const SetupStep::Predicate shortcutOpened = [](const ExportDestination& destination,
                                                 const CredentialStatus& status) {
    return status.shortcutLinkOpened && status.shortcutLinkOpened(destination.uuid);
  };
  SetupStep install = step(SetupStepID::install, u"Install the Shortcut",
                           SetupStepContent::shortcutInstall, shortcutOpened);
  // With the same predicate for both, the step is either unverifiable (link not opened) or
  // complete (link opened). firstIncompleteStep therefore never returns it, which agrees with
  // evaluate calling this preset ready.
  install.verifiable = shortcutOpened;
  lists[ExportPreset::appleNotesShortcut] = {std::move(install)};
  return lists;
}

}  // namespace

// at() throws std::out_of_range for a value beyond the table instead of reading past its end.
kf::TextView rawValue(SetupStepID step) { return stepNames.at(static_cast<size_t>(step)); }

// The inverse of rawValue: u"location" is found at index 4 and becomes the enumerator with that
// value. The match is exact, and unknown text gives nullopt.
std::optional<SetupStepID> setupStepIDFromRawValue(kf::TextView raw) {
  for (size_t index = 0; index < stepNames.size(); ++index) {
    if (stepNames[index] == raw) return static_cast<SetupStepID>(index);
  }
  return std::nullopt;
}

// The uuid makes the flag separate for each destination. CredentialStatus::live reads it under
// this key, so code that sets it must build the key here too.
std::string integrationLinkOpenedKey(const kf::Uuid& destination) {
  return "notionIntegrationOpened-" + destination.string();
}

std::string shortcutLinkOpenedKey(const kf::Uuid& destination) {
  return "shortcutInstallOpened-" + destination.string();
}

// The callbacks look things up on each call, so one status keeps giving current answers. They hold
// references to both services, which must outlive the returned object and its copies.
CredentialStatus CredentialStatus::live(KeychainService& keychain, const OAuthService& oauth) {
  return {
      .todoistConnected =
          [&oauth](const kf::Uuid& destination) {
            return oauth.loadToken(todoistProvider(), destination).has_value();
          },
      .keychainToken =
          [&keychain](const std::string& account) { return loadText(keychain, account); },
      .integrationLinkOpened =
          [](const kf::Uuid& destination) {
            return shortcuts::appUserDefaults().boolForKey(integrationLinkOpenedKey(destination));
          },
      .shortcutLinkOpened =
          [](const kf::Uuid& destination) {
            return shortcuts::appUserDefaults().boolForKey(shortcutLinkOpenedKey(destination));
          },
  };
}

// Both statics are built once and never changed, so the returned reference stays valid. Presets
// without setup steps share the one empty list.
const std::vector<SetupStep>& ExportSetupSteps::steps(ExportPreset preset) {
  static const std::map<ExportPreset, std::vector<SetupStep>> lists = makeStepLists();
  static const std::vector<SetupStep> none;
  const auto found = lists.find(preset);
  return found == lists.end() ? none : found->second;
}

std::optional<SetupStep> ExportSetupSteps::firstIncompleteStep(ExportPreset preset,
                                                               const ExportDestination& destination,
                                                               const CredentialStatus& status) {
  for (const SetupStep& candidate : steps(preset)) {
    // Verifiability is asked before completeness: a step whose state cannot be known is passed
    // over rather than reported as unfinished. If nothing is left, or the preset has no steps, the
    // result is nullopt.
    if (candidate.required && candidate.verifiable(destination, status) &&
        !candidate.isComplete(destination, status)) {
      return candidate;
    }
  }
  return std::nullopt;
}

DestinationReadiness DestinationReadiness::evaluate(
    const ExportDestination& destination,
    const std::function<bool(const kf::Uuid&)>& todoistConnected,
    const std::function<std::optional<std::string>(const std::string&)>& keychainToken,
    const std::function<std::optional<kf::Text>(const kf::Uuid&)>& exportErrors) {
  // A recorded failure outranks the setup checks, so it is shown even when a credential is missing
  // as well. This runs before the preset is parsed because exportErrorMessage accepts unknown ids.
  if (exportErrors) {
    if (const std::optional<kf::Text> raw = exportErrors(destination.uuid)) {
      ExportErrorMessage message = exportErrorMessage(destination.presetId, *raw);
      return {.kind = Kind::exportFailed,
              .text = std::move(message.message),
              .detail = std::move(message.detail),
              .step = message.step};
    }
  }
  const std::optional<ExportPreset> preset =
      interchange::exportPresetFromRawValue(destination.presetId);
  // An unknown preset has no requirements to check, so it is not reported as needing setup.
  if (!preset) return ready();
  const auto has = [&](const std::string& account) {
    return keychainToken && keychainToken(account).has_value();
  };
  switch (*preset) {
    case ExportPreset::craft:
      if (!linkQueryValue(destination.vault, "spaceId")) {
        return needsSetup(kf::tr("Paste a deeplink from Craft so Kestrow knows where documents go.",
                                 "Export destination list: a Craft destination without a space"));
      }
      return ready();
    case ExportPreset::craftAPI:
      // Checks follow the order of the setup steps, and the first gap decides the text: with
      // neither value stored, the user is asked for the endpoint and only later for the key.
      if (!has(craftEndpointAccount(destination.uuid))) {
        return needsSetup(
            kf::tr("Paste the Craft API endpoint URL to start exporting.",
                   "Export destination list: a Craft API destination without endpoint"));
      }
      if (!has(craftKeyAccount(destination.uuid))) {
        return needsSetup(kf::tr("Paste your Craft API key to start exporting.",
                                 "Export destination list: a Craft API destination without key"));
      }
      return ready();
    case ExportPreset::customFolder:
      if (!destination.folderBookmark) {
        return needsSetup(kf::tr("Choose the folder where exported files should be written.",
                                 "Export destination list: a folder destination without folder"));
      }
      return ready();
    case ExportPreset::notion:
      if (!has(notionTokenAccount(destination.uuid))) {
        return needsSetup(kf::tr("Paste your Notion secret key to start exporting.",
                                 "Export destination list: a Notion destination without key"));
      }
      // Reached only with a token stored. A destination with a key but no page gets this text.
      if (!trimmedNonEmpty(destination.folder)) {
        return needsSetup(kf::tr("Choose the Notion page where exported notes should land.",
                                 "Export destination list: a Notion destination without page"));
      }
      return ready();
    case ExportPreset::todoist:
      if (!todoistConnected || !todoistConnected(destination.uuid)) {
        return needsSetup(kf::tr("Sign in to your Todoist account to start exporting.",
                                 "Export destination list: a Todoist destination not signed in"));
      }
      return ready();
    // The remaining presets have no stored requirement tested here. The shortcut preset is among
    // them, as its installation cannot be confirmed.
    default:
      return ready();
  }
}

// The two Craft presets part here: craftAPI uses the api transport, while craft falls to the
// default and is driven by URL. A new preset also gets urlScheme unless it is given a case.
ExportTransport presetTransport(ExportPreset preset) {
  switch (preset) {
    case ExportPreset::craftAPI:
    case ExportPreset::notion:
    case ExportPreset::todoist:
    case ExportPreset::reminders:
      return ExportTransport::api;
    case ExportPreset::appleNotes:
      return ExportTransport::clipboard;
    case ExportPreset::appleNotesShortcut:
      return ExportTransport::shortcut;
    case ExportPreset::customFolder:
      return ExportTransport::folder;
    default:
      return ExportTransport::urlScheme;
  }
}

// Works on a copy and leaves the argument as it was. The uuid is kept, so tokens and flags stored
// under it still belong to the result. Vault, folder and tags carry over too, but a display name
// the user chose is replaced by the preset's name.
ExportDestination changingPreset(const ExportDestination& destination, ExportPreset preset) {
  ExportDestination changed = destination;
  changed.presetId = kf::Text(interchange::rawValue(preset));
  changed.displayName = kf::Text(interchange::displayName(preset));
  changed.transport = presetTransport(preset);
  changed.format = ExportFormat::markdown;
  // The template is built from the values carried over, so it has to be made anew for the new
  // preset; the old one would still address the previous application.
  changed.urlSchemeTemplate =
      urlTemplateForPreset({.vault = destination.vault,
                            .folder = destination.folder,
                            .tags = destination.tags,
                            .appendToDailyNote = destination.appendToDailyNote,
                            .dailyNoteMode = destination.dailyNoteMode,
                            .dailyNotePeriod = destination.dailyNotePeriod},
                           preset);
  changed.fileExtension = u"md";
  return changed;
}

}  // namespace kestrow::exporting
