#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/base/Text.h"

namespace kestrow::exporting {

// Which note wrote each file that exports named after a note's title wrote, by the note's owner
// key (exportOwnerKey). Titles that differ only in characters a file name cannot hold
// ("Plan: Q3", "Plan- Q3"), and notes of one title in different vault folders, give one file
// name: the record tells a note's own earlier export, which its next export replaces, from
// another note's, which it must not. Kept as a JSON object (file path → owner key) in one file;
// a missing or unreadable record knows no file. Main thread.
// The key a note's exports are recorded under: its vault path ("Work/Plan", NFC), or its title
// for a note without one (the setup's test note). A note of the vault root has its title as its
// vault path, so records made by title before stay that note's own.
[[nodiscard]] kf::Text exportOwnerKey(kf::TextView title, const std::optional<kf::Text>& notePath);

class ExportFileOwners {
 public:
  // Reads the record in `recordFile`.
  explicit ExportFileOwners(std::filesystem::path recordFile);

  // The record in the application's support folder.
  [[nodiscard]] static std::filesystem::path defaultRecordFile();

  // The owner key of the note whose export wrote `file`; none for a file no export is known to
  // have written.
  [[nodiscard]] std::optional<kf::Text> ownerOf(const std::filesystem::path& file) const;

  // Records the note of owner key `owner` as the writer of `file`, forgets the files of the same
  // folder that are gone, and saves the record (a failure to save is logged: the export itself
  // was written).
  void record(const std::filesystem::path& file, kf::TextView owner);

 private:
  void save() const;

  std::filesystem::path recordFile_;
  std::map<std::string, kf::Text> owners_;
};

}  // namespace kestrow::exporting
