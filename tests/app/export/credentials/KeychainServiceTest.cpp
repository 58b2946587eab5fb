/*
 * Checks how credentials are named, stored as text and cleared, using a keychain held in memory.
 * The account name functions build the keys, the text helpers read and write under them, and
 * clearing a destination removes its text items and then its sign-in. The tests look directly into
 * the fake's items and its list of removals, which also holds attempts that removed nothing.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/credentials/KeychainService.h"
#include "app/export/credentials/OAuthService.h"
#include "platform/base/Log.h"
#include "tests/app/export/credentials/FakeKeychain.h"

namespace kestrow::exporting {
namespace {

const kf::Uuid destination = *kf::Uuid::parse("0f8e2c1a-77b4-4d2e-9a51-3c6b1e2d4f70");
// The same UUID in upper case, written out so that a change in how account names are formed shows
// up. Stored credentials could no longer be found under a changed name.
const std::string id = "0F8E2C1A-77B4-4D2E-9A51-3C6B1E2D4F70";

TEST(KeychainAccounts, namesEachCredentialWithItsPrefixAndTheUpperCaseUuid) {
  EXPECT_EQ(oauthAccount("todoist", destination), "oauth-todoist-" + id);
  EXPECT_EQ(notionTokenAccount(destination), "notion-api-token-" + id);
  EXPECT_EQ(craftEndpointAccount(destination), "craftAPIEndpoint-" + id);
  EXPECT_EQ(craftKeyAccount(destination), "craftAPIKey-" + id);
  EXPECT_EQ(ulyssesTokenAccount(destination), "ulysses-token-" + id);
  EXPECT_NE(notionTokenAccount(destination), notionTokenAccount(kf::Uuid::random()));
}

TEST(KeychainText, readsOnlyUtf8AndCommitsTrimmedFieldsOrDeletes) {
  test::FakeKeychain keychain;
  const std::string account = notionTokenAccount(destination);
  EXPECT_EQ(loadText(keychain, account), std::nullopt);
  // These bytes are not valid UTF-8, so the item exists but reads as absent.
  keychain.items[account] = "\xff\xfe token";
  EXPECT_EQ(loadText(keychain, account), std::nullopt);

  EXPECT_TRUE(saveTrimmedText(keychain, account, "  secret_abc \n"));
  EXPECT_EQ(loadText(keychain, account), "secret_abc");
  // Text that is blank after trimming deletes the item, which is how clearing a field removes its
  // credential.
  EXPECT_TRUE(saveTrimmedText(keychain, account, " \n\t "));
  EXPECT_FALSE(keychain.items.contains(account));
}

TEST(KeychainText, aRefusedSaveKeepsTheStoredValue) {
  test::FakeKeychain keychain;
  const std::string account = craftKeyAccount(destination);
  ASSERT_TRUE(saveTrimmedText(keychain, account, "first"));
  keychain.refusesSaves = true;
  // The failure is returned to the caller and the earlier value stays.
  EXPECT_FALSE(saveTrimmedText(keychain, account, "second"));
  EXPECT_EQ(loadText(keychain, account), "first");
}

TEST(KeychainClearing, deletesTheFourTextItemsThenTheTodoistSignIn) {
  test::FakeKeychain keychain;
  OAuthService oauth({.keychain = &keychain});
  keychain.items[notionTokenAccount(destination)] = "n";
  keychain.items[oauthAccount("todoist", destination)] = R"({"accessToken":"t"})";
  // A second destination shows that clearing goes by UUID and not by prefix alone.
  const kf::Uuid other = kf::Uuid::random();
  keychain.items[notionTokenAccount(other)] = "kept";

  clearDestinationCredentials(keychain, oauth, destination);
  // Only two of these five items exist, yet removal is tried for each.
  EXPECT_EQ(keychain.removals,
            (std::vector<std::string>{"craftAPIEndpoint-" + id, "craftAPIKey-" + id,
                                      "notion-api-token-" + id, "ulysses-token-" + id,
                                      "oauth-todoist-" + id}));
  EXPECT_EQ(keychain.items.size(), 1U);
  EXPECT_EQ(keychain.items.begin()->first, notionTokenAccount(other));
}

TEST(KeychainClearing, logsADeletionThatFailedByItsStemAndGoesOn) {
  test::FakeKeychain keychain;
  OAuthService oauth({.keychain = &keychain});
  keychain.items[craftKeyAccount(destination)] = "secret-key";
  keychain.items[ulyssesTokenAccount(destination)] = "u";
  // The refused item is second in the order, so three more removals have to follow it.
  keychain.refusesRemovals.insert(craftKeyAccount(destination));
  kf::LogCapture log;

  clearDestinationCredentials(keychain, oauth, destination);
  EXPECT_EQ(keychain.removals.size(), 5U);
  // Only the refused key remains. The Ulysses token, which comes after it, is gone.
  EXPECT_EQ(keychain.items.size(), 1U);
  std::vector<std::string> failures;
  for (const std::string& message : log.messages()) {
    if (message.starts_with("Could not delete")) failures.push_back(message);
  }
  // A missing item is no failure; the value never reaches the log.
  EXPECT_EQ(failures, (std::vector<std::string>{"Could not delete the craftAPIKey credential of "
                                                "destination " +
                                                id}));
}

}  // namespace
}  // namespace kestrow::exporting
