#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.h"
#include "platform/base/Debouncer.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Log.h"
#include "platform/base/Task.h"

namespace kestrow::vault {

// The file side of the application's JSON snapshot stores (note metadata, display preferences,
// link previews): one compact JSON object {"schemaVersion": 1, "entries": [...]} in the
// application support folder, read once when the store is built and rewritten whole and
// atomically `writeDelay` seconds after the store's last change.
//
// A missing file is an empty store without a word; a file that cannot be read, is not such an
// object, has another schema version or holds an entry the store refuses is logged and ignored
// (and replaced by the next write). Without a location everything stays in memory. Main thread.
class SnapshotFile {
 public:
  static constexpr int64_t schemaVersion = 1;
  static constexpr double writeDelay = 1.5;

  // `baseName` names the file ("note-metadata" for "note-metadata.json") and the log lines.
  SnapshotFile(std::optional<std::filesystem::path> location, std::string baseName,
               kf::Logger logger);
  // Drops a waiting write: a store that is gone writes nothing (flush first to keep it).
  ~SnapshotFile();
  SnapshotFile(const SnapshotFile&) = delete;
  SnapshotFile& operator=(const SnapshotFile&) = delete;

  // `baseName`.json in the application support folder, which is created when missing. Logs
  // "Failed to resolve snapshot directory: …" and gives nullopt when it cannot be created.
  [[nodiscard]] static std::optional<std::filesystem::path> locate(std::string_view baseName,
                                                                   const kf::Logger& logger);

  // Reads the file and hands its bytes to `adopt`, which decodes them (`decodeSnapshotEntries`)
  // and takes the entries only when it succeeds. Returns whether they were adopted; false also
  // for a missing file (silently), an unreadable one and one `adopt` refuses (both logged).
  bool load(const std::function<kf::JsonResult<void>(std::string_view bytes)>& adopt) const;

  // Asks for a write `writeDelay` seconds from now, replacing a waiting one; `makeEntries`
  // builds the "entries" array when the write happens. Nothing without a location. The waiting
  // write does nothing once this object is gone.
  void scheduleWrite(std::function<kf::JsonArray()> makeEntries);
  // Writes the snapshot now; failures are logged ("Failed to persist …") and leave the old file.
  void write(kf::JsonArray entries) const;

  [[nodiscard]] const std::optional<std::filesystem::path>& location() const { return location_; }
  [[nodiscard]] kf::Debouncer& writeDebouncer() { return writeDebouncer_; }
  // Runs a waiting write at once; ends at once when none waits.
  [[nodiscard]] kf::Task<void> flush() { return writeDebouncer_.flush(); }

 private:
  std::optional<std::filesystem::path> location_;
  std::string baseName_;
  kf::Logger logger_;
  kf::Debouncer writeDebouncer_{writeDelay};
  // Waiting writes hold this weakly: the owner of a write that comes due after the store is
  // gone is not touched.
  std::shared_ptr<const SnapshotFile*> alive_;
};

// Reads a snapshot file's bytes: one JSON object (any layout, unknown keys ignored) with
// "schemaVersion" 1 and an "entries" array, whose elements go to `accept` in file order. The
// first refusal, like any other fault, fails the whole file.
[[nodiscard]] kf::JsonResult<void> decodeSnapshotEntries(
    std::string_view bytes, const std::function<kf::JsonResult<void>(const kf::Json&)>& accept);
// The compact bytes of a snapshot file holding `entries` ("/" written as "\/", no newline).
[[nodiscard]] kf::Expected<std::string, kf::JsonWriteError> encodeSnapshotEntries(
    kf::JsonArray entries);

// Dates in snapshot files: seconds since 2001-01-01T00:00:00Z, fraction kept.
[[nodiscard]] kf::Json encodeSnapshotDate(kf::Date date);
[[nodiscard]] kf::JsonResult<kf::Date> decodeSnapshotDate(const kf::JsonReader& reader,
                                                          std::string_view key);

}  // namespace kestrow::vault
