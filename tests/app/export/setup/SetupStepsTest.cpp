/*
 * Exercises the setup flow of export destinations: which steps a preset has, which one is still
 * open, and whether the destination is ready, needs setup or has failed. FakeCredentials stands in
 * for the credential lookups, so a test changes its plain fields and asks again for the readiness
 * and the first open step. Those two answers are computed by separate functions, and most setup
 * tests check them side by side. The remaining tests cover step names, changing a destination's
 * preset and the names of the stored flags.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "app/export/credentials/KeychainService.h"
#include "app/export/model/ExportDestination.h"
#include "app/export/setup/SetupSteps.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;

// Shared by all destinations built here, so keychain accounts and recorded errors made from it
// match any of them.
const kf::Uuid destinationId = *kf::Uuid::parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");

// Probes over plain sets, as the tests set them up.
struct FakeCredentials {
  // Maps account name to token. Accounts are built from the destination id by helpers such as
  // notionTokenAccount, so a token stored under another account is not found.
  std::map<std::string, std::string> keychain;
  bool todoist = false;
  bool integrationOpened = false;
  bool shortcutOpened = false;

  // The returned probes capture this and read the fields when called, so later changes to the fake
  // are seen. The fake must therefore outlive the status it hands out.
  [[nodiscard]] CredentialStatus status() const {
    return {
        .todoistConnected = [this](const kf::Uuid&) { return todoist; },
        .keychainToken = [this](const std::string& account) -> std::optional<std::string> {
          const auto found = keychain.find(account);
          if (found == keychain.end()) return std::nullopt;
          return found->second;
        },
        .integrationLinkOpened = [this](const kf::Uuid&) { return integrationOpened; },
        .shortcutLinkOpened = [this](const kf::Uuid&) { return shortcutOpened; },
    };
  }

  [[nodiscard]] DestinationReadiness readiness(
      const ExportDestination& destination, const std::map<kf::Text, kf::Text>& errors = {}) const {
    const CredentialStatus probes = status();
    return DestinationReadiness::evaluate(destination, probes.todoistConnected,
                                          probes.keychainToken,
                                          [&errors](const kf::Uuid& id) -> std::optional<kf::Text> {
                                            // Errors are keyed by the text form of the id, so a
                                            // test has to use destinationId.text() as the key.
                                            const auto found = errors.find(id.text());
                                            if (found == errors.end()) return std::nullopt;
                                            return found->second;
                                          });
  }

  // An empty result has two meanings: the preset id is unknown, or no step is left to do. Tests
  // that need to tell them apart must also look at the readiness.
  [[nodiscard]] std::optional<SetupStepID> firstStep(const ExportDestination& destination) const {
    const auto preset = interchange::exportPresetFromRawValue(destination.presetId);
    if (!preset) return std::nullopt;
    const auto step = ExportSetupSteps::firstIncompleteStep(*preset, destination, status());
    if (!step) return std::nullopt;
    return step->id;
  }
};

// Sets only the id and the preset and leaves the rest at its defaults, which is the state of a
// destination nobody has set up yet.
ExportDestination destinationOf(kf::TextView presetId) {
  ExportDestination destination;
  destination.uuid = destinationId;
  destination.presetId = kf::Text(presetId);
  return destination;
}

TEST(SetupSteps, StepIDsRoundTripTheirCaseNames) {
  for (kf::TextView name :
       {u"integration", u"credentials", u"endpoint", u"connection", u"location", u"install"}) {
    const auto id = setupStepIDFromRawValue(name);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(rawValue(*id), name);
  }
  // Names are matched exactly, so a capital letter is enough to make the lookup fail.
  EXPECT_FALSE(setupStepIDFromRawValue(u"Location").has_value());
  EXPECT_FALSE(setupStepIDFromRawValue(u"").has_value());
}

TEST(SetupSteps, EachPresetListsItsStepsInOrder) {
  // Holds only the presets that have steps. The loop below visits every preset and expects an
  // empty list for one that is missing here, so giving a preset its first step means adding it to
  // this map.
  const std::map<ExportPreset, std::vector<SetupStepID>> expected{
      {ExportPreset::notion,
       {SetupStepID::integration, SetupStepID::credentials, SetupStepID::connection,
        SetupStepID::location}},
      {ExportPreset::todoist, {SetupStepID::credentials}},
      {ExportPreset::craftAPI, {SetupStepID::endpoint, SetupStepID::credentials}},
      {ExportPreset::craft, {SetupStepID::location}},
      {ExportPreset::customFolder, {SetupStepID::location}},
      {ExportPreset::appleNotesShortcut, {SetupStepID::install}},
  };
  for (ExportPreset preset : interchange::allExportPresets()) {
    std::vector<SetupStepID> ids;
    for (const SetupStep& step : ExportSetupSteps::steps(preset)) {
      EXPECT_TRUE(step.required);
      EXPECT_FALSE(step.title.empty());
      ids.push_back(step.id);
    }
    const auto found = expected.find(preset);
    EXPECT_EQ(ids, found == expected.end() ? std::vector<SetupStepID>{} : found->second)
        << kf::toUtf8(interchange::rawValue(preset));
  }
  EXPECT_EQ(ExportSetupSteps::steps(ExportPreset::notion)[0].title,
            u"Create an integration for Kestrow");
}

TEST(SetupSteps, NotionWithKeyButBlankPageNeedsItsLocation) {
  FakeCredentials credentials;
  credentials.keychain[notionTokenAccount(destinationId)] = "secret";
  ExportDestination notion = destinationOf(u"notion");
  // Spaces and a newline count as no page at all, so the location must be trimmed before it is
  // tested for emptiness.
  notion.folder = u"  \n ";
  EXPECT_EQ(credentials.readiness(notion),
            DestinationReadiness::needsSetup(
                u"Choose the Notion page where exported notes should land."));
  // The integration link was never opened, yet the first open step is the last of the four. A
  // stored key is enough to get past integration, and connection does not hold the flow up either.
  EXPECT_EQ(credentials.firstStep(notion), SetupStepID::location);

  notion.folder = u"https://www.notion.so/Page-0123";
  EXPECT_EQ(credentials.readiness(notion), DestinationReadiness::ready());
  EXPECT_EQ(credentials.firstStep(notion), std::nullopt);
}

TEST(SetupSteps, NotionIntegrationOpenedWithoutKeyStopsAtCredentials) {
  FakeCredentials credentials;
  credentials.integrationOpened = true;
  const ExportDestination notion = destinationOf(u"notion");
  EXPECT_TRUE(
      ExportSetupSteps::steps(ExportPreset::notion)[0].isComplete(notion, credentials.status()));
  // With the link opened but no key, the flow moves from integration to credentials. Resetting the
  // flag below sends it back to integration, while the readiness text speaks of the key in both
  // cases.
  EXPECT_EQ(credentials.firstStep(notion), SetupStepID::credentials);
  EXPECT_EQ(credentials.readiness(notion),
            DestinationReadiness::needsSetup(u"Paste your Notion secret key to start exporting."));

  credentials.integrationOpened = false;
  EXPECT_EQ(credentials.firstStep(notion), SetupStepID::integration);
}

TEST(SetupSteps, CraftAPIAsksForTheEndpointFirst) {
  FakeCredentials credentials;
  const ExportDestination craft = destinationOf(u"craftAPI");
  EXPECT_EQ(
      credentials.readiness(craft),
      DestinationReadiness::needsSetup(u"Paste the Craft API endpoint URL to start exporting."));
  EXPECT_EQ(credentials.firstStep(craft), SetupStepID::endpoint);

  // The endpoint and the key are separate keychain entries, and the endpoint is asked for first.
  // Storing it alone moves the flow from endpoint to credentials; only both together make the
  // destination ready.
  credentials.keychain[craftEndpointAccount(destinationId)] = "https://connect.craft.do/x";
  EXPECT_EQ(credentials.readiness(craft),
            DestinationReadiness::needsSetup(u"Paste your Craft API key to start exporting."));
  EXPECT_EQ(credentials.firstStep(craft), SetupStepID::credentials);

  credentials.keychain[craftKeyAccount(destinationId)] = "key";
  EXPECT_EQ(credentials.readiness(craft), DestinationReadiness::ready());
  EXPECT_EQ(credentials.firstStep(craft), std::nullopt);
}

TEST(SetupSteps, CraftNeedsASpaceInItsLink) {
  const FakeCredentials credentials;
  // Returns only the kind, since the cases below differ in whether a space can be found and not in
  // the message.
  const auto readinessOf = [&](std::optional<kf::Text> vault) {
    ExportDestination craft = destinationOf(u"craft");
    craft.vault = std::move(vault);
    return credentials.readiness(craft).kind;
  };
  using Kind = DestinationReadiness::Kind;
  // A bare value is taken as the space id itself, whereas a link must carry a spaceId parameter. A
  // link with just a folderId, blank text and a missing value all leave setup open.
  EXPECT_EQ(readinessOf(u"S1"), Kind::ready);
  EXPECT_EQ(readinessOf(u"craftdocs://open?spaceId=S1&folderId=F"), Kind::ready);
  EXPECT_EQ(readinessOf(u"craftdocs://open?folderId=F"), Kind::needsSetup);
  EXPECT_EQ(readinessOf(u"   "), Kind::needsSetup);
  EXPECT_EQ(readinessOf(std::nullopt), Kind::needsSetup);
}

TEST(SetupSteps, FolderAndTodoistNeedTheirOneThing) {
  FakeCredentials credentials;
  ExportDestination folder = destinationOf(u"customFolder");
  EXPECT_EQ(credentials.readiness(folder),
            DestinationReadiness::needsSetup(
                u"Choose the folder where exported files should be written."));
  EXPECT_EQ(credentials.firstStep(folder), SetupStepID::location);
  // An empty bookmark is still a present one: readiness depends on the value being set, not on its
  // content.
  folder.folderBookmark = kf::Data{};
  EXPECT_EQ(credentials.readiness(folder), DestinationReadiness::ready());

  const ExportDestination todoist = destinationOf(u"todoist");
  EXPECT_EQ(
      credentials.readiness(todoist),
      DestinationReadiness::needsSetup(u"Sign in to your Todoist account to start exporting."));
  EXPECT_EQ(credentials.firstStep(todoist), SetupStepID::credentials);
  credentials.todoist = true;
  EXPECT_EQ(credentials.readiness(todoist), DestinationReadiness::ready());
}

TEST(SetupSteps, PresetsWithoutSetupAreAlwaysReady) {
  FakeCredentials credentials;
  // The last id matches no preset and still counts as ready. appleNotesShortcut does have an
  // install step, but that step never shows up as incomplete here.
  for (kf::TextView preset : {u"obsidian", u"iaWriter", u"bear", u"ulysses", u"appleNotes",
                              u"things", u"reminders", u"appleNotesShortcut", u"noSuchPreset"}) {
    // Both flag values must give the same answers, which shows that opening the shortcut link is
    // not a condition for exporting.
    for (bool opened : {false, true}) {
      credentials.shortcutOpened = opened;
      const ExportDestination destination = destinationOf(preset);
      EXPECT_EQ(credentials.readiness(destination), DestinationReadiness::ready())
          << kf::toUtf8(preset);
      EXPECT_EQ(credentials.firstStep(destination), std::nullopt) << kf::toUtf8(preset);
    }
  }
  EXPECT_TRUE(ExportSetupSteps::steps(ExportPreset::obsidian).empty());
}

TEST(SetupSteps, ARecordedErrorComesBeforeSetup) {
  const FakeCredentials credentials;
  const ExportDestination notion = destinationOf(u"notion");
  // This destination has no key and no page, so without the error it would need setup. The
  // recorded failure wins, and its text is run through the error rules, which lead to the location
  // step.
  const DestinationReadiness readiness =
      credentials.readiness(notion, {{destinationId.text(), u"Could not find page abc"}});
  EXPECT_EQ(readiness.kind, DestinationReadiness::Kind::exportFailed);
  EXPECT_EQ(readiness.detail, u"Could not find page abc");
  EXPECT_EQ(readiness.step, SetupStepID::location);

  // No rule recognizes "boom", so it becomes the text itself. Detail and step are left out of the
  // expected value and so must be at their defaults.
  const DestinationReadiness bear =
      credentials.readiness(destinationOf(u"bear"), {{destinationId.text(), u"boom"}});
  EXPECT_EQ(bear, (DestinationReadiness{.kind = DestinationReadiness::Kind::exportFailed,
                                        .text = u"boom"}));
}

TEST(SetupSteps, FocusEquality) {
  EXPECT_EQ(SetupFocus::firstIncomplete(), SetupFocus::firstIncomplete());
  EXPECT_EQ(SetupFocus::onStep(SetupStepID::location), SetupFocus::onStep(SetupStepID::location));
  // A focus on a given step differs from the general one, even if that step happens to be the
  // first incomplete one.
  EXPECT_NE(SetupFocus::onStep(SetupStepID::location), SetupFocus::firstIncomplete());
  EXPECT_NE(SetupFocus::onStep(SetupStepID::location), SetupFocus::onStep(SetupStepID::install));
}

TEST(SetupSteps, RetargetingKeepsIdentityAndOptions) {
  // Each field gets a value that differs from what the notion preset brings, so the checks can
  // tell a kept field from a replaced one.
  ExportDestination bear = destinationOf(u"bear");
  bear.displayName = u"My Bear";
  bear.format = ExportFormat::html;
  bear.fileExtension = u"txt";
  bear.urlSchemeTemplate = u"bear://x-callback-url/create?title={title}";
  bear.folder = u"https://www.notion.so/Page";
  bear.tags = u"a,b";
  bear.includeMedia = false;
  bear.folderBookmark = kf::Data{};

  // Name, transport, format, extension and URL template come from the new preset: "My Bear"
  // becomes "Notion", html becomes markdown and txt becomes md. The id, folder, tags, media choice
  // and bookmark belong to the destination and are carried over.
  const ExportDestination notion = changingPreset(bear, ExportPreset::notion);
  EXPECT_EQ(notion.uuid, bear.uuid);
  EXPECT_EQ(notion.presetId, u"notion");
  EXPECT_EQ(notion.displayName, u"Notion");
  EXPECT_EQ(notion.transport, ExportTransport::api);
  EXPECT_EQ(notion.format, ExportFormat::markdown);
  EXPECT_EQ(notion.fileExtension, u"md");
  EXPECT_EQ(notion.urlSchemeTemplate, std::nullopt);
  EXPECT_EQ(notion.folder, bear.folder);
  EXPECT_EQ(notion.tags, bear.tags);
  EXPECT_EQ(notion.includeMedia, false);
  EXPECT_EQ(notion.folderBookmark, bear.folderBookmark);

  // Starts from the notion result, whose template is empty, so the template found afterwards can
  // only come from the obsidian preset.
  const ExportDestination obsidian = changingPreset(notion, ExportPreset::obsidian);
  EXPECT_EQ(obsidian.transport, ExportTransport::urlScheme);
  EXPECT_TRUE(obsidian.urlSchemeTemplate.has_value());
  EXPECT_EQ(changingPreset(bear, ExportPreset::customFolder).transport, ExportTransport::folder);
  EXPECT_EQ(changingPreset(bear, ExportPreset::appleNotes).transport, ExportTransport::clipboard);
  EXPECT_EQ(changingPreset(bear, ExportPreset::appleNotesShortcut).transport,
            ExportTransport::shortcut);
}

TEST(SetupSteps, FlagKeysNameTheDestination) {
  // The key is a fixed prefix, a hyphen and the id in upper case. Changing either part would make
  // flags stored under the old key unreachable.
  EXPECT_EQ(integrationLinkOpenedKey(destinationId),
            "notionIntegrationOpened-0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  EXPECT_EQ(shortcutLinkOpenedKey(destinationId),
            "shortcutInstallOpened-0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
}

}  // namespace
}  // namespace kestrow::exporting
