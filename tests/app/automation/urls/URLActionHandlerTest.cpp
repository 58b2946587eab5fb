/*
 * Sends whole URLs through URLActionHandler and checks the outcome, the effect on the vault and
 * the reply address it opens. The fixture supplies a real policy and service, and replaces the
 * outside effects with functions that write to vectors: opened replies, export steps, shortcut
 * runs and tokens. Permissions start unset, so each test first allows what it needs. Most tests
 * wait for one URL with handle, while the last handler test queues several and turns the main loop
 * until their replies have come.
 */
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/urls/URLActionHandler.h"
#include "platform/base/UrlComponents.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

using Keys = shell::AutomationPolicy;

// Compared word for word, both in the outcome and in the error reply, so a change of wording in
// the policy must be repeated here.
constexpr std::string_view readsMessage =
    "Read actions from other apps are disabled in Kestrow privacy settings.";
constexpr std::string_view masterMessage =
    "Automation is currently disabled in Kestrow privacy settings.";

class URLActionHandling : public testing::AutomationFixture {
 protected:
  void SetUp() override {
    // The base class goes first: the defaults and the service used below come from it.
    AutomationFixture::SetUp();
    policy = std::make_unique<shell::AutomationPolicy>(defaults.get());
    // The service and the policy are passed as bare pointers and stay owned by the fixture, so
    // they must live as long as the handler uses them.
    handler = std::make_shared<URLActionHandler>(URLActionHandler::Services{
        .automation = service.get(),
        .policy = policy.get(),
        .exportStepCallback = [this](std::string_view id) { steps.emplace_back(id); },
        .completeShortcutRun =
            [this](const std::string& runId, const std::optional<std::string>& message,
                   bool cancelled) {
              runs.push_back(runId + "|" + message.value_or("<none>") + "|" +
                             (cancelled ? "cancelled" : "done"));
            },
        .callbackOpener = [this](const std::string& url) { opened.push_back(url); },
        .storeUlyssesToken =
            [this](const kf::Uuid& destination, const std::string& token) {
              // Refuses a destination that was not asked for, as the handler expects from this
              // service; nothing is recorded then.
              if (destination != askedUlysses) return false;
              tokens.push_back(destination.string() + "|" + token);
              return true;
            }});
  }
  void allow(std::string_view key, bool on = true) { defaults->set(std::string(key), on); }
  URLActionHandler::Outcome handle(const std::string& url) {
    return testing::runToEnd(handler->handle(url));
  }
  // The reply's query items after those of the address it was built from.
  static std::vector<kf::UrlQueryItem> items(const std::string& url) {
    const auto components = kf::UrlComponents::parse(url);
    // An address that does not parse is recorded as a failure, while one that has no query simply
    // gives an empty list.
    EXPECT_TRUE(components) << url;
    return components ? components->queryItems.value_or(std::vector<kf::UrlQueryItem>{})
                      : std::vector<kf::UrlQueryItem>{};
  }

  std::unique_ptr<shell::AutomationPolicy> policy;
  std::shared_ptr<URLActionHandler> handler;
  std::vector<std::string> opened;
  std::vector<std::string> steps;
  std::vector<std::string> runs;
  // The destination whose token the program asked Ulysses for.
  kf::Uuid askedUlysses = kf::Uuid::random();
  std::vector<std::string> tokens;
};

TEST_F(URLActionHandling, withNoSettingsStoredReadsAreRefusedAndTheErrorReplySaysWhy) {
  write("Plan", "# Plan\n");
  list(u"Plan");
  const auto refused =
      handle("kestrow://x-callback-url/open?name=Plan&x-error=https%3A%2F%2Fexample.com%2Ferr");
  EXPECT_EQ(refused.reasonCode, "reads-disabled");
  EXPECT_EQ(refused.error, std::string(readsMessage));
  EXPECT_FALSE(refused.result);
  ASSERT_EQ(opened.size(), 1u);
  // A refusal by the policy adds a third item, errorReason, which holds the same code as the
  // outcome.
  EXPECT_EQ(items(opened[0]),
            (std::vector<kf::UrlQueryItem>{{"errorCode", "-1"},
                                           {"errorMessage", std::string(readsMessage)},
                                           {"errorReason", "reads-disabled"}}));
  EXPECT_EQ(refused.callback, opened[0]);
  EXPECT_EQ(handler->lastBuiltCallback(), opened[0]);
  // The refused open did not reach the service: no note is waiting to be selected.
  EXPECT_EQ(service->pendingSelectVaultPath.get(), std::nullopt);

  // Without a reply address nothing is opened, and the last reply stays.
  EXPECT_EQ(handle("kestrow://open?name=Plan").reasonCode, "reads-disabled");
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(handler->lastBuiltCallback(), opened[0]);
  // Writes, the daily note among them, are refused the same way.
  EXPECT_EQ(handle("kestrow://open-daily-note").reasonCode, "writes-disabled");
  // Copying a note out counts as a read, although its name does not say so.
  EXPECT_EQ(handle("kestrow://copy-for-apple-notes?name=Plan").reasonCode, "reads-disabled");
}

TEST_F(URLActionHandling, theMasterSwitchRefusesEvenAllowedActionsButNotTheReplies) {
  allow(Keys::allowWritesKey);
  allow(Keys::allowReadsKey);
  // Both permissions are on, so a refusal from here can come from the master switch alone, which
  // its own reason code confirms.
  allow(Keys::masterSwitchKey);
  const auto refused = handle("kestrow://create?title=X&x-error=otherapp%3A%2F%2Ferr");
  EXPECT_EQ(refused.reasonCode, "automation-disabled");
  EXPECT_EQ(refused.error, std::string(masterMessage));
  // The outcome alone would not prove it, so the vault is checked too: no note was written.
  EXPECT_FALSE(std::filesystem::exists(file("X")));
  EXPECT_EQ(handle("kestrow://list").reasonCode, "automation-disabled");

  // Finished shortcuts and export steps go through with automation switched off, because they are
  // replies and not requests.
  const auto done = handle("kestrow://x-callback-url/shortcut-done?run-id=R1&errorMessage=boom");
  EXPECT_TRUE(done.result);
  EXPECT_TRUE(handle("kestrow://x-callback-url/export-step?app=bear&identifier=N1").result);
  EXPECT_TRUE(handle("kestrow://export-step?app=ulysses").result);
  EXPECT_EQ(runs, (std::vector<std::string>{"R1|boom|done"}));
  // A step without an identifier is still passed on, with an empty one.
  EXPECT_EQ(steps, (std::vector<std::string>{"N1", ""}));
}

TEST_F(URLActionHandling, ulyssesRepliesStoreATokenOnlyForAnAskedDestinationAndAlwaysAnswer) {
  const std::string asked = askedUlysses.string();
  const std::string other = kf::Uuid::random().string();
  // Four replies that must store nothing: an identifier that is no UUID, a UUID nobody asked for,
  // an empty token and a missing token.
  for (const std::string& query : std::vector<std::string>{
           "dest-id=not-a-uuid&access-token=T", "dest-id=" + other + "&access-token=T",
        "dest-id=" + asked + "&access-token=", "dest-id=" + asked}) {
    const auto outcome = handle("kestrow://x-callback-url/ulysses-authorize?" + query +
                                "&x-success=otherapp%3A%2F%2Fok");
    // The outcome is a success in each case, so the sender cannot tell from it that the token was
    // not stored.
    EXPECT_TRUE(outcome.result) << query;
  }
  EXPECT_TRUE(tokens.empty());
  // One success reply was opened for each of the four queries.
  EXPECT_EQ(opened.size(), 4u);

  // The program's own request's reply, its identifier in lower case as other programs may
  // write it, stores the token under the destination.
  std::string lower = asked;
  // tolower is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(
      handle("kestrow://x-callback-url/ulysses-authorize?dest-id=" + lower + "&access-token=T1")
          .result);
  // The destination is compared as a UUID and not as text, so the recorded form is the original
  // one and not the lower-case one that was sent.
  EXPECT_EQ(tokens, (std::vector<std::string>{asked + "|T1"}));
}

TEST_F(URLActionHandling, successRepliesCarryTheResultAfterTheAddressesOwnItems) {
  allow(Keys::allowReadsKey);
  write("Plan", "# Plan\nbuy stamps\n");
  list(u"Plan");
  const auto got = handle(
      "kestrow://x-callback-url/get?name=Plan&x-success=https%3A%2F%2Fexample.com%2Fcb%3Fkeep%3D1");
  ASSERT_TRUE(got.result) << got.error.value_or("");
  EXPECT_EQ(got.result->at("text"), "# Plan\nbuy stamps\n");
  EXPECT_EQ(got.result->at("name"), "Plan");
  EXPECT_EQ(got.result->at("createdAt"), "2026-05-28T20:26:40Z");
  ASSERT_EQ(opened.size(), 1u);
  const auto replyItems = items(opened[0]);
  ASSERT_FALSE(replyItems.empty());
  EXPECT_EQ(replyItems.front(), (kf::UrlQueryItem{"keep", "1"}));
  // One item from the address and one for each entry of the result; nothing else is added.
  EXPECT_EQ(replyItems.size(), 1 + got.result->size());
  EXPECT_TRUE(opened[0].starts_with("https://example.com/cb?keep=1&"));

  // A search without a query asks for an empty browse query and adds nothing: no "?".
  const auto searched = handle("kestrow://search?x-success=otherapp%3A%2F%2Fdone%3F");
  ASSERT_TRUE(searched.result);
  EXPECT_TRUE(searched.result->empty());
  EXPECT_EQ(service->pendingBrowseQuery.get(), kf::Text());
  EXPECT_EQ(opened.back(), "otherapp://done");
}

TEST_F(URLActionHandling, listsSayWhetherMoreNotesFollow) {
  allow(Keys::allowReadsKey);
  list(u"A", 1);
  list(u"B", 2);
  list(u"C", 3);
  // Three notes in pages of two: the first page leaves one over, so hasMore is true. From offset 2
  // one note is returned, 2 + 1 reaches the total of 3, and hasMore is false.
  const auto first = handle("kestrow://list?limit=2");
  ASSERT_TRUE(first.result);
  EXPECT_EQ(first.result->at("total"), "3");
  EXPECT_EQ(first.result->at("offset"), "0");
  EXPECT_EQ(first.result->at("hasMore"), "true");
  // The note listed last is on the first page, so the list does not follow the order of insertion,
  // which would give A and B.
  EXPECT_NE(first.result->at("notes").find("\"name\":\"C\""), std::string::npos);
  const auto last = handle("kestrow://list?limit=2&offset=2");
  ASSERT_TRUE(last.result);
  EXPECT_EQ(last.result->at("hasMore"), "false");
}

TEST_F(URLActionHandling, aFailingActionAnswersWithExactlyTwoItems) {
  allow(Keys::allowReadsKey);
  allow(Keys::allowWritesKey);
  const auto failed = handle("kestrow://get?name=Missing&x-error=otherapp%3A%2F%2Ferr%3Fa%3Db");
  EXPECT_FALSE(failed.result);
  // The policy allowed this action and it failed by itself, so there is no reason code and the
  // reply has no errorReason.
  EXPECT_FALSE(failed.reasonCode);
  ASSERT_TRUE(failed.error);
  ASSERT_EQ(opened.size(), 1u);
  const auto replyItems = items(opened[0]);
  // The address brings "a=b" itself, and the failure adds two items after it.
  ASSERT_EQ(replyItems.size(), 3u);
  EXPECT_EQ(replyItems[0], (kf::UrlQueryItem{"a", "b"}));
  EXPECT_EQ(replyItems[1], (kf::UrlQueryItem{"errorCode", "-1"}));
  EXPECT_EQ(replyItems[2], (kf::UrlQueryItem{"errorMessage", *failed.error}));
  EXPECT_EQ(handler->lastBuiltCallback(), opened[0]);
}

TEST_F(URLActionHandling, unparseableURLsOpenNothing) {
  allow(Keys::allowReadsKey);
  // The reply address is a good one, but the action is unknown. Parsing fails as a whole, so there
  // is no error reply either.
  const auto outcome = handle("kestrow://nothing?x-error=https%3A%2F%2Fexample.com");
  EXPECT_EQ(outcome, (URLActionHandler::Outcome{.error = "unparseable"}));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(handler->lastBuiltCallback(), std::nullopt);
}

TEST_F(URLActionHandling, writesRunAndQueuedURLsRunInOrder) {
  // Reads stay refused; creating, adding to and updating a named note need the write permission
  // alone.
  allow(Keys::allowWritesKey);
  // Each URL depends on the one before: the text is added to the note just created, and the update
  // renames that same note. Run out of order, the later ones would not find "First".
  handler->enqueue("kestrow://create?title=First&text=one&open=no&x-success=otherapp%3A%2F%2F1");
  handler->enqueue("kestrow://add-text?name=First&text=two&x-success=otherapp%3A%2F%2F2");
  handler->enqueue("kestrow://update?name=First&new-title=Renamed&x-success=otherapp%3A%2F%2F3");
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return opened.size() == 3; }, 30.0));
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_TRUE(opened[0].starts_with("otherapp://1?"));
  EXPECT_TRUE(opened[1].starts_with("otherapp://2?"));
  EXPECT_TRUE(opened[2].starts_with("otherapp://3?"));
  // The reply to the update already carries the new title.
  EXPECT_NE(opened[2].find("title=Renamed"), std::string::npos);
  const auto text = read("Renamed");
  ASSERT_TRUE(text);
  // The added text is found under the new name, so the rename kept the content.
  EXPECT_NE(text->find("two"), std::string::npos);
}

TEST(URLActionHandlerParams, appendParamsKeepsItemsAndDropsAnEmptyQuery) {
  EXPECT_EQ(URLActionHandler::appendParams("otherapp://x?", {}), "otherapp://x");
  // The ampersand inside the value is encoded as "%26"; left as it is, it would split the value
  // into two items.
  EXPECT_EQ(URLActionHandler::appendParams("otherapp://x?a=1", {{"b", "2&3"}}),
            "otherapp://x?a=1&b=2%263");
  // An address that does not parse gives no result, not the text unchanged.
  EXPECT_EQ(URLActionHandler::appendParams("not a url", {{"b", "2"}}), std::nullopt);
  // The log form drops the query, which keeps the note's name out of the log.
  EXPECT_EQ(urlForLog("kestrow://x-callback-url/get?name=Secret"), "kestrow://x-callback-url/get");
}

}  // namespace
}  // namespace kestrow::automation
