#pragma once

#include <filesystem>
#include <variant>

#include "platform/base/Text.h"

namespace kestrow::exporting {

// One piece of a note sent to an application after the note was created there.
struct TextStep {
  // Markdown appended to the note.
  kf::Text text;
  bool operator==(const TextStep&) const = default;
};

// A file added to the note, its contents sent in Base64.
struct FileStep {
  std::filesystem::path path;
  // The name the application shows for it.
  kf::Text filename;
  bool operator==(const FileStep&) const = default;
};

// The note's tags set as Ulysses keywords, whatever the application of the export.
struct UlyssesKeywordsStep {
  // The tags joined by ",".
  kf::Text keywords;
  kf::Text token;
  bool operator==(const UlyssesKeywordsStep&) const = default;
};

using ExportStep = std::variant<TextStep, FileStep, UlyssesKeywordsStep>;

}  // namespace kestrow::exporting
