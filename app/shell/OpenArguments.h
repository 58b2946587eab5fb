#pragma once

#include <string>
#include <vector>

namespace kestrow::shell {

// The arguments the toolkit's application gets from the program's: the program path and the
// files and URLs to open, without the launch options and their values (which the launch reads
// itself and the toolkit would refuse).
[[nodiscard]] std::vector<std::string> toolkitArguments(const std::vector<std::string>& arguments);

}  // namespace kestrow::shell
