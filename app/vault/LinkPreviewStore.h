#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <sigc++/signal.h>

#include "app/vault/LinkPreviewData.h"
#include "app/vault/SnapshotFile.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace kestrow::vault {

// The persistent layer of the link-preview cache: every fetched or failed preview by its URL,
// kept until it expires. The store reads only a record's `url` and `expiresAt`; how long a
// record holds is the cache's decision, and so is deleting the image files of pruned records.
//
// One store per process: built with `defaultSnapshotURL()` it loads "link-preview-cache.json"
// once and rewrites it whole 1.5 s after the last change; without a location it lives in
// memory only. Main thread only.
class LinkPreviewStore {
 public:
  using Entries = std::map<kf::Text, LinkPreviewData>;
  static constexpr std::string_view snapshotName = "link-preview-cache";

  // A store in memory only.
  LinkPreviewStore();
  // A store that loads `snapshotURL` now and writes its changes there (none: memory only).
  explicit LinkPreviewStore(std::optional<std::filesystem::path> snapshotURL);
  LinkPreviewStore(const LinkPreviewStore&) = delete;
  LinkPreviewStore& operator=(const LinkPreviewStore&) = delete;

  [[nodiscard]] const Entries& entries() const { return entries_; }
  // Stores `preview` under its URL; a record equal to the stored one changes nothing.
  void upsert(const LinkPreviewData& preview);
  // Drops every record whose `expiresAt` is not after `now` and returns their image file names
  // (thumbnail before icon within a record) for the caller to delete. One write at most.
  std::vector<kf::Text> removeExpired(kf::Date now);

  // "link-preview-cache.json" in the application support folder, or nullopt (logged) when the
  // folder cannot be made.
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

 private:
  void didChange();
  void load();
  [[nodiscard]] static kf::JsonArray snapshotEntries(const Entries& entries);

  Entries entries_;
  sigc::signal<void()> changed_;
  kf::Logger logger_{"LinkPreviewStore"};
  SnapshotFile snapshot_;
};

}  // namespace kestrow::vault
