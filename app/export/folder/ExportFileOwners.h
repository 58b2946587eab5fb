#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/base/Text.h"

namespace kestrow::exporting {

// Which note wrote each file that exports named after a note's title wrote, by the note's title.
// Titles that differ only in characters a file name cannot hold ("Plan: Q3", "Plan- Q3") give
// one file name: the record tells a note's own earlier export, which its next export replaces,
// from another note's, which it must not. Kept as a JSON object (file path → title) in one
// file; a missing or unreadable record knows no file. Main thread.
class ExportFileOwners {
 public:
  // Reads the record in `recordFile`.
  explicit ExportFileOwners(std::filesystem::path recordFile);

  // The record in the application's support folder.
  [[nodiscard]] static std::filesystem::path defaultRecordFile();

  // The title of the note whose export wrote `file`; none for a file no export is known to have
  // written.
  [[nodiscard]] std::optional<kf::Text> ownerOf(const std::filesystem::path& file) const;

  // Records the note titled `title` as the writer of `file`, forgets the files of the same
  // folder that are gone, and saves the record (a failure to save is logged: the export itself
  // was written).
  void record(const std::filesystem::path& file, kf::TextView title);

 private:
  void save() const;

  std::filesystem::path recordFile_;
  std::map<std::string, kf::Text> owners_;
};

}  // namespace kestrow::exporting
