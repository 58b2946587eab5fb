#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kf {
class Defaults;
}

namespace kestrow::vault {
struct VaultLaunchRequest;
}

namespace kestrow::shell {

// The options a process was started with, from its command line and environment:
//
//   "--background"          KESTROW_BACKGROUND=1          a background host run
//   "--instance-id X"       KESTROW_INSTANCE_ID=X         the identity among running copies
//   "--vault-path P"        KESTROW_VAULT_PATH=P          open this folder as the vault
//   "--vault-ephemeral"     KESTROW_VAULT_EPHEMERAL=1     a fresh vault deleted at quit
//   "--userdefaults-suite S" KESTROW_USERDEFAULTS_SUITE=S  the settings suite to use
//   "--seed-tutorial"       KESTROW_SEED_TUTORIAL=1       seed the tutorial note regardless
//
// A flag wins over its variable. A value flag is written "--flag value" or "--flag=value".
struct LaunchConfig {
  using Environment = std::map<std::string, std::string, std::less<>>;

  bool isBackground = false;
  std::optional<std::string> instanceID;
  // Absolute, with symbolic links resolved.
  std::optional<std::filesystem::path> vaultPath;
  bool vaultEphemeral = false;
  // The window opened at launch is closed again; always equal to `isBackground`.
  bool suppressInitialWindow = false;
  std::optional<std::string> userDefaultsSuiteName;
  bool seedTutorial = false;

  bool operator==(const LaunchConfig&) const = default;

  // The configuration of this process: built on first use from the environment and the full
  // argument list (/proc/self/cmdline, program path first), then kept unchanged. Main thread.
  [[nodiscard]] static const LaunchConfig& current();

  // Reads the options; never fails (a malformed value leaves its field absent). `arguments`
  // holds the program path first, and the whole list is searched, that path included. A value
  // flag takes the next argument whatever it is, also another flag; the first argument naming
  // a value flag decides, and an empty value there counts as no value at all. Boolean variables
  // count only when exactly "1". A background run without an identifier takes the process id.
  [[nodiscard]] static LaunchConfig parse(const Environment& environment,
                                          const std::vector<std::string>& arguments);

  // A vault path was given or an ephemeral vault asked for: the stored vault choice is not
  // consulted and snapshots skip the vault.
  [[nodiscard]] bool hasVaultOverride() const { return vaultPath || vaultEphemeral; }

  // A background run, a vault override or a named settings suite runs as an application
  // instance of its own (not unique), so it is never handed over to the user's running copy;
  // a plain run stays the one unique instance.
  [[nodiscard]] bool runsAsSeparateInstance() const {
    return isBackground || hasVaultOverride() || userDefaultsSuiteName.has_value();
  }

  // What the launch vault factory needs of this configuration.
  [[nodiscard]] vault::VaultLaunchRequest vaultLaunchRequest() const;
};

// The environment of this process as a map.
[[nodiscard]] LaunchConfig::Environment processEnvironment();

// The settings suite `config` asks for, when the store accepts its name: the named suite,
// else for a background run with an identifier "com.norv.Kestrow.dev-<id>"; nullopt for the
// standard suite.
[[nodiscard]] std::optional<std::string> appUserDefaultsSuiteName(const LaunchConfig& config);

// The application's settings store, chosen on first use from `LaunchConfig::current()` and
// the same object for the rest of the process. It is the store `shortcuts::appUserDefaults()`
// returns: call this first at launch, before anything opens that one with the standard suite.
// Main thread.
[[nodiscard]] kf::Defaults& appUserDefaults();

// True when `environment` marks a run under the test harness: it holds "KESTROW_TESTING",
// whatever its value.
[[nodiscard]] bool isTestHarnessEnvironment(const LaunchConfig::Environment& environment);
// The same for this process, computed once. Any thread.
[[nodiscard]] bool isRunningUnderXCTest();

// Calls `activate` (bringing the application to the front) unless `config` is a background
// run or `underTestHarness`.
void activateUnlessBackground(const LaunchConfig& config, bool underTestHarness,
                              const std::function<void()>& activate);
// The same for this process.
void activateUnlessBackground(const std::function<void()>& activate);

}  // namespace kestrow::shell
