/*
 * Checks the setup screen of one export destination: loading and saving its fields, credential
 * writes, step states, focus, banners and folder grants, then the pure helpers for the daily-note
 * path and the Obsidian modes. The fixture feeds the model ports backed by plain containers and a
 * defaults store, so a test can prepare state, act, and compare both the model and what was
 * stored. A destination is added first and then opened, because opening loads the record by its
 * uuid. Folder picks are coroutines and need the main loop turned until they end.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/credentials/KeychainService.h"
#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/settings/ExportSettingsPanelModel.h"
#include "platform/base/Calendar.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;
using Visual = ExportSetupStepVisualState;

// The keyring in memory, with accounts that cannot be read (a locked keyring) and the calls made.
struct FakeCredentials {
  std::map<std::string, std::string> items;
  // An account listed here reads as unreadable even if items also holds a text for it, as the read
  // port looks here first.
  std::set<std::string> unreadable;
  // Accounts in the order of the calls, repeats included, so tests can check both how often and in
  // which order items were written.
  std::vector<std::string> saves;
  std::vector<std::string> deletes;
};

class ExportDestinationSetupModelTest : public ::testing::Test {
 protected:
  // Counts the saves the model makes. The add() helpers save straight to defaults_ and leave the
  // counter alone.
  ExportDestinationStoreBinding binding() {
    return {.get = [this] { return ExportDestinationStore::load(defaults_); },
            .set =
                [this](const ExportDestinationStore& store) {
                  ++writes_;
                  store.save(defaults_);
                }};
  }
  // The lambdas capture the fixture, so a model made from these ports must not be used after the
  // test body's fixture is gone. State is looked up at each call, which lets a test change keys,
  // flags, errors or answers after the model was opened.
  ExportSetupPorts ports() {
    return {
        .store = binding(),
        .readCredential = [this](const std::string& account) -> CredentialRead {
          if (keys_.unreadable.contains(account))
            return {.status = CredentialRead::Status::unreadable};
          const auto found = keys_.items.find(account);
          // An account with no item gives a default CredentialRead, distinct from the unreadable
          // status above. The credential test relies on the model treating the two differently.
          if (found == keys_.items.end()) return {};
          return {.status = CredentialRead::Status::present, .text = found->second};
        },
        .saveCredential =
            [this](const std::string& account, const std::string& text) {
              keys_.saves.push_back(account);
              keys_.items[account] = text;
              // A successful write makes the account readable again, so later reads find the new
              // text instead of the locked state.
              keys_.unreadable.erase(account);
            },
        .deleteCredential =
            [this](const std::string& account) {
              keys_.deletes.push_back(account);
              keys_.items.erase(account);
            },
        .todoistConnected = [](const kf::Uuid&) { return false; },
        .flag = [this](const std::string& key) { return flags_.contains(key); },
        .setFlag = [this](const std::string& key) { flags_.insert(key); },
        .exportError = [this](const kf::Uuid& uuid) -> std::optional<kf::Text> {
          const auto found = errors_.find(uuid);
          if (found == errors_.end()) return std::nullopt;
          return found->second;
        },
        .chooseFolder = [this]() -> kf::Task<std::optional<ChosenFolder>> {
          ++panels_;
          // Runs while the model is suspended on the chooser and before answer_ is read, which is
          // how tests remove the record or drop the screen mid-choice.
          if (beforeAnswer_) beforeAnswer_();
          co_return answer_;
        },
        .chooseMediaFolder = [this](kf::Text message,
                                    kf::Text prompt) -> kf::Task<std::optional<ChosenFolder>> {
          ++panels_;
          panelTexts_ = {std::move(message), std::move(prompt)};
          if (beforeAnswer_) beforeAnswer_();
          co_return answer_;
        },
        .resolveBookmark = [](const kf::Data& bookmark) -> std::optional<std::filesystem::path> {
          // The bookmark's bytes serve as the path itself: a bookmark holding "/tmp/exports"
          // resolves to /tmp/exports. Tests can therefore predict the path shown from the grant
          // they hand out.
          return std::filesystem::path(bookmark.bytes);
        },
        .now = [] { return kf::Date::fromUnix(1'700'000'000); },
        .shortcut = u"Ctrl+E",
    };
  }
  // Appends to what is already stored, so several destinations can live side by side in one test,
  // and returns the record to give the caller its uuid.
  ExportDestination add(ExportDestination destination) {
    std::vector<ExportDestination> list = stored();
    list.push_back(destination);
    ExportDestinationStore(std::move(list)).save(defaults_);
    return destination;
  }
  ExportDestination add(ExportPreset preset) {
    return add(newDestination(preset, kf::Uuid::random()));
  }
  std::vector<ExportDestination> stored() {
    return ExportDestinationStore::load(defaults_).destinations();
  }
  ExportDestination storedOne(const kf::Uuid& uuid) {
    // The vector returned by stored() lives until the loop ends, and the match is returned as a
    // copy, so nothing refers to it afterwards.
    for (ExportDestination& destination : stored()) {
      if (destination.uuid == uuid) return destination;
    }
    // Marks the test as failed but lets it run on with a default record, as a function that
    // returns a value cannot use a fatal assertion.
    ADD_FAILURE() << "not stored";
    return {};
  }
  // Creates the model and then lets it appear, in that order. The tests that expect loaded fields,
  // normalised records or a highlight right after open() depend on the second call.
  std::shared_ptr<ExportDestinationSetupModel> open(const kf::Uuid& uuid,
                                                    std::optional<SetupFocus> focus = {}) {
    auto model = ExportDestinationSetupModel::create(uuid, focus, ports());
    model->handleFirstAppear();
    return model;
  }
  // Starts the folder pick on the main loop and waits for it, up to ten seconds. The model may
  // still be waiting on the chooser port while the loop turns, so changes made by beforeAnswer_
  // fall in the middle of the pick.
  void pick(ExportDestinationSetupModel& model) {
    bool done = false;
    kf::spawnMain([&]() -> kf::Task<> {
      co_await model.pickDestinationFolder();
      done = true;
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 10.0));
  }

  kf::Defaults defaults_{"export-setup", std::filesystem::temp_directory_path() / "kestrow-none"};
  FakeCredentials keys_;
  std::set<std::string> flags_;
  std::map<kf::Uuid, kf::Text> errors_;
  int writes_ = 0;
  int panels_ = 0;
  std::optional<ChosenFolder> answer_;
  std::function<void()> beforeAnswer_;
  // Message and prompt of the last media chooser, in that order; the plain folder chooser takes no
  // texts and leaves this alone.
  std::pair<kf::Text, kf::Text> panelTexts_;
};

TEST_F(ExportDestinationSetupModelTest,
       loadingStoresTheFieldsAsTheyReadAndEditsSaveTheWholeRecord) {
  // The record is made inconsistent on purpose: a weekly period with the "core" mode, a custom
  // name, and an HTML format with a txt extension. Loading has to settle each of these.
  ExportDestination weekly = newDestination(ExportPreset::obsidian, kf::Uuid::random());
  weekly.dailyNotePeriod = u"weekly";
  weekly.dailyNoteMode = u"core";
  weekly.displayName = u"My Vault";
  weekly.fileExtension = u"txt";
  weekly.format = ExportFormat::html;
  add(weekly);

  auto model = open(weekly.uuid);
  EXPECT_EQ(model->fieldSnapshot().dailyNoteMode, u"advancedURI");
  // Read before any edit, so the settled values can have come only from opening the screen: weekly
  // with "core" became "advancedURI", and name, format and extension went back to those of the
  // preset.
  ExportDestination saved = storedOne(weekly.uuid);
  EXPECT_EQ(saved.dailyNoteMode, u"advancedURI");
  EXPECT_EQ(saved.displayName, u"Obsidian");
  EXPECT_EQ(saved.format, ExportFormat::markdown);
  EXPECT_EQ(saved.fileExtension, u"md");

  struct Case {
    const char* what;
    // Changes the model's fields; check then looks at the record as stored, not at the model.
    std::function<void(FieldSnapshot&)> edit;
    std::function<void(const ExportDestination&)> check;
  };
  const std::vector<Case> cases{
      {"an emptied daily-note format saves the default",
       [](FieldSnapshot& fields) { fields.dailyNoteFormat.clear(); },
       [&](const ExportDestination& record) {
         // Field and record part ways here: the text box stays empty while the user types, but the
         // record gets a format that can be used.
         EXPECT_EQ(record.dailyNoteFormat, u"YYYY-MM-DD");
         EXPECT_TRUE(model->fieldSnapshot().dailyNoteFormat.empty());
       }},
      {"a vault of spaces is saved as typed", [](FieldSnapshot& fields) { fields.vault = u"   "; },
       [](const ExportDestination& record) { EXPECT_EQ(record.vault, kf::Text(u"   ")); }},
      {"an empty vault is saved as absent", [](FieldSnapshot& fields) { fields.vault.clear(); },
       [](const ExportDestination& record) { EXPECT_FALSE(record.vault.has_value()); }},
      {"tags reach the record", [](FieldSnapshot& fields) { fields.tags = u"work, notes"; },
       [](const ExportDestination& record) { EXPECT_EQ(record.tags, kf::Text(u"work, notes")); }},
  };
  // The cases share one model and run in order, so each edit adds to the ones before. The last
  // leaves the tags at "work, notes", which the unchanged edit further down repeats.
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    model->editFields(each.edit);
    each.check(storedOne(weekly.uuid));
  }

  // An edit that changes nothing writes nothing.
  const int before = writes_;
  model->setField(PlainField::Binding::tags, u"work, notes");
  EXPECT_EQ(writes_, before);
}

TEST_F(ExportDestinationSetupModelTest, anUnknownPresetSavesNothingAndFocusesNothing) {
  ExportDestination odd = newDestination(ExportPreset::bear, kf::Uuid::random());
  // The record is valid except for a preset id that stands for no known preset. The model then has
  // no form or steps to offer.
  odd.presetId = u"somethingElse";
  odd.displayName = u"Odd";
  add(odd);
  // Taken before the screen opens, so a write made by loading would be caught as well as one made
  // by the edit.
  const int before = writes_;
  kf::FakeMainLoopClock clock;
  auto model = open(odd.uuid, SetupFocus::firstIncomplete());
  model->setField(PlainField::Binding::folder, u"Inbox");
  EXPECT_EQ(writes_, before);
  EXPECT_EQ(storedOne(odd.uuid), odd);
  // The focus asks for the first incomplete step, and there is none to highlight.
  EXPECT_FALSE(model->highlightedStep().has_value());
  EXPECT_EQ(model->title(), u"Set Up Odd");
  EXPECT_EQ(model->subtitle(), u"No setup required. The options below are optional.");
  EXPECT_TRUE(model->plainFields().empty());
}

TEST_F(ExportDestinationSetupModelTest, credentialsAreWrittenTrimmedAndNeverDeletedBlind) {
  const ExportDestination notion = add(ExportPreset::notion);
  const std::string notionAccount = "notion-api-token-" + notion.uuid.string();
  const std::string endpointAccount = craftEndpointAccount(notion.uuid);
  const std::string keyAccount = craftKeyAccount(notion.uuid);
  // Craft items on a Notion destination: accounts are named by kind and uuid, so one model can
  // exercise the three credential fields without a change of preset.
  keys_.items[endpointAccount] = "https://connect.example/links/x/api/v1";
  // The item exists but cannot be read. The model sees an empty field and must not take that for
  // "no key".
  keys_.unreadable.insert(keyAccount);

  auto model = open(notion.uuid);
  // Loading writes nothing back.
  EXPECT_TRUE(keys_.saves.empty());
  EXPECT_TRUE(keys_.deletes.empty());
  EXPECT_EQ(model->apiEndpoint(), u"https://connect.example/links/x/api/v1");

  // Every credential write is announced, so that the cards behind the screen redraw.
  int announced = 0;
  model->credentialsChanged.connect([&] { ++announced; });
  kf::Uuid refresh = model->connectionRefreshId();
  // Tells whether exactly one announcement and a new refresh id came since the last call, then
  // resets both. Calling it uses up the result, so it is called once after each edit.
  auto renewed = [&] {
    const bool moved = model->connectionRefreshId() != refresh && announced == 1;
    refresh = model->connectionRefreshId();
    announced = 0;
    return moved;
  };

  model->setNotionToken(u" sk ");
  // The stored text is trimmed while the field keeps the blanks as typed, so the cursor does not
  // jump during typing.
  EXPECT_EQ(keys_.items.at(notionAccount), "sk");
  EXPECT_EQ(model->notionToken(), u" sk ");
  EXPECT_TRUE(renewed());
  // The step list reads the new key at once.
  EXPECT_EQ(model->stepRows().at(1).state, Visual::done);

  model->setNotionToken(u"");
  // An empty field deletes the item instead of storing an empty text.
  EXPECT_FALSE(keys_.items.contains(notionAccount));
  EXPECT_TRUE(renewed());

  // An unreadable key survives an endpoint edit and a cleared key field.
  model->setApiEndpoint(u"https://connect.example/links/y/api/v1");
  // An endpoint edit writes the key item too, as the next test shows, which is why the unreadable
  // key is at risk even though its own field was not touched.
  EXPECT_TRUE(renewed());
  // Blanks trim to nothing, so this counts as clearing the field. It still renews the connection,
  // although the key item itself is left alone.
  model->setCraftAPIKey(u"  ");
  EXPECT_TRUE(renewed());
  // Neither a save nor a delete: an empty save would overwrite the key that could not be read, and
  // a delete would lose it.
  EXPECT_EQ(std::count(keys_.saves.begin(), keys_.saves.end(), keyAccount), 0);
  EXPECT_EQ(std::count(keys_.deletes.begin(), keys_.deletes.end(), keyAccount), 0);
  EXPECT_TRUE(keys_.unreadable.contains(keyAccount));

  // An ordinary field is no credential; retyping the same key writes nothing.
  model->setField(PlainField::Binding::folder, u"Inbox");
  model->setCraftAPIKey(u"  ");
  // renewed() had set the counter back to zero, so this covers the folder edit and the repeated
  // key together.
  EXPECT_EQ(announced, 0);

  // Once written, a key is known and clearing it deletes it.
  model->setCraftAPIKey(u"key");
  // The write just before turned the key from unreadable into known, so the same clearing that was
  // held back above now goes through, and exactly once.
  model->setCraftAPIKey(u"");
  EXPECT_EQ(std::count(keys_.deletes.begin(), keys_.deletes.end(), keyAccount), 1);
  // Clearing an endpoint read as present deletes it.
  model->setApiEndpoint(u"");
  EXPECT_FALSE(keys_.items.contains(endpointAccount));
}

TEST_F(ExportDestinationSetupModelTest, eitherCraftFieldWritesBothCraftItems) {
  const ExportDestination craft = add(ExportPreset::craftAPI);
  const std::string endpointAccount = craftEndpointAccount(craft.uuid);
  const std::string keyAccount = craftKeyAccount(craft.uuid);
  keys_.items[endpointAccount] = "https://connect.example/links/x/api/v1";
  keys_.items[keyAccount] = "key";
  // Both items are read here; later saves of the untouched field use what was loaded at this
  // point.
  auto model = open(craft.uuid);

  // A key item lost behind the screen's back comes back with the next endpoint edit.
  keys_.items.erase(keyAccount);
  // The trailing blank is typed on purpose and must not reach the stored endpoint. The key comes
  // from the model's field, since its item no longer exists.
  model->setApiEndpoint(u"https://connect.example/links/y/api/v1 ");
  // Endpoint first, then key, whichever field was edited; the comparison is on order too.
  EXPECT_EQ(keys_.saves, (std::vector<std::string>{endpointAccount, keyAccount}));
  EXPECT_EQ(keys_.items.at(keyAccount), "key");
  EXPECT_EQ(keys_.items.at(endpointAccount), "https://connect.example/links/y/api/v1");

  // Clears the saves so that the next comparison sees one edit alone. The deletes are left to pile
  // up, so the check at the end covers the whole test.
  keys_.saves.clear();
  model->setCraftAPIKey(u" key2");
  EXPECT_EQ(keys_.saves, (std::vector<std::string>{endpointAccount, keyAccount}));
  EXPECT_EQ(keys_.items.at(keyAccount), "key2");

  // Clearing the endpoint deletes only its item while the key field holds text.
  keys_.saves.clear();
  model->setApiEndpoint(u"");
  EXPECT_EQ(keys_.deletes, (std::vector<std::string>{endpointAccount}));
  // The key is written again even though the endpoint went away: each item follows the text of its
  // own field.
  EXPECT_EQ(keys_.saves, (std::vector<std::string>{keyAccount}));
  EXPECT_FALSE(keys_.items.contains(endpointAccount));
  EXPECT_EQ(keys_.items.at(keyAccount), "key2");
}

TEST_F(ExportDestinationSetupModelTest, aFocusHighlightsItsStepScrollsThereAndFades) {
  // Made before the screen opens, so that the delays started by the focus are measured on this
  // clock and the test need not wait.
  kf::FakeMainLoopClock clock;
  const ExportDestination notion = add(ExportPreset::notion);
  auto model = open(notion.uuid, SetupFocus::onStep(SetupStepID::install));
  std::vector<std::pair<SetupStepID, double>> scrolls;
  // Notes each scroll with the clock's time at that moment, which allows the exact delay to be
  // checked and not just the fact of a scroll.
  model->scrollRequested.connect(
      [&](SetupStepID step) { scrolls.emplace_back(step, clock.elapsed()); });
  // Notion has no install step: its first incomplete step instead.
  EXPECT_EQ(model->highlightedStep(), SetupStepID::integration);
  EXPECT_TRUE(model->stepRows().at(0).isHighlighted);
  // At 0.2 s nothing has scrolled yet; the next advance brings the total to 0.3 s and passes the
  // delay.
  clock.advance(0.2);
  EXPECT_TRUE(scrolls.empty());
  clock.advance(0.1);
  ASSERT_EQ(scrolls.size(), 1U);
  EXPECT_EQ(scrolls[0].first, SetupStepID::integration);
  // The time noted is 0.25, when the delay ran out, and not 0.3, where the advance ended. The
  // clock thus stops at each due moment on its way.
  EXPECT_DOUBLE_EQ(scrolls[0].second, 0.25);
  // The total is now 2.1 s and the highlight still stands; the next step takes it to 2.3 s, where
  // it must be gone. The fade lies between the two.
  clock.advance(1.8);
  EXPECT_TRUE(model->highlightedStep().has_value());
  clock.advance(0.2);
  EXPECT_FALSE(model->highlightedStep().has_value());

  // A step already done is still the one brought into view when named.
  keys_.items[notionTokenAccount(notion.uuid)] = "sk";
  auto again = open(notion.uuid, SetupFocus::onStep(SetupStepID::credentials));
  EXPECT_EQ(again->highlightedStep(), SetupStepID::credentials);

  // The Shortcut step is never the first incomplete one.
  const ExportDestination shortcut = add(ExportPreset::appleNotesShortcut);
  // This step cannot be verified before its link was opened, so it does not count as incomplete
  // and the focus finds nothing.
  EXPECT_FALSE(open(shortcut.uuid, SetupFocus::firstIncomplete())->highlightedStep().has_value());
  // No focus, no highlight.
  EXPECT_FALSE(open(notion.uuid)->highlightedStep().has_value());
}

TEST_F(ExportDestinationSetupModelTest, stepStatesFollowTheTestsAndTheCurrentStep) {
  const ExportDestination destination = newDestination(ExportPreset::customFolder, kf::Uuid());
  const CredentialStatus status;
  // Builds a step whose two tests give fixed answers, so that the state depends on the flags and
  // the current step alone and not on the destination.
  auto step = [](bool verifiable, bool complete) {
    return SetupStep{.id = SetupStepID::location,
                     .title = u"Choose a folder",
                     .verifiable = [verifiable](auto&, auto&) { return verifiable; },
                     .isComplete = [complete](auto&, auto&) { return complete; }};
  };
  struct Case {
    bool verifiable;
    bool complete;
    std::optional<SetupStepID> current;
    Visual expected;
  };
  for (const Case& each : std::vector<Case>{
           {false, true, SetupStepID::location, Visual::neutral},
           {true, true, SetupStepID::location, Visual::done},
           {true, false, SetupStepID::location, Visual::current},
           {true, false, SetupStepID::endpoint, Visual::todo},
           {true, false, std::nullopt, Visual::todo},
       }) {
    EXPECT_EQ(
        stepVisualState(step(each.verifiable, each.complete), destination, status, each.current),
        each.expected);
  }

  // The Shortcut step is neutral until its link was opened, then done.
  const ExportDestination shortcut = add(ExportPreset::appleNotesShortcut);
  auto model = open(shortcut.uuid);
  EXPECT_EQ(model->stepRows().at(0).state, Visual::neutral);
  // Kept to show that opening the link renews the connection id, the same sign that credential
  // writes give.
  const kf::Uuid before = model->connectionRefreshId();
  model->recordShortcutInstallOpened();
  // The flag's key carries the uuid, so one destination's opened link does not finish the step for
  // another.
  EXPECT_TRUE(flags_.contains(shortcutLinkOpenedKey(shortcut.uuid)));
  EXPECT_NE(model->connectionRefreshId(), before);
  EXPECT_EQ(model->stepRows().at(0).state, Visual::done);
}

TEST_F(ExportDestinationSetupModelTest, plainFieldsAndBannersFollowThePreset) {
  // Lists the labels of a preset's form in the order shown; the comparisons below check that order
  // too.
  auto labels = [](ExportPreset preset) {
    std::vector<kf::Text> shown;
    for (const PlainField& field : plainFieldForm(preset)) shown.push_back(field.label);
    return shown;
  };
  EXPECT_EQ(labels(ExportPreset::things), (std::vector<kf::Text>{u"List Name", u"Tags"}));
  EXPECT_EQ(labels(ExportPreset::bear), (std::vector<kf::Text>{u"Tags"}));
  EXPECT_EQ(labels(ExportPreset::ulysses), (std::vector<kf::Text>{u"Group"}));
  EXPECT_TRUE(labels(ExportPreset::appleNotes).empty());

  ExportDestination writer = newDestination(ExportPreset::iaWriter, kf::Uuid::random());
  // Media is wanted but no library root was granted, so text can be exported and images cannot.
  // That middle state is what the amber banner stands for.
  writer.includeMedia = true;
  add(writer);
  const std::optional<ReadinessBanner> amber = open(writer.uuid)->banner();
  ASSERT_TRUE(amber.has_value());
  EXPECT_EQ(amber->tone, ReadinessBanner::Tone::warning);
  EXPECT_EQ(amber->headline, u"Ready for text");
  // Looks for a part of the sentence, so the words around it can change without breaking the test.
  EXPECT_NE(amber->sentence.find(u"until you choose a library root below."), kf::Text::npos);

  const ExportDestination bear = add(ExportPreset::bear);
  const std::optional<ReadinessBanner> green = open(bear.uuid)->banner();
  ASSERT_TRUE(green.has_value());
  EXPECT_EQ(green->tone, ReadinessBanner::Tone::ready);
  EXPECT_EQ(green->headline, u"Ready to use");
  // The shortcut in the sentence comes from the port's text, Ctrl+E in this fixture.
  EXPECT_NE(green->sentence.find(u" when you press Ctrl+E."), kf::Text::npos);

  // The same destination was ready just above. With an export error noted and the screen opened
  // again, the green banner has to give way.
  errors_[bear.uuid] = u"Bear: not installed";
  EXPECT_FALSE(open(bear.uuid)->banner().has_value());
  // A folder not chosen yet needs setup: no banner.
  EXPECT_FALSE(open(add(ExportPreset::customFolder).uuid)->banner().has_value());
}

TEST_F(ExportDestinationSetupModelTest, aChosenMediaRootBecomesBothGrantsAndRevokeClearsThem) {
  ExportDestination obsidian = newDestination(ExportPreset::obsidian, kf::Uuid::random());
  obsidian.includeMedia = true;
  add(obsidian);
  auto model = open(obsidian.uuid);
  // Same wait as pick(), for the media chooser. The screen is a parameter, but the done flag is
  // local, so a second pick waits afresh.
  auto pickMedia = [&](ExportDestinationSetupModel& screen) {
    bool done = false;
    kf::spawnMain([&]() -> kf::Task<> {
      co_await screen.pickMediaFolder();
      done = true;
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 10.0));
  };
  EXPECT_FALSE(model->hasMediaFolderGrant());
  ASSERT_TRUE(model->banner().has_value());
  EXPECT_EQ(model->banner()->headline, u"Ready for text");

  // The bookmark holds the path itself because the fake resolver reads it that way; the resolved
  // path below depends on it.
  answer_ = ChosenFolder{.url = "/tmp/vault", .bookmark = kf::Data{"/tmp/vault"}};
  pickMedia(*model);
  EXPECT_EQ(panelTexts_.first,
            u"Choose your Obsidian vault folder so Kestrow can copy images there during export.");
  EXPECT_EQ(panelTexts_.second, u"Grant Access");
  ExportDestination saved = storedOne(obsidian.uuid);
  // One choice fills both bookmarks with the same grant, and the banner turns from "Ready for
  // text" to "Ready to use" without the screen being opened again.
  EXPECT_EQ(saved.mediaFolderBookmark, (kf::Data{"/tmp/vault"}));
  EXPECT_EQ(saved.vaultBookmark, (kf::Data{"/tmp/vault"}));
  EXPECT_TRUE(model->hasMediaFolderGrant());
  EXPECT_EQ(model->resolvedMediaPath(), kf::Text(u"/tmp/vault"));
  EXPECT_EQ(model->banner()->headline, u"Ready to use");
  // A later field edit keeps the grants.
  model->setField(PlainField::Binding::vault, u"Notes");
  EXPECT_EQ(storedOne(obsidian.uuid).vaultBookmark, (kf::Data{"/tmp/vault"}));

  // Revoking clears both bookmarks but leaves the other fields, so the vault name typed above
  // survives.
  model->revokeMediaFolderGrant();
  saved = storedOne(obsidian.uuid);
  EXPECT_FALSE(saved.mediaFolderBookmark.has_value());
  EXPECT_FALSE(saved.vaultBookmark.has_value());
  EXPECT_FALSE(model->resolvedMediaPath().has_value());
  EXPECT_EQ(saved.vault, kf::Text(u"Notes"));

  // Removed while the chooser was open: nothing is written back.
  beforeAnswer_ = [&] { ExportDestinationStore().save(defaults_); };
  // answer_ still holds a folder, so the choice itself succeeds; the record's removal is the
  // reason nothing is stored. The model must not show the path either.
  pickMedia(*model);
  EXPECT_TRUE(stored().empty());
  EXPECT_FALSE(model->resolvedMediaPath().has_value());
}

TEST_F(ExportDestinationSetupModelTest, aChosenFolderIsStoredByUuidAndShown) {
  const ExportDestination folder = add(ExportPreset::customFolder);
  auto model = open(folder.uuid);
  EXPECT_EQ(model->stepRows().at(0).state, Visual::current);

  // Cancelled: nothing changes.
  pick(*model);
  // The chooser did open once; with answer_ empty it came back without a folder, and that alone
  // leaves record and path unset.
  EXPECT_EQ(panels_, 1);
  EXPECT_FALSE(storedOne(folder.uuid).folderBookmark.has_value());
  EXPECT_FALSE(model->resolvedPath().has_value());

  answer_ = ChosenFolder{.url = "/tmp/exports", .bookmark = kf::Data{"/tmp/exports"}};
  // Another field changed while the chooser was open is kept.
  beforeAnswer_ = [&] {
    ExportDestination changed = storedOne(folder.uuid);
    changed.includeBacklink = false;
    (void)binding().write(changed);
  };
  pick(*model);
  const ExportDestination saved = storedOne(folder.uuid);
  // The model's step, path and banner are checked next to the record, as the pick has to update
  // the open screen and not just the store.
  EXPECT_EQ(saved.folderBookmark, (kf::Data{"/tmp/exports"}));
  EXPECT_EQ(model->resolvedPath(), kf::Text(u"/tmp/exports"));
  EXPECT_EQ(model->stepRows().at(0).state, Visual::done);
  ASSERT_TRUE(model->banner().has_value());
  EXPECT_EQ(model->banner()->headline, u"Ready to use");

  // Removed while the chooser was open: nothing is written back.
  const ExportDestination other = add(ExportPreset::customFolder);
  auto second = open(other.uuid);
  // Stores a list without the second destination while its chooser is open. Writing it back would
  // make the count 2 instead of 1.
  beforeAnswer_ = [&] { ExportDestinationStore({folder}).save(defaults_); };
  pick(*second);
  EXPECT_EQ(stored().size(), 1U);

  // The screen gone while the chooser was open: the grant still reaches the record.
  const ExportDestination third = add(ExportPreset::customFolder);
  auto screen = open(third.uuid);
  // Drops the test's own reference to the model in the middle of the pick. The running task must
  // manage without the screen and still write by uuid.
  beforeAnswer_ = [&] { screen.reset(); };
  bool done = false;
  // The task is made while screen is still set and then moved into the coroutine, so nothing
  // touches the pointer after the hook has reset it. The lambda is mutable because the captured
  // task is moved out when awaited.
  kf::spawnMain([&, task = screen->pickDestinationFolder()]() mutable -> kf::Task<> {
    co_await std::move(task);
    done = true;
  });
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 10.0));
  EXPECT_EQ(storedOne(third.uuid).folderBookmark, (kf::Data{"/tmp/exports"}));
}

}  // namespace
}  // namespace kestrow::exporting

namespace kestrow::exporting {
namespace {

TEST(DailyNotePreviewPath, fillsTheDateUnderTheTrimmedFolder) {
  // Day, month, hour and minute differ from one another, so a mixed-up token shows in the result:
  // month 03, day 05, hour 09, minute 07.
  const kf::Date date = *kf::Calendar::gregorian().date(2026, 3, 5, 9, 7);
  struct Case {
    const char16_t* format;
    const char16_t* folder;
    const char16_t* expected;
  };
  // An empty format falls back to year, month and day. Blanks and slashes are trimmed at the
  // folder's ends but kept inside, as in a/b. In "HH.mm MM" the small letters give minutes and the
  // capitals the month: 09.07 03. A folder of nothing but blanks and a slash adds no leading slash
  // to the path.
  for (const Case& c : std::initializer_list<Case>{
           {u"", u"", u"2026-03-05.md"},
           {u"Daily/YYYY-MM-DD", u" /Notes/ ", u"Notes/Daily/2026-03-05.md"},
           {u"HH.mm MM", u"\n/ \t", u"09.07 03.md"},
           {u"Journal", u"a/b", u"a/b/Journal.md"},
       }) {
    // A fresh snapshot for each case, so that no format or folder carries over.
    FieldSnapshot fields;
    fields.dailyNoteFormat = c.format;
    fields.folder = c.folder;
    EXPECT_EQ(kf::toUtf8(dailyNotePreviewPath(fields, date)), kf::toUtf8(c.expected))
        << kf::toUtf8(c.format);
  }
}

TEST(ObsidianMode, cardsFieldsAndChoices) {
  FieldSnapshot fields;
  // The defaults already mean a new note, with the folder as the detail to ask for.
  EXPECT_TRUE(obsidianModeSelected(fields, ObsidianMode::newNote));
  EXPECT_EQ(obsidianDetail(fields), ObsidianDetail::folder);

  chooseObsidianMode(fields, ObsidianMode::advancedURI);
  fields.dailyNotePeriod = u"weekly";
  EXPECT_TRUE(obsidianModeSelected(fields, ObsidianMode::advancedURI));
  EXPECT_EQ(obsidianDetail(fields), ObsidianDetail::period);
  // Advanced URI keeps the period; the daily note resets it.
  chooseObsidianMode(fields, ObsidianMode::advancedURI);
  EXPECT_EQ(fields.dailyNotePeriod, u"weekly");
  chooseObsidianMode(fields, ObsidianMode::dailyNote);
  EXPECT_EQ(fields.dailyNotePeriod, u"daily");
  EXPECT_EQ(fields.dailyNoteMode, u"core");
  EXPECT_EQ(obsidianDetail(fields), ObsidianDetail::location);

  // An unknown appending mode: the period picker and no card selected.
  fields.dailyNoteMode = u"x";
  for (ObsidianMode mode :
       {ObsidianMode::dailyNote, ObsidianMode::newNote, ObsidianMode::advancedURI}) {
    EXPECT_FALSE(obsidianModeSelected(fields, mode));
  }
  EXPECT_EQ(obsidianDetail(fields), ObsidianDetail::period);
  chooseObsidianMode(fields, ObsidianMode::newNote);
  // A new note switches appending off and leaves the mode as it was, strange value included.
  EXPECT_FALSE(fields.appendToDailyNote);
  EXPECT_EQ(fields.dailyNoteMode, u"x");
}

}  // namespace
}  // namespace kestrow::exporting
