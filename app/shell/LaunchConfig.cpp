/*
 * Turns the command line and environment into one set of launch options, then derives from it the
 * settings store and whether the application may come to the front. `parse` works on the arguments
 * and variables handed to it, while `current()` feeds it those of the process once and keeps the
 * result. The process-wide helpers read that kept result, so they all see the same options. The
 * settings store is likewise picked once, and its suite has to be set before the shortcut store is
 * first opened.
 */
#include "app/shell/LaunchConfig.h"

#include <system_error>
#include <utility>

#include <unistd.h>

#include "app/shortcuts/AppUserDefaults.h"
#include "app/vault/VaultManager.h"
#include "platform/base/Defaults.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"

extern char** environ;

namespace kestrow::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view backgroundSuitePrefix = "com.norv.Kestrow.dev-";

// Compares whole arguments, so "--background=1" does not switch the option on.
bool hasFlag(const std::vector<std::string>& arguments, std::string_view flag) {
  for (const std::string& argument : arguments) {
    if (argument == flag) return true;
  }
  return false;
}

// The value of a value flag: the first argument equal to the flag takes the next argument,
// whatever it is; the first "flag=value" takes the rest. That first match decides: an empty
// value there means none, even when a later argument would give one.
std::optional<std::string> flagValue(const std::vector<std::string>& arguments,
                                     std::string_view flag) {
  for (size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    std::optional<std::string> value;
    if (argument == flag) {
      // With "--instance-id" followed by "--background" the identifier becomes "--background", and
      // `hasFlag` still finds that same argument, so the run is a background one as well. A flag
      // that ends the list leaves `value` unset.
      if (index + 1 < arguments.size()) value = arguments[index + 1];
    } else if (argument.size() > flag.size() && argument.starts_with(flag) &&
               argument[flag.size()] == '=') {
      // Only the first '=' after the flag separates: "--vault-path=/a=b" gives "/a=b". An argument
      // such as "--vault-paths=/a" has an 's' where the '=' must stand and is passed over.
      value = argument.substr(flag.size() + 1);
    } else {
      continue;
    }
    // The nullopt returned for an empty value sends `parse` on to the variable: "--instance-id="
    // with KESTROW_INSTANCE_ID=a gives "a".
    if (value && value->empty()) value.reset();
    return value;
  }
  return std::nullopt;
}

std::optional<std::string> variable(const LaunchConfig::Environment& environment,
                                    std::string_view name) {
  const auto found = environment.find(name);
  // A variable set to nothing counts as unset.
  if (found == environment.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

bool variableIsOne(const LaunchConfig::Environment& environment, std::string_view name) {
  const auto found = environment.find(name);
  return found != environment.end() && found->second == "1";
}

// Relative to the working directory, symbolic links resolved; a leading "~" is a plain name.
fs::path resolvedVaultPath(const std::string& text) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(text), error);
  if (error) absolute = fs::path(text);
  // Resolves links in the part of the path that exists and appends the rest, so a folder that does
  // not exist yet is accepted too. The error overloads keep a bad path from throwing during
  // launch.
  fs::path resolved = fs::weakly_canonical(absolute, error);
  // Here "." and ".." are removed by text alone and links stay unresolved.
  if (error) return absolute.lexically_normal();
  return resolved;
}

// Arguments in this file each end with a NUL byte. "app\0\0-x\0" gives "app", "" and "-x": an
// empty argument is kept, and the final NUL adds none, because `start` then equals the size. If
// the file can't be read the list is empty and the variables alone decide.
std::vector<std::string> processArguments() {
  std::vector<std::string> arguments;
  auto contents = kf::readFile("/proc/self/cmdline");
  if (!contents) return arguments;
  size_t start = 0;
  while (start < contents->size()) {
    size_t end = contents->find('\0', start);
    if (end == std::string::npos) end = contents->size();
    arguments.push_back(contents->substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace

LaunchConfig LaunchConfig::parse(const Environment& environment,
                                 const std::vector<std::string>& arguments) {
  LaunchConfig config;
  config.isBackground =
      hasFlag(arguments, "--background") || variableIsOne(environment, "KESTROW_BACKGROUND");
  config.instanceID = flagValue(arguments, "--instance-id");
  if (!config.instanceID) config.instanceID = variable(environment, "KESTROW_INSTANCE_ID");
  std::optional<std::string> vaultPath = flagValue(arguments, "--vault-path");
  if (!vaultPath) vaultPath = variable(environment, "KESTROW_VAULT_PATH");
  config.vaultEphemeral = hasFlag(arguments, "--vault-ephemeral") ||
                          variableIsOne(environment, "KESTROW_VAULT_EPHEMERAL");
  config.userDefaultsSuiteName = flagValue(arguments, "--userdefaults-suite");
  if (!config.userDefaultsSuiteName) {
    config.userDefaultsSuiteName = variable(environment, "KESTROW_USERDEFAULTS_SUITE");
  }
  config.seedTutorial =
      hasFlag(arguments, "--seed-tutorial") || variableIsOne(environment, "KESTROW_SEED_TUTORIAL");
  // Runs after both the flag and the variable were tried, so a given identifier wins over the
  // process id. `appUserDefaultsSuiteName` relies on it to name a suite for a background run:
  // process 4321 gets "com.norv.Kestrow.dev-4321".
  if (config.isBackground && !config.instanceID) {
    config.instanceID = std::to_string(::getpid());
  }
  if (vaultPath) config.vaultPath = resolvedVaultPath(*vaultPath);
  config.suppressInitialWindow = config.isBackground;
  return config;
}

const LaunchConfig& LaunchConfig::current() {
  // Initialized on the first call; changes made to the environment afterwards are not seen.
  static const LaunchConfig config = parse(processEnvironment(), processArguments());
  return config;
}

vault::VaultLaunchRequest LaunchConfig::vaultLaunchRequest() const {
  return vault::VaultLaunchRequest{
      .vaultPath = vaultPath, .vaultEphemeral = vaultEphemeral, .instanceID = instanceID};
}

LaunchConfig::Environment processEnvironment() {
  LaunchConfig::Environment environment;
  // `environ` itself may be null, for instance after clearenv().
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // Splits at the first '=', so "A=b=c" gives "A" the value "b=c". `emplace` keeps the first of
    // two entries with the same name.
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

std::optional<std::string> appUserDefaultsSuiteName(const LaunchConfig& config) {
  // A named suite the store refuses is not an error: the choice falls through to the background
  // suite, then to the standard one.
  if (config.userDefaultsSuiteName &&
      kf::Defaults::isValidSuiteName(*config.userDefaultsSuiteName)) {
    return config.userDefaultsSuiteName;
  }
  if (config.isBackground && config.instanceID) {
    std::string name = std::string(backgroundSuitePrefix) + *config.instanceID;
    if (kf::Defaults::isValidSuiteName(name)) return name;
  }
  return std::nullopt;
}

kf::Defaults& appUserDefaults() {
  // The shortcut store reads the same object through shortcuts::appUserDefaults(): choosing the
  // suite there before its first use keeps one store for the process.
  static kf::Defaults& store = []() -> kf::Defaults& {
    const auto suite = appUserDefaultsSuiteName(LaunchConfig::current());
    if (suite) shortcuts::useAppUserDefaultsSuite(*suite);
    kf::Defaults& opened = shortcuts::appUserDefaults();
    const std::string wanted = suite.value_or(std::string(kf::Defaults::standardSuiteName));
    // The names differ when the shortcut store was already open, since choosing a suite then comes
    // too late. The mismatch is only logged, and the process goes on with the store that is open.
    if (opened.suiteName() != wanted) {
      kf::Logger("LaunchConfig")
          .error("The settings store {} was opened before the launch options chose {}",
                 kf::pub(opened.suiteName()), kf::pub(wanted));
    }
    return opened;
  }();
  return store;
}

bool isTestHarnessEnvironment(const LaunchConfig::Environment& environment) {
  return environment.contains("KESTROW_TESTING");
}

bool isRunningUnderXCTest() {
  static const bool underHarness = isTestHarnessEnvironment(processEnvironment());
  return underHarness;
}

void activateUnlessBackground(const LaunchConfig& config, bool underTestHarness,
                              const std::function<void()>& activate) {
  // Either condition is enough to stay in the background; an empty `activate` is ignored.
  if (config.isBackground || underTestHarness) return;
  if (activate) activate();
}

void activateUnlessBackground(const std::function<void()>& activate) {
  activateUnlessBackground(LaunchConfig::current(), isRunningUnderXCTest(), activate);
}

}  // namespace kestrow::shell
