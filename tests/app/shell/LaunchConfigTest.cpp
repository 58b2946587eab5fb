/*
 * Checks how command line arguments and environment variables become a LaunchConfig, and what is
 * then derived from it: vault overrides, separate instances, the settings suite and window
 * activation. Most tests are tables that parse a list of inputs or build a configuration directly
 * and compare the outcome. The path test also needs a scratch directory and a changed working
 * directory. One test reads the configuration and settings store of the running process, which are
 * created once and shared.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "app/shell/LaunchConfig.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/vault/VaultManager.h"
#include "platform/base/Defaults.h"

namespace kestrow::shell {
namespace {

namespace fs = std::filesystem;

// A background run without a usable instance id takes the process id instead, so the expected
// values below need the id of this very process.
const std::string pid = std::to_string(::getpid());

TEST(LaunchConfig, readsFlagsBeforeVariablesAndValueFlagsByTheFirstMatch) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    LaunchConfig::Environment environment;
    LaunchConfig expected;
  };
  // Value flags and boolean flags are searched independently. In the row with --instance-id
  // followed by --background, the second word is taken as the id and still switches on the
  // background run. The row with --vault-path= shows that the first match decides: its empty value
  // ends the flag search, the later /x is ignored, and the variable supplies /y.
  const std::vector<Case> cases = {
      {.name = "nothing given", .arguments = {"/usr/bin/kestrow"}, .expected = {}},
      {.name = "empty argument list", .arguments = {}, .expected = {}},
      {.name = "path after =",
       .arguments = {"kestrow", "--vault-path=/x"},
       .expected = {.vaultPath = fs::path("/x")}},
      {.name = "path as the next argument",
       .arguments = {"kestrow", "--vault-path", "/x"},
       .expected = {.vaultPath = fs::path("/x")}},
      {.name = "an empty value at the first match ends the search",
       .arguments = {"kestrow", "--vault-path=", "--vault-path", "/x"},
       .environment = {{"KESTROW_VAULT_PATH", "/y"}},
       .expected = {.vaultPath = fs::path("/y")}},
      {.name = "a value flag takes the next argument even when it is a flag",
       .arguments = {"kestrow", "--instance-id", "--background"},
       .expected = {.isBackground = true,
                    .instanceID = "--background",
                    .suppressInitialWindow = true}},
      {.name = "a value flag at the end has no value; a background run takes the pid",
       .arguments = {"kestrow", "--background", "--instance-id"},
       .expected = {.isBackground = true, .instanceID = pid, .suppressInitialWindow = true}},
      {.name = "a boolean flag with = is not the flag",
       .arguments = {"kestrow", "--background=1", "--vault-ephemeral=yes"},
       .expected = {}},
      {.name = "the program path is searched too",
       .arguments = {"--seed-tutorial"},
       .expected = {.seedTutorial = true}},
      {.name = "boolean variables count only as exactly 1",
       .environment = {{"KESTROW_BACKGROUND", "true"},
                       {"KESTROW_VAULT_EPHEMERAL", " 1"},
                       {"KESTROW_SEED_TUTORIAL", "1 "}},
       .expected = {}},
      {.name = "boolean variables equal to 1",
       .environment = {{"KESTROW_BACKGROUND", "1"},
                       {"KESTROW_VAULT_EPHEMERAL", "1"},
                       {"KESTROW_SEED_TUTORIAL", "1"}},
       .expected = {.isBackground = true,
                    .instanceID = pid,
                    .vaultEphemeral = true,
                    .suppressInitialWindow = true,
                    .seedTutorial = true}},
      {.name = "the flag wins over its variable",
       .arguments = {"kestrow", "--instance-id=a", "--userdefaults-suite", "s1"},
       .environment = {{"KESTROW_INSTANCE_ID", "b"}, {"KESTROW_USERDEFAULTS_SUITE", "s2"}},
       .expected = {.instanceID = "a", .userDefaultsSuiteName = "s1"}},
      {.name = "variables fill what the flags leave; an empty variable is none",
       .environment = {{"KESTROW_INSTANCE_ID", "b"},
                       {"KESTROW_USERDEFAULTS_SUITE", ""},
                       {"KESTROW_VAULT_PATH", ""}},
       .expected = {.instanceID = "b"}},
      {.name = "a run that is not in the background keeps no identifier of its own",
       .arguments = {"kestrow", "--vault-ephemeral"},
       .expected = {.vaultEphemeral = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole configuration is compared, so a row also fails when parsing sets a field it did
    // not name. That is why background rows spell out suppressInitialWindow and the instance id.
    EXPECT_EQ(LaunchConfig::parse(c.environment, c.arguments), c.expected);
  }
}

TEST(LaunchConfig, vaultPathsAreAbsoluteWithLinksResolvedAndNoTildeExpansion) {
  char pattern[] = "/tmp/kestrow-launch-XXXXXX";
  // The base is made canonical because /tmp can itself be a link on some systems, and the parsed
  // paths come back with links resolved.
  const fs::path base = fs::canonical(::mkdtemp(pattern));
  fs::create_directories(base / "real");
  fs::create_directory_symlink(base / "real", base / "link");
  const fs::path previous = fs::current_path();
  // Relative paths are resolved against the working directory, which belongs to the whole process.
  // It is restored at the end, before the directory it points to is deleted.
  fs::current_path(base);

  const auto config = [](const std::string& path) {
    return LaunchConfig::parse({}, {"kestrow", "--vault-path", path}).vaultPath;
  };
  EXPECT_EQ(config((base / "link").string()), base / "real");
  // The last component does not exist yet. The existing link is still resolved to real, and new is
  // appended to the result, so a vault may be named before it is created.
  EXPECT_EQ(config("link/new"), base / "real" / "new");
  // The tilde is treated as an ordinary folder name below the working directory, not as the home
  // folder.
  EXPECT_EQ(config("~/notes"), base / "~" / "notes");

  fs::current_path(previous);
  fs::remove_all(base);
}

TEST(LaunchConfig, aVaultOverrideIsAPathOrAnEphemeralVault) {
  EXPECT_FALSE(LaunchConfig{}.hasVaultOverride());
  EXPECT_TRUE(LaunchConfig{.vaultPath = fs::path("/v")}.hasVaultOverride());
  EXPECT_TRUE(LaunchConfig{.vaultEphemeral = true}.hasVaultOverride());
  // Running in the background or carrying an id does not select a vault by itself.
  EXPECT_FALSE((LaunchConfig{.isBackground = true, .instanceID = "x"}.hasVaultOverride()));
}

TEST(LaunchConfig, overridesRunAsSeparateInstances) {
  EXPECT_FALSE(LaunchConfig{}.runsAsSeparateInstance());
  // An instance id and the tutorial flag do not make a run separate, even together. Each of the
  // four settings in the loop below does so alone.
  EXPECT_FALSE((LaunchConfig{.instanceID = "t1", .seedTutorial = true}.runsAsSeparateInstance()));
  for (const LaunchConfig& config :
       {LaunchConfig{.isBackground = true}, LaunchConfig{.vaultPath = fs::path("/v")},
        LaunchConfig{.vaultEphemeral = true}, LaunchConfig{.userDefaultsSuiteName = "s"}}) {
    EXPECT_TRUE(config.runsAsSeparateInstance());
  }
}

TEST(LaunchConfig, theSettingsSuiteFollowsTheNameThenTheBackgroundIdentifier) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> expected;
  };
  // The rows follow the order of choice: an accepted suite name, then a suite built from the
  // background id, then none, which means the standard store. A refused value moves on to the next
  // choice: with the suite name .. and the id t1 the result ends in dev-t1, but with the id a/b
  // the background suite is refused too and nothing is left.
  const std::vector<Case> cases = {
      {.name = "plain run", .arguments = {"kestrow"}, .expected = std::nullopt},
      {.name = "background without id",
       .arguments = {"kestrow", "--background"},
       .expected = "com.norv.Kestrow.dev-" + pid},
      {.name = "background with id",
       .arguments = {"kestrow", "--background", "--instance-id", "t1"},
       .expected = "com.norv.Kestrow.dev-t1"},
      {.name = "an id outside a background run chooses nothing",
       .arguments = {"kestrow", "--instance-id", "t1"},
       .expected = std::nullopt},
      {.name = "a named suite wins",
       .arguments = {"kestrow", "--background", "--userdefaults-suite", "mine"},
       .expected = "mine"},
      {.name = "a refused name falls back to the background suite",
       .arguments = {"kestrow", "--background", "--instance-id=t1", "--userdefaults-suite=.."},
       .expected = "com.norv.Kestrow.dev-t1"},
      {.name = "a refused background suite falls back to the standard one",
       .arguments = {"kestrow", "--background", "--instance-id=a/b"},
       .expected = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(appUserDefaultsSuiteName(LaunchConfig::parse({}, c.arguments)), c.expected);
  }
}

TEST(LaunchConfig, theProcessConfigurationAndSettingsStoreAreKept) {
  // The test runner starts with no launch options: the standard store, the same object the
  // shortcut store reads.
  const LaunchConfig& first = LaunchConfig::current();
  // Addresses are compared rather than values, because callers hold references and must all see
  // the same object.
  EXPECT_EQ(&first, &LaunchConfig::current());
  EXPECT_FALSE(first.isBackground);
  kf::Defaults& store = appUserDefaults();
  EXPECT_EQ(&store, &appUserDefaults());
  // The shortcuts code has its own accessor. If it returned a different store, settings written
  // through one would not be seen through the other.
  EXPECT_EQ(&store, &shortcuts::appUserDefaults());
  EXPECT_EQ(store.suiteName(), kf::Defaults::standardSuiteName);
}

TEST(LaunchConfig, activationIsSkippedInTheBackgroundAndUnderTheHarness) {
  struct Case {
    LaunchConfig config;
    bool underHarness;
    bool activates;
  };
  // Either condition is enough to prevent activation; it happens only when both are false.
  const std::vector<Case> cases = {
      {.config = {}, .underHarness = false, .activates = true},
      {.config = {.isBackground = true}, .underHarness = false, .activates = false},
      {.config = {}, .underHarness = true, .activates = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.config.isBackground << c.underHarness);
    int calls = 0;
    // The activation step is passed in as a callback, so the test counts calls and needs no real
    // window.
    activateUnlessBackground(c.config, c.underHarness, [&] { ++calls; });
    EXPECT_EQ(calls, c.activates ? 1 : 0);
  }
  EXPECT_TRUE(isTestHarnessEnvironment({{"KESTROW_TESTING", ""}}));
  EXPECT_FALSE(isTestHarnessEnvironment({}));
}

}  // namespace
}  // namespace kestrow::shell
