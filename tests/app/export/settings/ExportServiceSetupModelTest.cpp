#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/credentials/KeychainService.h"
#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/settings/ExportServiceSetupModel.h"
#include "app/export/settings/ExportSettingsPanelModel.h"
#include "app/export/settings/ExportTaskFolderPickerModel.h"
#include "app/export/setup/SetupSteps.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;
using ListResult = ExportServiceProbes::ListResult;
using ListFailure = ExportServiceProbes::ListFailure;

// An answer held back until the test lets it go; a cancelled caller still gets it, late.
template <class T>
struct Held {
  std::optional<T> answer;
  int calls = 0;
  bool returned = false;
  // Gives the main loop a turn at a time until an answer is there. The answer is copied out and
  // stays, so a later wait() returns at once unless the test resets it.
  kf::Task<T> wait() {
    ++calls;
    while (!answer) co_await kf::NextTurn{};
    // Set when the waiting ends, so a test can wait for a late answer to go out before it checks
    // that nothing changed.
    returned = true;
    co_return *answer;
  }
};

class ExportServiceSetupModelTest : public ::testing::Test {
 protected:
  // Shared by both sets of ports, so writes_ counts saves of the setup model and the service model
  // together.
  ExportDestinationStoreBinding binding() {
    return {.get = [this] { return ExportDestinationStore::load(defaults_); },
            .set =
                [this](const ExportDestinationStore& store) {
                  ++writes_;
                  store.save(defaults_);
                }};
  }
  ExportSetupPorts setupPorts() {
    return {
        .store = binding(),
        .readCredential = [this](const std::string& account) -> CredentialRead {
          const auto found = keys_.find(account);
          if (found == keys_.end()) return {};
          return {.status = CredentialRead::Status::present, .text = found->second};
        },
        .saveCredential = [this](const std::string& account,
                                 const std::string& text) { keys_[account] = text; },
        .deleteCredential = [this](const std::string& account) { keys_.erase(account); },
        .todoistConnected = [this](const kf::Uuid& uuid) { return signedIn_.contains(uuid); },
        .flag = [this](const std::string& key) { return flags_.contains(key); },
        .setFlag = [this](const std::string& key) { flags_.insert(key); },
        .now = [] { return kf::Date::fromUnix(1'700'000'000); },
    };
  }
  ExportServiceSetupPorts servicePorts() {
    return {
        .store = binding(),
        .notionUserName = [this](std::string token)
            -> kf::Task<kf::Expected<std::string, std::string>> {
          // Noted before the wait, so the token asked with is known even while the answer is held
          // back.
          notionTokens_.push_back(token);
          co_return co_await notion_.wait();
        },
        .authorizeTodoist = [this](kf::Uuid uuid) -> kf::Task<kf::Expected<void, OAuthError>> {
          kf::Expected<void, OAuthError> result = co_await signIn_.wait();
          // Only a success marks the destination as signed in, and it does so before the result
          // goes back, so a model that reads the connection on return already finds it.
          if (result) signedIn_.insert(uuid);
          co_return result;
        },
        .cancelTodoistSignIn =
            [this](const kf::Uuid& uuid) {
              cancelled_.push_back(uuid);
              // Releases the waiting sign-in with a cancelled result, so a cancel ends as an
              // ordinary answer of that kind and not as a call left hanging.
              signIn_.answer = kf::unexpected(OAuthError{.kind = OAuthErrorKind::cancelled});
            },
        .disconnectTodoist = [this](const kf::Uuid& uuid) { signedIn_.erase(uuid); },
        .setFlag = [this](const std::string& key) { flags_.insert(key); },
    };
  }
  // Appends to the stored list, so a test that adds several destinations keeps the earlier ones.
  ExportDestination add(ExportPreset preset) {
    std::vector<ExportDestination> list = ExportDestinationStore::load(defaults_).destinations();
    list.push_back(newDestination(preset, kf::Uuid::random()));
    ExportDestinationStore(list).save(defaults_);
    return list.back();
  }
  // Reads the first record, which is the right one in tests that add a single destination.
  ExportDestination storedOne() {
    return ExportDestinationStore::load(defaults_).destinations().at(0);
  }
  // The setup model has to load its fields before the service model is built on it. The service
  // model gives it back through setup(), so tests need to keep just one pointer.
  std::shared_ptr<ExportServiceSetupModel> open(const ExportDestination& destination) {
    auto setup = ExportDestinationSetupModel::create(destination.uuid, std::nullopt, setupPorts());
    setup->handleFirstAppear();
    return ExportServiceSetupModel::create(setup, servicePorts());
  }
  // Kept in a function without a return value, as a fatal assertion requires. On a timeout it ends
  // this helper and marks the test as failed; the test body runs on.
  static void settle(const std::function<bool()>& until) {
    ASSERT_TRUE(kf::turnMainLoopUntil(until, 10.0));
  }
  // Finds the step by its content and not by its position, so it works across presets. A preset
  // without that step gives false as well.
  static bool stepDone(ExportDestinationSetupModel& setup, SetupStepContent content) {
    for (const SetupStepRow& row : setup.stepRows()) {
      if (row.step.content == content) return row.done;
    }
    return false;
  }

  kf::Defaults defaults_{"export-services", std::filesystem::temp_directory_path() / "kestrow-none"};
  std::map<std::string, std::string> keys_;
  std::set<kf::Uuid> signedIn_;
  std::set<std::string> flags_;
  std::vector<std::string> notionTokens_;
  std::vector<kf::Uuid> cancelled_;
  Held<kf::Expected<std::string, std::string>> notion_;
  Held<kf::Expected<void, OAuthError>> signIn_;
  int writes_ = 0;
};

TEST(CraftDeeplinkTest, readsTheSpaceAndTheFolderOrBlock) {
  struct Case {
    const char16_t* text;
    std::optional<CraftDeeplink> expected;
  };
  // A link counts only with a space that is not empty. With both a folder and a block the folder
  // wins, so F3 is read and B2 is passed over.
  const std::vector<Case> cases{
      {u"craftdocs://open?spaceId=S1&blockId=B2", CraftDeeplink{"S1", "B2"}},
      {u"craftdocs://open?spaceId=S1&folderId=F3&blockId=B2", CraftDeeplink{"S1", "F3"}},
      // An empty folder is none, and the block does not stand in for it.
      {u"craftdocs://open?spaceId=S1&folderId=&blockId=B2", CraftDeeplink{"S1", std::nullopt}},
      {u"craftdocs://open?spaceId=S1", CraftDeeplink{"S1", std::nullopt}},
      {u"craftdocs://open?spaceId=&blockId=B2", std::nullopt},
      {u"craftdocs://open?blockId=B2", std::nullopt},
      {u"craftdocs://open", std::nullopt},
      {u"not a url", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readCraftDeeplink(c.text), c.expected) << kf::toUtf8(c.text);
  }
}

TEST(SwitchingPresetTest, keepsTheRecordAndMakesItOverForThePreset) {
  // Format and extension start away from the preset's own values, so that their return to markdown
  // and md can be seen.
  ExportDestination craft = newDestination(ExportPreset::craft, kf::Uuid::random());
  craft.vault = u"craftdocs://open?spaceId=S1";
  craft.folder = u"Inbox";
  craft.includeMedia = true;
  craft.format = ExportFormat::html;
  craft.fileExtension = u"txt";
  const ExportDestination api = switchingPreset(craft, ExportPreset::craftAPI);
  EXPECT_EQ(api.uuid, craft.uuid);
  EXPECT_EQ(api.presetId, u"craftAPI");
  EXPECT_EQ(api.displayName, kf::Text(interchange::displayName(ExportPreset::craftAPI)));
  EXPECT_EQ(api.transport, presetTransport(ExportPreset::craftAPI));
  EXPECT_EQ(api.format, ExportFormat::markdown);
  EXPECT_EQ(api.fileExtension, u"md");
  // What the user entered survives the switch, unlike the format, name and transport, which follow
  // the new preset.
  EXPECT_EQ(api.vault, craft.vault);
  EXPECT_EQ(api.folder, craft.folder);
  EXPECT_TRUE(api.includeMedia);
}

TEST_F(ExportServiceSetupModelTest, theNotionCheckRunsOnAnyTypedSecretAndShowsItsOutcome) {
  auto services = open(add(ExportPreset::notion));
  ExportDestinationSetupModel& setup = services->setup();
  // Nothing has been typed yet, so there is no secret to ask with.
  EXPECT_FALSE(services->canCheckNotionConnection());

  // Blanks enable the check, which then asks with the empty secret and ends red.
  setup.setNotionToken(u"   ");
  EXPECT_TRUE(services->canCheckNotionConnection());
  services->startNotionCheck();
  EXPECT_TRUE(services->notionTestInProgress());
  // A running check blocks a second one, even though the typed secret would allow it.
  EXPECT_FALSE(services->canCheckNotionConnection());
  EXPECT_FALSE(services->notionTestResult());
  // Given after the start, so that the running state above could be seen before the result
  // arrives.
  notion_.answer = kf::unexpected(std::string("Invalid or expired Notion token."));
  settle([&] { return !services->notionTestInProgress(); });
  EXPECT_EQ(notionTokens_, std::vector<std::string>{""});
  EXPECT_EQ(services->notionTestResult(), u"Invalid or expired Notion token.");
  EXPECT_FALSE(services->notionTestSucceeded());

  setup.setNotionToken(u" secret_1 ");
  // Without the reset the second check would find the first one's failure still waiting and end
  // with it.
  notion_.answer.reset();
  services->startNotionCheck();
  // Starting again takes the old message away, so the earlier failure is not shown beside a
  // running check.
  EXPECT_FALSE(services->notionTestResult());
  notion_.answer = std::string("Ada");
  settle([&] { return !services->notionTestInProgress(); });
  EXPECT_EQ(notionTokens_.back(), "secret_1");
  EXPECT_EQ(services->notionTestResult(), u"Connected as Ada");
  EXPECT_TRUE(services->notionTestSucceeded());
}

TEST_F(ExportServiceSetupModelTest, openingTheIntegrationsPageOrStoringASecretDoesTheFirstStep) {
  const ExportDestination notion = add(ExportPreset::notion);
  auto services = open(notion);
  ExportDestinationSetupModel& setup = services->setup();
  EXPECT_FALSE(stepDone(setup, SetupStepContent::notionIntegration));
  const kf::Uuid before = setup.connectionRefreshId();
  services->recordNotionIntegrationOpened();
  EXPECT_TRUE(flags_.contains("notionIntegrationOpened-" + notion.uuid.string()));
  // The new id and the finished step come from the flag alone: no secret is stored yet, which is
  // why the second step stays open.
  EXPECT_NE(setup.connectionRefreshId(), before);
  EXPECT_TRUE(stepDone(setup, SetupStepContent::notionIntegration));
  EXPECT_FALSE(stepDone(setup, SetupStepContent::notionSecret));

  flags_.clear();
  auto again = open(add(ExportPreset::notion));
  // The second destination has no flag, so its first step can be done only through the stored
  // secret. Whoever has a secret must have been through the integrations page.
  again->setup().setNotionToken(u"secret_1");
  EXPECT_TRUE(stepDone(again->setup(), SetupStepContent::notionIntegration));
  EXPECT_TRUE(stepDone(again->setup(), SetupStepContent::notionSecret));
}

TEST_F(ExportServiceSetupModelTest, craftModesSwitchThePresetAndKeepWhatWasTyped) {
  auto services = open(add(ExportPreset::craft));
  ExportDestinationSetupModel& setup = services->setup();
  ASSERT_TRUE(services->selectsCraftMode());
  EXPECT_TRUE(services->craftModeSelected(ExportPreset::craft));

  // The card already chosen changes nothing.
  const int writes = writes_;
  const kf::Uuid id = setup.connectionRefreshId();
  services->selectCraftMode(ExportPreset::craft);
  EXPECT_EQ(writes_, writes);
  EXPECT_EQ(setup.connectionRefreshId(), id);

  setup.setField(PlainField::Binding::vault, u"craftdocs://open?spaceId=S1");
  // The stored record, with the link typed above, is the starting point from which the expected
  // result is worked out by switchingPreset.
  const ExportDestination textOnly = storedOne();
  services->selectCraftMode(ExportPreset::craftAPI);
  EXPECT_EQ(storedOne(), switchingPreset(textOnly, ExportPreset::craftAPI));
  EXPECT_NE(setup.connectionRefreshId(), id);
  // The open screen has to follow the new preset at once: its step list is now that of the API
  // mode.
  ASSERT_EQ(setup.stepRows().size(), 2u);
  EXPECT_EQ(setup.stepRows()[0].step.content, SetupStepContent::craftEndpoint);

  setup.setApiEndpoint(u"https://connect.craft.do/links/X/api/v1");
  setup.setCraftAPIKey(u"craft_key");
  // Goes back to text mode and returns. The endpoint and key are credentials and not part of the
  // record, and neither switch may clear them.
  services->selectCraftMode(ExportPreset::craft);
  services->selectCraftMode(ExportPreset::craftAPI);
  EXPECT_EQ(setup.apiEndpoint(), u"https://connect.craft.do/links/X/api/v1");
  EXPECT_EQ(setup.craftAPIKey(), u"craft_key");
  // The link from text mode also outlives the round trip, although the API mode has its own
  // endpoint.
  EXPECT_EQ(storedOne().vault, u"craftdocs://open?spaceId=S1");
  EXPECT_TRUE(stepDone(setup, SetupStepContent::craftEndpoint));
  EXPECT_TRUE(stepDone(setup, SetupStepContent::craftAPIKey));
}

TEST_F(ExportServiceSetupModelTest, aTodoistSignInShowsOnlyFailuresThatAreNoCancellation) {
  struct Case {
    const char* name;
    std::optional<OAuthError> failure;
    std::optional<kf::Text> shown;
  };
  // The expected message is taken from the error's own description, so the test checks that it is
  // passed on and not how it is worded.
  const OAuthError exchange{.kind = OAuthErrorKind::tokenExchangeFailed};
  const std::vector<Case> cases{
      {"signed in", std::nullopt, std::nullopt},
      {"cancelled", OAuthError{.kind = OAuthErrorKind::cancelled}, std::nullopt},
      {"refused", exchange, kf::toUtf16(exchange.description())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts signed out and with a new destination, so no result is left over from the
    // round before.
    signedIn_.clear();
    const ExportDestination todoist = add(ExportPreset::todoist);
    auto services = open(todoist);
    const kf::Uuid before = services->setup().connectionRefreshId();
    // The answer of the previous round would otherwise end this sign-in before it could be held.
    signIn_.answer.reset();
    services->startTodoistSignIn();
    EXPECT_TRUE(services->todoistConnecting());
    if (c.failure) {
      signIn_.answer = kf::unexpected(*c.failure);
    } else {
      signIn_.answer = kf::Expected<void, OAuthError>{};
    }
    settle([&] { return !services->todoistConnecting(); });
    EXPECT_EQ(services->todoistConnectError(), c.shown);
    // A cancel and a failure both leave no credential; they differ in the message alone.
    EXPECT_EQ(services->hasStoredCredential(), !c.failure);
    EXPECT_EQ(stepDone(services->setup(), SetupStepContent::todoistSignIn), !c.failure);
    // The id is renewed after each outcome, a cancelled one included, so the steps are read again.
    EXPECT_NE(services->setup().connectionRefreshId(), before);
  }
}

TEST_F(ExportServiceSetupModelTest, cancelAndDisconnectEndTheSignIn) {
  const ExportDestination todoist = add(ExportPreset::todoist);
  auto services = open(todoist);
  int announced = 0;
  services->setup().credentialsChanged.connect([&] { ++announced; });
  signIn_.answer.reset();
  services->startTodoistSignIn();
  // The cancel must meet a sign-in that is really waiting, so the test first lets the port be
  // called.
  settle([&] { return signIn_.calls == 1; });
  services->cancelTodoistSignIn();
  settle([&] { return !services->todoistConnecting(); });
  // The sign-in's end is announced once, even though both the cancel call and the returning task
  // take part in it.
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(cancelled_, std::vector<kf::Uuid>{todoist.uuid});
  EXPECT_FALSE(services->todoistConnectError());
  EXPECT_FALSE(services->hasStoredCredential());

  // Signs in behind the model's back; renewConnection() then makes it read the connection again.
  signedIn_.insert(todoist.uuid);
  services->setup().renewConnection();
  EXPECT_TRUE(services->hasStoredCredential());
  // A disconnect is announced, so the cards read it again.
  announced = 0;
  services->disconnectCredential();
  EXPECT_EQ(announced, 1);
  EXPECT_FALSE(services->hasStoredCredential());
  EXPECT_FALSE(stepDone(services->setup(), SetupStepContent::todoistSignIn));
}

// Builds pickers over a folder text held by the fixture and one shared answer. Changing folder_
// directly stands for a stored name that changed elsewhere, and the picker's titles and footer
// must reflect it at the next read.
class ExportTaskFolderPickerModelTest : public ::testing::Test {
 protected:
  std::shared_ptr<ExportTaskFolderPickerModel> make(ExportPreset preset) {
    return ExportTaskFolderPickerModel::create(
        preset, kf::Uuid::random(),
        {.get = [this] { return folder_; },
         .set =
             [this](const kf::Text& text) {
               folder_ = text;
               ++folderWrites_;
             }},
        {.todoistProjects = [this](kf::Uuid) -> kf::Task<ListResult> {
           co_return co_await answer_.wait();
         },
         .reminderLists = [this]() -> kf::Task<ListResult> { co_return co_await answer_.wait(); }});
  }
  // The answer is set before the refresh, so the load can finish in the wait that follows. A
  // random id makes it a new refresh and not a repeat. Failed loads come through here too, so they
  // also have to leave availableFolders() with a value.
  void load(ExportTaskFolderPickerModel& picker, ListResult result) {
    answer_.answer = std::move(result);
    picker.refreshFor(kf::Uuid::random());
    ASSERT_TRUE(kf::turnMainLoopUntil(
        [&] { return picker.availableFolders().has_value() && !picker.loadingFolders(); }, 10.0));
  }
  static std::vector<kf::Text> titles(const ExportTaskFolderPickerModel& picker) {
    std::vector<kf::Text> shown;
    for (const TaskFolderMenuEntry& entry : picker.menuEntries()) shown.push_back(entry.title);
    return shown;
  }

  // Pins the locale for as long as the fixture lives, so that sorting and texts do not vary with
  // the machine's own setting.
  const kf::ScopedCurrentLocale english_{"en_US"};
  kf::Text folder_;
  int folderWrites_ = 0;
  Held<ListResult> answer_;
};

TEST_F(ExportTaskFolderPickerModelTest, aStoredNameTakesTheLoadedFormOrStaysShownAsMissing) {
  // Differs from the loaded "Work" in case alone. The match ignores case, and the loaded spelling
  // is written back to the setting.
  folder_ = u"work";
  auto picker = make(ExportPreset::todoist);
  // Before anything is loaded the stored name shows as a folder.
  EXPECT_EQ(titles(*picker), (std::vector<kf::Text>{u"Inbox / Default", u"work"}));
  EXPECT_EQ(picker->menuEntries().back().symbol, TaskFolderMenuEntry::Symbol::folder);

  // Loaded in the order Work, alpha but shown as alpha, Work: the menu sorts without regard to
  // case, whereas plain character order would put the capital first.
  load(*picker, std::vector<kf::Text>{u"Work", u"alpha"});
  EXPECT_EQ(folder_, u"Work");
  EXPECT_EQ(titles(*picker), (std::vector<kf::Text>{u"Inbox / Default", u"alpha", u"Work"}));
  EXPECT_EQ(picker->selectedValue(), u"Work");
  EXPECT_FALSE(picker->footer());
  EXPECT_EQ(picker->loadedCount(), u"2 loaded");

  // No reload takes place here. The stored text is read again, trimmed to "Gone", and added at the
  // end because the loaded list does not hold it.
  folder_ = u" Gone ";
  EXPECT_EQ(titles(*picker),
            (std::vector<kf::Text>{u"Inbox / Default", u"alpha", u"Work", u"Gone (not found)"}));
  // The value stays the plain name; "(not found)" belongs to the title, so choosing the entry does
  // not store the extra words.
  EXPECT_EQ(picker->menuEntries().back().value, u"Gone");
  EXPECT_EQ(picker->menuEntries().back().symbol, TaskFolderMenuEntry::Symbol::warning);
  ASSERT_TRUE(picker->footer());
  EXPECT_EQ(picker->footer()->text, u"\"Gone\" not found. Falling back to Inbox.");

  // An empty text selects the default entry, and with it the warning about the missing folder
  // goes.
  picker->select(u"");
  EXPECT_EQ(picker->selectedValue(), u"");
  EXPECT_FALSE(picker->footer());
}

TEST_F(ExportTaskFolderPickerModelTest, anEmptyMenuSaysWhy) {
  struct Case {
    ExportPreset preset;
    ListResult result;
    TaskFolderFooter footer;
  };
  using Kind = TaskFolderFooter::Kind;
  // Not being signed in and having no lists are hints, since the user can act on them; a load that
  // broke is shown as failed. The wording follows the preset: projects for one, lists for the
  // other.
  const std::vector<Case> cases{
      {ExportPreset::todoist, kf::unexpected(ListFailure::notSignedIn),
       {Kind::hint, u"Sign in to Todoist above to choose a project."}},
      {ExportPreset::todoist, kf::unexpected(ListFailure::failed),
       {Kind::failed, u"Couldn't load your projects."}},
      {ExportPreset::reminders, std::vector<kf::Text>{},
       {Kind::hint, u"No task lists found. Add one in your calendar app to choose a list."}},
      {ExportPreset::reminders, kf::unexpected(ListFailure::failed),
       {Kind::failed, u"Couldn't load your lists."}},
  };
  for (const Case& c : cases) {
    folder_ = u"Gone";
    auto picker = make(c.preset);
    load(*picker, c.result);
    EXPECT_EQ(picker->footer(), c.footer);
    EXPECT_FALSE(picker->loadedCount());
    // Nothing loaded: the stored name is no "not found".
    EXPECT_EQ(titles(*picker).back(), u"Gone");
  }
  folder_ = u"Gone";
  auto lists = make(ExportPreset::reminders);
  // With one list loaded the name does count as not found. This preset falls back to the default
  // list where the other falls back to the Inbox.
  load(*lists, std::vector<kf::Text>{u"Home"});
  EXPECT_EQ(lists->footer()->text, u"\"Gone\" not found. Falling back to default list.");
}

TEST_F(ExportTaskFolderPickerModelTest, countsSortsAndLoadsOncePerRefreshId) {
  auto picker = make(ExportPreset::todoist);
  std::vector<kf::Text> names;
  // Twelve names from p12 down to p1, plus B and b, make the 14 expected below.
  for (int i = 12; i >= 1; --i) names.push_back(u"p" + kf::toUtf16(std::to_string(i)));
  names.push_back(u"B");
  names.push_back(u"b");
  load(*picker, names);
  EXPECT_EQ(picker->loadedCount(), u"14 loaded");
  // Equal names keep their order.
  const std::vector<kf::Text> menu = titles(*picker);
  // Entry 0 is the default one. B and b are equal without regard to case and sort before the p
  // names, so they follow in the order they were loaded.
  EXPECT_EQ(menu[1], u"B");
  EXPECT_EQ(menu[2], u"b");

  const kf::Uuid id = *picker->loadedRefreshId();
  const int calls = answer_.calls;
  // The same id again must not load. Only the reload() after it may, so exactly one more call is
  // expected; a load started here would make it two.
  picker->refreshFor(id);
  EXPECT_FALSE(picker->loadingFolders());
  picker->reload();
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return answer_.calls == calls + 1; }, 10.0));
}

TEST_F(ExportTaskFolderPickerModelTest, aNewRefreshIdCancelsTheRunningLoad) {
  // Each load waits for its own answer.
  std::vector<std::shared_ptr<Held<ListResult>>> loads;
  // Built without make(), because the shared answer_ would release both loads at once. The stored
  // text is empty, so there is no name to match and the setter can stay unset.
  auto picker = ExportTaskFolderPickerModel::create(
      ExportPreset::todoist, kf::Uuid::random(), {.get = [] { return kf::Text(); }, .set = {}},
      {.todoistProjects = [&](kf::Uuid) -> kf::Task<ListResult> {
        // The local pointer keeps this load's Held alive and in place, even when the vector grows
        // for the next load.
        auto held = loads.emplace_back(std::make_shared<Held<ListResult>>());
        co_return co_await held->wait();
      }});
  picker->refreshFor(kf::Uuid::random());
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return loads.size() == 1; }, 10.0));
  EXPECT_TRUE(picker->loadingFolders());
  // Sent while the first load still waits, so the picker has to give up one load and start
  // another.
  picker->refreshFor(kf::Uuid::random());
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return loads.size() == 2; }, 10.0));
  loads[1]->answer = std::vector<kf::Text>{u"Fresh"};
  // The loading state ends with the second load, although the first has not answered yet.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return !picker->loadingFolders(); }, 10.0));
  EXPECT_EQ(*picker->availableFolders(), std::vector<kf::Text>{u"Fresh"});
  // The first load's late answer changes nothing.
  loads[0]->answer = std::vector<kf::Text>{u"Stale"};
  // Waits until the old load has really let its answer go; checking earlier would pass without
  // having tested anything.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return loads[0]->returned; }, 10.0));
  EXPECT_EQ(*picker->availableFolders(), std::vector<kf::Text>{u"Fresh"});
  EXPECT_FALSE(picker->loadingFolders());
}

}  // namespace
}  // namespace kestrow::exporting
