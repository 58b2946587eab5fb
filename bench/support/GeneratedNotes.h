// Reading the generated notes the benchmarks edit, and taking them apart into lines and back.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Lines.h"
#include "platform/base/Text.h"

namespace kestrow::bench {

// The note of `lines` lines the benchmark's build generated into `directory`.
inline kf::Text readGeneratedNote(const std::string& directory, int64_t lines) {
  std::ifstream in(directory + "/note-" + std::to_string(lines) + ".kestrow", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return kf::toUtf16(bytes.str());
}

inline std::vector<kf::Text> splitText(const kf::Text& text) {
  std::vector<kf::Text> lines;
  for (const kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  return lines;
}

inline kf::Text joined(const std::vector<kf::Text>& lines) {
  kf::Text text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

}  // namespace kestrow::bench
