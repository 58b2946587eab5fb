#include "app/shell/OpenArguments.h"

#include <string_view>

namespace kestrow::shell {

namespace {

// The launch options that may take their value as the next argument.
bool isValueFlag(std::string_view argument) {
  return argument == "--instance-id" || argument == "--vault-path" ||
         argument == "--userdefaults-suite";
}

}  // namespace

std::vector<std::string> toolkitArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  if (arguments.empty()) return kept;
  kept.push_back(arguments.front());
  for (size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (isValueFlag(argument)) {
      ++index;
      continue;
    }
    // Launch options and anything else the toolkit would take for an option of its own.
    if (argument.starts_with("-")) continue;
    kept.push_back(argument);
  }
  return kept;
}

}  // namespace kestrow::shell
