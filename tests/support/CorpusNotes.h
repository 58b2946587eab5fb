#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Fs.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"

// The realistic notes of tests/data/corpus: their folder, the parser they are written for, and
// long work logs made by the corpus generator, as users keep them. Header-only: it needs nothing
// but the test's KESTROW_SOURCE_DIR.
namespace kestrow::corpus {

inline const std::string corpusDir = KESTROW_SOURCE_DIR "/tests/data/corpus";

// The corpus notes use the prefix mapping stored in the corpus's settings file.
inline std::shared_ptr<markup::MarkupParser> corpusParser() {
  static const auto parser = [] {
    const auto text = kf::readTextFile(corpusDir + "/callout-settings.json");
    const auto json = text ? kf::parseJson(kf::toUtf8(*text)) : kf::JsonResult<kf::Json>();
    std::optional<markup::PrefixMapping> mapping;
    if (json) {
      const auto reader = kf::JsonReader::object(*json);
      const auto raw = reader ? reader->req<kf::Text>("prefixMapping") : kf::Text();
      if (raw) mapping = markup::PrefixMapping::fromRawValue(*raw);
    }
    EXPECT_TRUE(mapping.has_value()) << "the corpus settings hold no prefix mapping";
    return markup::MarkupParser::create(mapping.value_or(markup::PrefixMapping::defaultMapping()));
  }();
  return parser;
}

// The text of every note in the corpus's notes folder, by file name.
inline std::vector<kf::Text> corpusNoteTexts() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(corpusDir + "/notes")) {
    if (entry.path().extension() == ".kestrow") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<kf::Text> notes;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    notes.push_back(kf::toUtf16(bytes.str()));
  }
  return notes;
}

// The generator's work log of `lines` lines for `seed`, in the default prefixes; none when
// python3 or the generator cannot run, so a test can skip instead of failing.
inline std::optional<std::string> generatedWorkLog(int lines, int seed) {
  const std::string command = "python3 '" + corpusDir + "/generate.py' --lines " +
                              std::to_string(lines) + " --seed " + std::to_string(seed) +
                              " --out - 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  std::array<char, 8192> buffer{};
  while (const std::size_t read = fread(buffer.data(), 1, buffer.size(), pipe)) {
    out.append(buffer.data(), read);
  }
  if (pclose(pipe) != 0 || out.empty()) return std::nullopt;
  return out;
}

}  // namespace kestrow::corpus
