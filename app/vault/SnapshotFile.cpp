/*
 * Moves snapshot entries between a store and one JSON file. On the way in, load passes the raw
 * bytes to the store's callback, which can use decodeSnapshotEntries to check the envelope and
 * visit the entries. On the way out, scheduleWrite waits in the debouncer, then builds the
 * entries, wraps them in the envelope and replaces the file. Without a location both directions do
 * nothing.
 */
#include "app/vault/SnapshotFile.h"

#include <system_error>
#include <utility>

#include "platform/base/Fs.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"

namespace kestrow::vault {

// `alive_` holds this object's address for waiting writes to find; the address stays right because
// the class can be neither copied nor moved.
SnapshotFile::SnapshotFile(std::optional<std::filesystem::path> location, std::string baseName,
                           kf::Logger logger)
    : location_(std::move(location)),
      baseName_(std::move(baseName)),
      logger_(std::move(logger)),
      alive_(std::make_shared<const SnapshotFile*>(this)) {}

SnapshotFile::~SnapshotFile() { writeDebouncer_.cancel(); }

std::optional<std::filesystem::path> SnapshotFile::locate(std::string_view baseName,
                                                          const kf::Logger& logger) {
  const std::filesystem::path folder = kf::applicationSupportFolder();
  std::error_code error;
  // A folder that already exists is no error here; the error code overload reports failures
  // without throwing.
  std::filesystem::create_directories(folder, error);
  if (error) {
    logger.error("Failed to resolve snapshot directory: {}", error.message());
    return std::nullopt;
  }
  return folder / (std::string(baseName) + ".json");
}

kf::JsonResult<void> decodeSnapshotEntries(
    std::string_view bytes, const std::function<kf::JsonResult<void>(const kf::Json&)>& accept) {
  const auto json = kf::parseJson(bytes);
  if (!json) return kf::unexpected(json.error());
  const auto reader = kf::JsonReader::object(*json);
  if (!reader) return kf::unexpected(reader.error());
  const auto version = reader->req<int64_t>("schemaVersion");
  if (!version) return kf::unexpected(version.error());
  // Checked before the entries are looked at, so `accept` sees no element of another schema. Older
  // and newer versions are refused alike.
  if (*version != SnapshotFile::schemaVersion) {
    return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::invalidValue,
                                        .path = "schemaVersion",
                                        .message = "unknown schema version"});
  }
  const auto entries = reader->req<kf::Json>("entries");
  if (!entries) return kf::unexpected(entries.error());
  const kf::JsonArray* array = entries->ifArray();
  if (array == nullptr) return kf::unexpected(kf::jsonTypeError(*entries, "an array", "entries"));
  // Elements before a refused one have already gone to `accept`: if the third of five fails, two
  // were accepted. A caller should collect them aside and take them over only when the whole call
  // succeeds.
  for (const kf::Json& element : *array) {
    if (auto result = accept(element); !result) return result;
  }
  return {};
}

kf::Expected<std::string, kf::JsonWriteError> encodeSnapshotEntries(kf::JsonArray entries) {
  kf::JsonObject snapshot;
  snapshot.reserve(2);
  snapshot.append("schemaVersion", kf::Json(SnapshotFile::schemaVersion));
  snapshot.append("entries", kf::Json(std::move(entries)));
  return kf::writeJson(kf::Json(std::move(snapshot)));
}

bool SnapshotFile::load(const std::function<kf::JsonResult<void>(std::string_view)>& adopt) const {
  kf::assertMain();
  if (!location_) return false;
  const auto bytes = kf::readFile(*location_);
  if (!bytes) {
    // A missing file is the normal first start, so only other read errors are logged.
    if (!bytes.error().isNotFound()) {
      logger_.error("Failed to load " + baseName_ + ": {}", bytes.error().message);
    }
    return false;
  }
  if (const auto adopted = adopt(*bytes); !adopted) {
    logger_.error(baseName_ + ".json present but unparseable; ignoring");
    logger_.debug("{}", kf::pub(adopted.error().describe()));
    return false;
  }
  return true;
}

void SnapshotFile::scheduleWrite(std::function<kf::JsonArray()> makeEntries) {
  if (!location_) return;
  // The lock comes before `makeEntries` runs, because that function may reach into the store that
  // owns this object. Building the entries only now also means that changes made during the delay
  // are included.
  writeDebouncer_.schedule([weak = std::weak_ptr(alive_), makeEntries = std::move(makeEntries)] {
    if (const auto alive = weak.lock()) (*alive)->write(makeEntries());
  });
}

void SnapshotFile::write(kf::JsonArray entries) const {
  if (!location_) return;
  const auto bytes = encodeSnapshotEntries(std::move(entries));
  if (!bytes) {
    logger_.error("Failed to persist " + baseName_ + ": {}",
                  bytes.error() == kf::JsonWriteError::nonFiniteNumber ? "a number is not finite"
                                                                       : "a text is not UTF-8");
    return;
  }
  // The bytes are complete before the file is touched, so an encoding failure above leaves the old
  // snapshot in place.
  if (auto written = kf::writeFileAtomically(*location_, *bytes); !written) {
    logger_.error("Failed to persist " + baseName_ + ": {}", written.error().message);
  }
}

kf::Json encodeSnapshotDate(kf::Date date) { return kf::Json(date.secondsSinceReference); }

kf::JsonResult<kf::Date> decodeSnapshotDate(const kf::JsonReader& reader, std::string_view key) {
  // A missing or non-numeric value passes through `map` as its error. A stored 86400.5 becomes
  // half a second past midnight UTC on 2 January 2001.
  return reader.req<double>(key).map(
      [](double seconds) { return kf::Date{.secondsSinceReference = seconds}; });
}

}  // namespace kestrow::vault
