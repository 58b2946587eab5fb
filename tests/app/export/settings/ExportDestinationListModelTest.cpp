/*
 * Checks the model behind the list of export destinations: which errored destination comes first,
 * the remove question, removal together with the stored credentials, and the grant of a media
 * folder. The fixture hands the model ports over a fake keychain and a defaults store, and records
 * what passes through them. Tests seed the store, build the model, act on it and read the store
 * back. The folder chooser is a coroutine that reads answer_ and beforeAnswer_ when it runs, so
 * both are set before pick() turns the main loop.
 */
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/credentials/KeychainService.h"
#include "app/export/credentials/OAuthService.h"
#include "app/export/dispatch/ActionFeedback.h"
#include "app/export/settings/ExportDestinationListModel.h"
#include "app/export/setup/SetupSteps.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/credentials/FakeKeychain.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;

class ExportDestinationListModelTest : public ::testing::Test {
 protected:
  // Saves made through this binding raise writes_. Tests seed the store with save(defaults_)
  // directly, which goes past the counter, so writes_ measures the model's own writes.
  ExportDestinationStoreBinding binding() {
    return {.get = [this] { return ExportDestinationStore::load(defaults_); },
            .set =
                [this](const ExportDestinationStore& store) {
                  ++writes_;
                  store.save(defaults_);
                }};
  }
  ExportDestinationListPorts ports() {
    return {.removeStoredCredentials =
                [this](const kf::Uuid& uuid) {
                  // The record is still stored while its credentials go.
                  storedAtRemoval_ = ExportDestinationStore::load(defaults_).destinations().size();
                  clearDestinationCredentials(keychain_, oauth_, uuid);
                },
            .chooseFolder = [this](kf::Text message,
                                   kf::Text prompt) -> kf::Task<std::optional<ChosenFolder>> {
              messages_.push_back(message);
              prompts_.push_back(prompt);
              // The hook runs before answer_ is read, so a test can change the store while the
              // model still waits for the folder.
              if (beforeAnswer_) beforeAnswer_();
              co_return answer_;
            }};
  }
  std::vector<ExportDestination> stored() {
    return ExportDestinationStore::load(defaults_).destinations();
  }
  // Runs the pick as a main-loop task and turns the loop until it has finished, for at most ten
  // seconds. The lambdas hold references to the locals here, so the wait has to come before the
  // return.
  void pick(ExportDestinationListModel& model, const kf::Uuid& uuid) {
    bool done = false;
    kf::spawnMain([&]() -> kf::Task<> {
      co_await model.pickMediaFolder(uuid);
      done = true;
    });
    ASSERT_TRUE(kf::turnMainLoopUntil([&] { return done; }, 10.0));
  }

  kf::Defaults defaults_{"export-list", std::filesystem::temp_directory_path() / "kestrow-none"};
  test::FakeKeychain keychain_;
  // Keeps a pointer to keychain_, which is therefore declared first and destroyed last.
  OAuthService oauth_{{.keychain = &keychain_}};
  int writes_ = 0;
  // Number of records in the store at the moment the credentials were cleared; it shows the order
  // of the two removals.
  size_t storedAtRemoval_ = 0;
  std::vector<kf::Text> messages_;
  std::vector<kf::Text> prompts_;
  // Left empty, it stands for a chooser closed without a choice.
  std::optional<ChosenFolder> answer_;
  std::function<void()> beforeAnswer_;
};

TEST(FirstErroredDestinationID, isTheFirstStoredDestinationWithAnErrorElseTheList) {
  std::vector<ExportDestination> list;
  for (int index = 0; index < 4; ++index) {
    list.push_back(newDestination(interchange::ExportPreset::bear, kf::Uuid::random()));
  }
  // The map is sorted by uuid, and the uuids are random, so its order says nothing about the list.
  // Indexes 1 and 3 have errors and 1 must win, which holds only if the search follows the list.
  const std::map<kf::Uuid, kf::Text> errors{{list[3].uuid, u"failed"}, {list[1].uuid, u"failed"}};
  EXPECT_EQ(firstErroredDestinationID(list, errors), list[1].uuid.string());
  // Errors of destinations no longer stored, or no list at all: the list itself.
  EXPECT_EQ(firstErroredDestinationID({list[0], list[2]}, errors), "exportDestinations");
  EXPECT_EQ(firstErroredDestinationID({}, errors), "exportDestinations");
}

TEST_F(ExportDestinationListModelTest, oneRemovalQuestionIsOpenAtATime) {
  ExportDestinationListModel model(binding(), ports());
  const kf::Uuid a = kf::Uuid::random();
  const kf::Uuid b = kf::Uuid::random();
  int changes = 0;
  model.confirmingRemoveChanged.connect([&] { ++changes; });
  model.requestRemove(a);
  EXPECT_EQ(model.confirmingRemoveId(), a);
  model.requestRemove(b);
  EXPECT_EQ(model.confirmingRemoveId(), b);
  model.cancelRemove();
  EXPECT_EQ(model.confirmingRemoveId(), std::nullopt);
  // One change for each of the two requests and one for the cancel. The second request replaces
  // the first question without a closing change between them.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(writes_, 0);
}

TEST_F(ExportDestinationListModelTest, removingForgetsEveryCredentialThenTheRecordAlone) {
  const ExportDestination obsidian = newDestination(ExportPreset::obsidian, kf::Uuid::random());
  const ExportDestination bear = newDestination(ExportPreset::bear, kf::Uuid::random());
  // The same uuid is stored twice on purpose: removal goes by uuid and has to take both copies.
  ExportDestinationStore({obsidian, bear, obsidian}).save(defaults_);
  const kf::Uuid id = obsidian.uuid;
  // Five accounts belong to the destination being removed and one to the other destination, so a
  // removal that reaches too far shows up in the count below.
  for (const std::string& account :
       {craftEndpointAccount(id), craftKeyAccount(id), notionTokenAccount(id),
        ulyssesTokenAccount(id), oauthAccount("todoist", id), notionTokenAccount(bear.uuid)}) {
    keychain_.items[account] = "secret";
  }
  defaults_.set(integrationLinkOpenedKey(id), kf::PlistValue(true));
  ActionFeedback feedback;
  feedback.setExportError(id, u"Obsidian: not installed");

  ExportDestinationListModel model(binding(), ports());
  model.requestRemove(id);
  model.confirmRemove(id);
  // All three records were still there when the credentials went. Dropping the records first would
  // give 1 here.
  EXPECT_EQ(storedAtRemoval_, 3U);
  // The comparison is exact, so it fixes the order of the removals as well as the set, and rules
  // out a call for the other destination's account.
  EXPECT_EQ(keychain_.removals,
            (std::vector<std::string>{craftEndpointAccount(id), craftKeyAccount(id),
                                      notionTokenAccount(id), ulyssesTokenAccount(id),
                                      oauthAccount("todoist", id)}));
  // Every copy of the uuid goes; the other destination, its key, the flag and the error stay.
  EXPECT_EQ(stored(), std::vector<ExportDestination>{bear});
  EXPECT_EQ(keychain_.items.size(), 1U);
  EXPECT_TRUE(defaults_.boolForKey(integrationLinkOpenedKey(id)));
  EXPECT_TRUE(feedback.exportErrors().contains(id));
  EXPECT_EQ(model.confirmingRemoveId(), std::nullopt);

  // Confirming works without a request before it; the question is not a precondition for the
  // removal.
  model.confirmRemove(bear.uuid);
  EXPECT_TRUE(stored().empty());
}

TEST_F(ExportDestinationListModelTest, aChosenMediaRootBecomesBothGrants) {
  ExportDestination writer = newDestination(ExportPreset::iaWriter, kf::Uuid::random());
  const ExportDestination obsidian = newDestination(ExportPreset::obsidian, kf::Uuid::random());
  ExportDestinationStore({writer, obsidian}).save(defaults_);
  ExportDestinationListModel model(binding(), ports());
  answer_ = ChosenFolder{.url = "/tmp/library", .bookmark = kf::Data{"grant"}};

  pick(model, writer.uuid);
  EXPECT_EQ(messages_, std::vector<kf::Text>{u"Choose your iA Writer library folder so Kestrow "
                                             u"can copy images there during export."});
  EXPECT_EQ(prompts_, std::vector<kf::Text>{u"Grant Access"});
  // One pick is expected to cost exactly two writes, with the same grant ending up in both
  // bookmark fields.
  EXPECT_EQ(writes_, 2);
  writer.mediaFolderBookmark = kf::Data{"grant"};
  writer.vaultBookmark = kf::Data{"grant"};
  EXPECT_EQ(stored(), (std::vector<ExportDestination>{writer, obsidian}));

  // An empty answer is a cancelled chooser: the message is still recorded, but the write count
  // stays at 2.
  answer_.reset();
  pick(model, obsidian.uuid);
  EXPECT_EQ(messages_.back(),
            u"Choose your Obsidian vault folder so Kestrow can copy images "
            u"there during export.");
  EXPECT_EQ(writes_, 2);
}

TEST_F(ExportDestinationListModelTest, aDestinationRemovedWhileTheChooserIsOpenIsNotWritten) {
  const ExportDestination obsidian = newDestination(ExportPreset::obsidian, kf::Uuid::random());
  ExportDestinationStore({obsidian}).save(defaults_);
  ExportDestinationListModel model(binding(), ports());
  answer_ = ChosenFolder{.url = "/tmp/vault", .bookmark = kf::Data{"grant"}};
  // Empties the store past the binding, so the zero expected of writes_ below speaks for the model
  // alone.
  beforeAnswer_ = [this] { ExportDestinationStore().save(defaults_); };
  pick(model, obsidian.uuid);
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(writes_, 0);
}

}  // namespace
}  // namespace kestrow::exporting
