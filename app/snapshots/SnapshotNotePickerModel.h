#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::snapshots {

// The notes of one snapshot archive, as the note picker lists them: read once, away from the
// main thread, and narrowed by a filter as it is typed. Main thread; the read is cancelled
// with the model.
class SnapshotNotePickerModel {
 public:
  using Entry = VaultSnapshotService::SnapshotNoteEntry;
  // Reads an archive's notes; called on a worker thread.
  using EntryReader =
      std::function<kf::Expected<std::vector<Entry>, std::string>(const std::filesystem::path&)>;

  // `read` defaults to the snapshot service's reader.
  explicit SnapshotNotePickerModel(std::filesystem::path zipURL, EntryReader read = {});
  ~SnapshotNotePickerModel();
  SnapshotNotePickerModel(const SnapshotNotePickerModel&) = delete;
  SnapshotNotePickerModel& operator=(const SnapshotNotePickerModel&) = delete;

  [[nodiscard]] const std::filesystem::path& zipURL() const { return zipURL_; }
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] const kf::Text& filter() const { return filter_; }
  [[nodiscard]] bool loadFailed() const { return loadFailed_; }
  [[nodiscard]] bool isLoaded() const { return isLoaded_; }

  // Starts the read (once; later calls do nothing). A failure is logged once and leaves the
  // list empty.
  void loadEntries();
  void setFilter(kf::Text filter);
  // The entries whose path holds the filter (spaces and tabs around it ignored), compared
  // without regard to case in the user's locale; all of them for an empty filter.
  [[nodiscard]] std::vector<Entry> filteredEntries() const;

  // The body's text when there is no list: the read's failure, or an archive without notes.
  [[nodiscard]] static kf::Text loadFailedText();
  [[nodiscard]] static kf::Text noNotesText();

  // Emitted when the read ends and when the filter changes.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  std::filesystem::path zipURL_;
  EntryReader read_;
  std::vector<Entry> entries_;
  kf::Text filter_;
  bool loadFailed_ = false;
  bool isLoaded_ = false;
  kf::TaskHandle loading_;
  sigc::signal<void()> changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::snapshots
