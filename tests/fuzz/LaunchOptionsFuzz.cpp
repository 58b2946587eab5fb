// A command line and environment from arbitrary bytes through the launch-option parser. The
// input is split at NUL bytes; pieces holding "=" are environment entries (name=value), the
// others arguments. Whatever it reads: a background run has an identifier, the initial window
// follows the background flag, and no value present is empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/LaunchConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  kestrow::shell::LaunchConfig::Environment environment;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    const std::string piece = input.substr(start, end - start);
    const size_t equals = piece.find('=');
    if (equals != std::string::npos && !piece.starts_with("--")) {
      environment[piece.substr(0, equals)] = piece.substr(equals + 1);
    } else {
      arguments.push_back(piece);
    }
    start = end + 1;
  }
  const auto config = kestrow::shell::LaunchConfig::parse(environment, arguments);
  if (config.suppressInitialWindow != config.isBackground) std::abort();
  if (config.isBackground && !config.instanceID) std::abort();
  if (config.instanceID && config.instanceID->empty()) std::abort();
  if (config.userDefaultsSuiteName && config.userDefaultsSuiteName->empty()) std::abort();
  if (config.vaultPath && !config.vaultPath->is_absolute()) std::abort();
  if (config.hasVaultOverride() != (config.vaultPath || config.vaultEphemeral)) std::abort();
  return 0;
}
