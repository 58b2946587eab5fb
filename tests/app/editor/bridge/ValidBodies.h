#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/editor/bridge/InboundMessage.h"

namespace kestrow::editor::testing {

// One valid body of each of the 24 kinds, in kind order: the seeds of the inbound fuzz target,
// named after their "type".
inline std::vector<std::string> validBodies() {
  const std::filesystem::path folder =
      std::filesystem::path(KESTROW_SOURCE_DIR) / "tests/fuzz/corpus/EditorInbound";
  std::vector<std::string> bodies;
  for (std::string_view name : EnumNames<InboundKind>::names) {
    std::ifstream in(folder / (std::string(name) + ".json"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    bodies.push_back(text.str());
  }
  return bodies;
}

}  // namespace kestrow::editor::testing
