/*
 * Checks that a vault's state is kept as a small JSON file under the application support folder,
 * apart from the vault itself. The fixture points that folder at a temporary one, so a store built
 * on the fixture's vault reads and writes there. Tests put bytes at the store's url or save
 * through the store, load them back and compare both the state and the captured log. Building a
 * store can already move a legacy file out of the vault, so the migration test lays out its files
 * before it constructs one.
 */
#include <gtest/gtest.h>

#include "app/vault/VaultStateStore.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Sha256.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::vault {
namespace {

using testing::contents;
using testing::put;
using testing::TempFolder;

class VaultStateStoreTest : public ::testing::Test {
 protected:
  // Members are initialised in this order: override_ needs the path of support_ and vault_ needs
  // that of vaults_, so both folders come first. Destruction runs in reverse, which ends the
  // override before support_ goes.
  TempFolder support_;
  TempFolder vaults_;
  kf::ScopedFolderOverride override_{kf::Folder::applicationSupport, support_.path()};
  std::filesystem::path vault_ = vaults_.path() / "Vault";

  // The directory must exist before a test resolves it, because std::filesystem::canonical throws
  // for a missing path.
  void SetUp() override { std::filesystem::create_directories(vault_); }
};

TEST_F(VaultStateStoreTest, namesTheFileAfterTheResolvedPathSharedThroughLinks) {
  const VaultStateStore direct(vault_);
  // The temporary folder may itself lie behind a link, so the expected path is resolved too
  // instead of taken from vault_ as it is.
  const std::string resolved = std::filesystem::canonical(vault_).string();
  EXPECT_EQ(direct.vaultPath(), resolved);
  EXPECT_EQ(direct.url(), support_.path() / "vault-state" /
                              (kf::hexLower(kf::sha256(resolved).substr(0, 8)) + ".json"));
  // Eight digest bytes give 16 hex digits and ".json" adds 5 characters, 21 in all.
  EXPECT_EQ(direct.url().filename().string().size(), 16u + 5u);

  std::filesystem::create_directory_symlink(vault_, vaults_.path() / "Link");
  // A link, a detour through ".." and a trailing slash all spell one directory. Hashing the path
  // as given would yield a different file name for each.
  for (const auto& other : {vaults_.path() / "Link", vaults_.path() / "Vault" / ".." / "Vault",
                            std::filesystem::path(vault_.string() + "/")}) {
    SCOPED_TRACE(other.string());
    EXPECT_EQ(VaultStateStore(other).url(), direct.url());
  }
  // Creating a store writes nothing.
  EXPECT_FALSE(std::filesystem::exists(support_.path() / "vault-state"));
}

TEST_F(VaultStateStoreTest, savesSortedPresentKeysWithTheStoresPathAndLoadsThemBack) {
  const VaultStateStore store(vault_);
  // The capture spans the whole test, so the check at its end also proves that loading before any
  // file exists gives the initial state without logging.
  kf::LogCapture capture;
  EXPECT_EQ(store.load(), VaultState::initial());

  // The caller's vaultPath is not kept: the store writes its own path instead of "/elsewhere". The
  // two optional fields left unset here are absent from the file, not written as null.
  ASSERT_TRUE(store.save(VaultState{.lastEventId = 42, .vaultPath = "/elsewhere"}));
  const std::string path = store.vaultPath();
  std::string escaped;
  // The file escapes each slash, so /tmp/v appears as \/tmp\/v.
  for (char c : path) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  EXPECT_EQ(contents(store.url()), "{\n  \"lastEventId\" : 42,\n  \"vaultPath\" : \"" + escaped +
                                       "\",\n  \"version\" : 1\n}");
  EXPECT_EQ(store.load(), (VaultState{.lastEventId = 42, .vaultPath = path}));

  const VaultState full{.version = 1,
                        .lastEventId = 7,
                        .lastFullScanAt = kf::Date::fromUnix(1'700'000'000),
                        .knownFileCount = 12,
                        .vaultPath = path};
  ASSERT_TRUE(store.save(full));
  EXPECT_EQ(store.load(), full);
  const std::string bytes = contents(store.url());
  const auto at = [&](std::string_view key) { return bytes.find(key); };
  EXPECT_LT(at("knownFileCount"), at("lastEventId"));
  EXPECT_LT(at("lastEventId"), at("lastFullScanAt"));
  EXPECT_LT(at("lastFullScanAt"), at("vaultPath"));
  // The quotes make this match the key and not the bare word inside the path value, which comes
  // earlier in the file.
  EXPECT_LT(at("vaultPath"), at("\"version\""));
  // Unix time 1,700,000,000 is written as UTC text in whole seconds.
  EXPECT_NE(bytes.find("\"2023-11-14T22:13:20Z\""), std::string::npos);
  EXPECT_TRUE(capture.entries().empty());
}

TEST_F(VaultStateStoreTest, readsOldVersionsAndFallsBackOnBadOrNewerFiles) {
  struct Case {
    std::string bytes;
    std::optional<VaultState> loaded;  // nullopt: the initial state
    std::string logged;                // empty: nothing logged
  };
  // Versions of 1 or less load, even 0 and -3, and unknown keys such as "extra" are ignored. A
  // missing or quoted version, a negative event id, a date with fractional seconds and a top-level
  // array each fail the whole decode, so no field of such a file is used.
  const Case cases[] = {
      {.bytes = R"({"version":0})", .loaded = VaultState{.version = 0}},
      {.bytes = R"({"version":-3,"extra":true,"lastEventId":9})",
       .loaded = VaultState{.version = -3, .lastEventId = 9}},
      {.bytes = R"({"version":2,"lastEventId":9})",
       .logged = "vault-state file is version 2, expected ≤ 1; ignoring"},
      {.bytes = "not json", .logged = "Failed to decode vault-state file: "},
      {.bytes = R"({"lastEventId":9})", .logged = "Failed to decode vault-state file: "},
      {.bytes = R"({"version":"1"})", .logged = "Failed to decode vault-state file: "},
      {.bytes = R"({"version":1,"lastEventId":-1})",
       .logged = "Failed to decode vault-state file: "},
      {.bytes = R"({"version":1,"lastFullScanAt":"2024-01-01T00:00:00.5Z"})",
       .logged = "Failed to decode vault-state file: "},
      {.bytes = R"([1])", .logged = "Failed to decode vault-state file: "},
  };
  const VaultStateStore store(vault_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    put(store.url(), c.bytes);
    kf::LogCapture capture;
    EXPECT_EQ(store.load(), c.loaded.value_or(VaultState::initial()));
    const auto entries = capture.entries();
    if (c.logged.empty()) {
      EXPECT_TRUE(entries.empty());
    } else {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].category, "VaultStateStore");
      EXPECT_EQ(entries[0].level, kf::LogLevel::error);
      // Only the start is compared, since a decode failure's message goes on after the colon.
      EXPECT_TRUE(entries[0].message.starts_with(c.logged)) << entries[0].message;
    }
    // A load never repairs the file.
    EXPECT_EQ(contents(store.url()), c.bytes);
  }
  // The next save replaces a newer file with the caller's state.
  put(store.url(), R"({"version":2})");
  ASSERT_TRUE(store.save(VaultState{.lastEventId = 5}));
  EXPECT_EQ(store.load().lastEventId, 5u);
}

TEST_F(VaultStateStoreTest, movesTheLegacyFileOutOfTheVaultOnce) {
  const auto legacy = vault_ / ".kestrow" / "vault-state.json";
  struct Case {
    std::string name;
    std::string legacyBytes;
    bool stateFileExists;
    std::optional<uint64_t> resultingEventId;  // of the state file afterwards
    std::string logged;
  };
  // An existing state file wins: the legacy file is deleted and nothing is logged. An unreadable
  // legacy file is deleted as well, and no state file takes its place.
  const Case cases[] = {
      {.name = "migrated",
       .legacyBytes = R"({"version":1,"lastEventId":77,"vaultPath":"/old"})",
       .stateFileExists = false,
       .resultingEventId = 77,
       .logged = "Migrated vault-state.json into the app container"},
      {.name = "state file wins unread",
       .legacyBytes = R"({"version":1,"lastEventId":77})",
       .stateFileExists = true,
       .resultingEventId = 3},
      {.name = "newer legacy",
       .legacyBytes = R"({"version":3})",
       .stateFileExists = false,
       .logged = "Legacy vault-state.json unreadable; starting from initial state"},
      {.name = "garbage legacy",
       .legacyBytes = "{",
       .stateFileExists = false,
       .logged = "Legacy vault-state.json unreadable; starting from initial state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the state file left by one case would win in the next: the event id 3 of the
    // second case would still be there when the third expects no file.
    std::filesystem::remove_all(support_.path() / "vault-state");
    put(legacy, c.legacyBytes);
    // The static functions give the url without building a store, whose constructor would migrate
    // before the state file is in place.
    const auto url = VaultStateStore::stateFileURL(VaultStateStore::resolvedPath(vault_));
    if (c.stateFileExists) put(url, R"({"version":1,"lastEventId":3})");
    // The migration logs during construction, so the capture has to start first.
    kf::LogCapture capture;
    const VaultStateStore store(vault_);
    EXPECT_FALSE(std::filesystem::exists(legacy));
    if (c.resultingEventId) {
      EXPECT_EQ(store.load().lastEventId, c.resultingEventId);
    } else {
      EXPECT_FALSE(std::filesystem::exists(url));
    }
    if (c.name == "migrated") {
      EXPECT_EQ(store.load().vaultPath, "/old");  // kept as it was
    }
    const auto messages = capture.messages();
    if (c.logged.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], c.logged);
    }
  }
}

TEST(VaultStateStoreWithoutSupportFolder, keepsNoFileAndSaysSoOnce) {
  TempFolder vault;
  // An empty path leaves the store no place for its file.
  kf::ScopedFolderOverride override(kf::Folder::applicationSupport, "");
  kf::LogCapture capture;
  const VaultStateStore store(vault.path());
  EXPECT_TRUE(store.url().empty());
  // The save reports success although nothing is kept, so the load below answers the initial state
  // and not event id 4.
  EXPECT_TRUE(store.save(VaultState{.lastEventId = 4}));
  EXPECT_EQ(store.load(), VaultState::initial());
  // One message covers construction, the save and the load together.
  EXPECT_EQ(capture.messages().size(), 1u);
}

}  // namespace
}  // namespace kestrow::vault
