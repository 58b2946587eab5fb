#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sigc++/signal.h>

#include "app/vault/SnapshotFile.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// The skeleton of the application's snapshot stores (note metadata, display preferences, link
// previews): entries by key in memory and, with a location, loaded from one snapshot file once
// when the store is built and rewritten whole `SnapshotFile::writeDelay` seconds after the last
// change. A store derives from it and adds its own changes, each ending in `didChange`.
//
// `Codec` names the file and turns one entry into its JSON element and back:
//   using Value = ...;                                // what is stored per key
//   static constexpr std::string_view snapshotName;   // "note-metadata" for "note-metadata.json"
//   static constexpr std::string_view loggerName;     // the log lines' category
//   static kf::JsonResult<std::pair<kf::Text, Value>> decodeEntry(const kf::Json& element);
//   static kf::Json encodeEntry(const kf::Text& key, const Value& value);
// The members are defined in SnapshotStoreImpl.h, which a store's own source includes to
// instantiate them once (declared here with `extern template` by the store's header).
// Main thread only.
template <typename Codec>
class SnapshotStore {
 public:
  using Entries = std::map<kf::Text, typename Codec::Value>;
  static constexpr std::string_view snapshotName = Codec::snapshotName;

  SnapshotStore(const SnapshotStore&) = delete;
  SnapshotStore& operator=(const SnapshotStore&) = delete;

  [[nodiscard]] const Entries& entries() const { return entries_; }

  // `snapshotName`.json in the application support folder, or nullopt (logged) when the folder
  // cannot be made.
  [[nodiscard]] static std::optional<std::filesystem::path> defaultSnapshotURL();
  [[nodiscard]] const std::optional<std::filesystem::path>& snapshotURL() const {
    return snapshot_.location();
  }
  [[nodiscard]] kf::Debouncer& writeDebouncer() { return snapshot_.writeDebouncer(); }
  // Writes a waiting change now; ends at once when nothing waits.
  [[nodiscard]] kf::Task<void> flush() { return snapshot_.flush(); }

  // The entries of a snapshot file's bytes (the later of two elements with one key wins), or
  // why the file is refused; and the bytes of a snapshot holding `entries`.
  [[nodiscard]] static kf::JsonResult<Entries> decodeSnapshot(std::string_view bytes);
  [[nodiscard]] static kf::Expected<std::string, kf::JsonWriteError> encodeSnapshot(
      const Entries& entries);

  // Emitted after `entries` changed.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }
  // Emitted when a change is to be written to the snapshot file.
  [[nodiscard]] sigc::signal<void()>& writeScheduled() { return writeScheduled_; }

 protected:
  // A store that loads `snapshotURL` now and writes its changes there (none: memory only).
  explicit SnapshotStore(std::optional<std::filesystem::path> snapshotURL);
  ~SnapshotStore() = default;

  // Moves the entry of `oldPath` to `newPath`, replacing what is there (for the stores keyed
  // by vault path).
  void renameEntry(const kf::Text& oldPath, const kf::Text& newPath);
  // Tells the observers and schedules the write.
  void didChange();

  Entries entries_;
  kf::Logger logger_{std::string(Codec::loggerName)};

 private:
  [[nodiscard]] static kf::JsonArray snapshotEntries(const Entries& entries);

  sigc::signal<void()> changed_;
  sigc::signal<void()> writeScheduled_;
  SnapshotFile snapshot_;
};

}  // namespace kestrow::vault
