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
  // Made at its final size: a text grown by doubling past 8 MB lands in the allocator's arena for
  // very large blocks, whose pages go back to the system at each free, so a bench that joins a
  // long note per iteration would fault its pages in again each time.
  std::size_t length = lines.empty() ? 0 : lines.size() - 1;
  for (const kf::Text& line : lines) length += line.size();
  kf::Text text;
  text.reserve(length);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

}  // namespace kestrow::bench
