/*
 * Converts snapshot metadata to and from its JSON text. Decoding reads each key with its expected
 * type and returns either a fully read value or the first error met. Encoding writes the same
 * keys, so a key renamed on one side must be renamed on the other.
 */
#include "app/snapshots/VaultSnapshotMetadata.h"

#include <optional>
#include <utility>

#include "platform/base/Iso8601.h"
#include "platform/base/Json.h"

namespace kestrow::snapshots {

namespace {

kf::JsonResult<kf::Date> decodeMetadataDate(const kf::JsonReader& reader, std::string_view key) {
  auto text = reader.req<std::string>(key);
  if (!text) return kf::unexpected(std::move(text.error()));
  // A string that is no date becomes an invalid-value error that carries the key's path and the
  // text found.
  if (auto date = kf::parseIso8601(*text)) return *date;
  return kf::unexpected(kf::JsonError{.code = kf::JsonError::Code::invalidValue,
                                      .path = reader.childPath(key),
                                      .message = "expected an ISO 8601 date, found " + *text});
}

}  // namespace

kf::JsonResult<VaultSnapshotMetadata> VaultSnapshotMetadata::decode(std::string_view text) {
  auto json = kf::parseJson(text);
  if (!json) return kf::unexpected(std::move(json.error()));
  auto reader = kf::JsonReader::object(*json);
  if (!reader) return kf::unexpected(std::move(reader.error()));
  VaultSnapshotMetadata metadata;
  std::optional<kf::JsonError> failure;
  // Stores a good result in its field and remembers only the first failure. Later reads still run,
  // so the order of the calls below decides which error is reported: with both `version` and
  // `noteCount` missing, it is the one for `version`.
  auto take = [&failure](auto result, auto& field) {
    if (!result) {
      if (!failure) failure = std::move(result.error());
      return;
    }
    field = std::move(*result);
  };
  take(reader->req<int64_t>("version"), metadata.version);
  take(decodeMetadataDate(*reader, "createdAt"), metadata.createdAt);
  take(reader->opt<std::string>("vaultPath"), metadata.vaultPath);
  take(reader->req<std::string>("manifestHash"), metadata.manifestHash);
  take(reader->req<int64_t>("noteCount"), metadata.noteCount);
  take(reader->req<int64_t>("sidecarCount"), metadata.sidecarCount);
  take(reader->req<std::vector<std::string>>("skippedDatalessPaths"),
       metadata.skippedDatalessPaths);
  take(reader->req<int64_t>("zipBytes"), metadata.zipBytes);
  take(reader->opt<std::string>("label"), metadata.label);
  // Checked before the value is returned, so a partly filled one never reaches the caller.
  if (failure) return kf::unexpected(std::move(*failure));
  return metadata;
}

kf::Expected<std::string, kf::JsonWriteError> VaultSnapshotMetadata::encode() const {
  kf::JsonArray skipped(skippedDatalessPaths.begin(), skippedDatalessPaths.end());
  kf::JsonObject object{
      {"createdAt", kf::formatIso8601(createdAt)},
      {"manifestHash", manifestHash},
      {"noteCount", noteCount},
      {"sidecarCount", sidecarCount},
      {"skippedDatalessPaths", std::move(skipped)},
      {"version", version},
      {"zipBytes", zipBytes},
  };
  // Optional keys are added only when set; `decode` reads a missing one back as an empty optional.
  if (vaultPath) object.set("vaultPath", *vaultPath);
  if (label) object.set("label", *label);
  return kf::writeJson(
      kf::Json(std::move(object)),
      kf::JsonWriteOptions{.style = kf::JsonStyle::pretty, .keyOrder = kf::JsonKeyOrder::sorted});
}

}  // namespace kestrow::snapshots
