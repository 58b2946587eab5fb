/*
 * Compares and hashes link preview records and converts them to and from JSON. Comparing and
 * hashing go over the same eleven fields, and the encoder and decoder share their key names, so a
 * field added to the record has to be added in all four places. Decoding stops at the first field
 * that fails and returns that error, so a half-filled record never gets out.
 */
#include "app/vault/LinkPreviewData.h"

#include <bit>
#include <string_view>
#include <utility>

#include "app/vault/SnapshotFile.h"
#include "platform/base/Hasher.h"
#include "platform/base/TextCompare.h"

namespace kestrow::vault {

namespace {

// Two absent texts are equal, but an absent text differs from a present empty one; textEqual runs
// only when both are there.
bool sameText(const std::optional<kf::Text>& a, const std::optional<kf::Text>& b) {
  if (!a || !b) return !a && !b;
  return kf::textEqual(*a, *b);
}

// Writes no key at all for an absent text, rather than a null; decodeLinkPreviewData takes a
// missing key and a null alike.
void appendText(kf::JsonObject& object, std::string_view key, const std::optional<kf::Text>& text) {
  if (text) object.append(std::string(key), kf::Json(kf::TextView(*text)));
}

}  // namespace

bool LinkPreviewData::operator==(const LinkPreviewData& other) const {
  // The dates count as well: a new fetch with the same texts but a later `expiresAt` makes a
  // different record, which LinkPreviewStore::upsert therefore stores.
  return kf::textEqual(url, other.url) && sameText(title, other.title) &&
         sameText(description, other.description) && sameText(hostname, other.hostname) &&
         sameText(thumbnailFilename, other.thumbnailFilename) &&
         sameText(iconFilename, other.iconFilename) && isVideo == other.isVideo &&
         sameText(remoteVideoURL, other.remoteVideoURL) && fetchedAt == other.fetchedAt &&
         expiresAt == other.expiresAt && failureCount == other.failureCount;
}

uint64_t hashLinkPreviewData(const LinkPreviewData& data) {
  kf::Hasher hasher;
  const auto text = [](kf::Hasher& into, const kf::Text& value) { into.combineText(value); };
  const auto date = [&hasher](kf::Date value) {
    // -0 and 0 compare equal, so they hash alike.
    const double seconds = value.secondsSinceReference == 0 ? 0.0 : value.secondsSinceReference;
    hasher.combineUInt(std::bit_cast<uint64_t>(seconds));
  };
  hasher.combineText(data.url);
  // Absence is hashed too, so a title "A" without a description and a description "A" without a
  // title feed the hasher differently.
  hasher.combineOptional(data.title, text);
  hasher.combineOptional(data.description, text);
  hasher.combineOptional(data.hostname, text);
  hasher.combineOptional(data.thumbnailFilename, text);
  hasher.combineOptional(data.iconFilename, text);
  hasher.combineBool(data.isVideo);
  hasher.combineOptional(data.remoteVideoURL, text);
  date(data.fetchedAt);
  date(data.expiresAt);
  hasher.combineInt(data.failureCount);
  return hasher.finish();
}

kf::Json encodeLinkPreviewData(const LinkPreviewData& data) {
  kf::JsonObject object;
  // Eleven is the full count: five members that are written every time and up to six optional
  // texts.
  object.reserve(11);
  object.append("url", kf::Json(kf::TextView(data.url)));
  appendText(object, "title", data.title);
  appendText(object, "description", data.description);
  appendText(object, "hostname", data.hostname);
  appendText(object, "thumbnailFilename", data.thumbnailFilename);
  appendText(object, "iconFilename", data.iconFilename);
  object.append("isVideo", kf::Json(data.isVideo));
  appendText(object, "remoteVideoURL", data.remoteVideoURL);
  object.append("fetchedAt", encodeSnapshotDate(data.fetchedAt));
  object.append("expiresAt", encodeSnapshotDate(data.expiresAt));
  object.append("failureCount", kf::Json(data.failureCount));
  return object;
}

kf::JsonResult<LinkPreviewData> decodeLinkPreviewData(const kf::Json& json) {
  const auto reader = kf::JsonReader::object(json);
  if (!reader) return kf::unexpected(reader.error());
  LinkPreviewData data;
  auto url = reader->req<kf::Text>("url");
  if (!url) return kf::unexpected(url.error());
  data.url = std::move(*url);
  // Each row pairs a key with the member of `data` that the loop fills in place. Members are
  // looked up by key, so the order here need not match the encoder's, which writes `isVideo`
  // before `remoteVideoURL`.
  const struct {
    std::string_view key;
    std::optional<kf::Text>* target;
  } texts[] = {{"title", &data.title},
               {"description", &data.description},
               {"hostname", &data.hostname},
               {"thumbnailFilename", &data.thumbnailFilename},
               {"iconFilename", &data.iconFilename},
               {"remoteVideoURL", &data.remoteVideoURL}};
  for (const auto& text : texts) {
    const kf::Json* field = reader->members().find(text.key);
    // A skipped text keeps the nullopt that `data` started with.
    if (field == nullptr || field->isNull()) continue;
    auto value = kf::JsonDecode<kf::Text>::decode(*field, std::string(text.key));
    if (!value) return kf::unexpected(value.error());
    *text.target = std::move(*value);
  }
  const auto isVideo = reader->req<bool>("isVideo");
  if (!isVideo) return kf::unexpected(isVideo.error());
  data.isVideo = *isVideo;
  const auto fetchedAt = decodeSnapshotDate(*reader, "fetchedAt");
  if (!fetchedAt) return kf::unexpected(fetchedAt.error());
  data.fetchedAt = *fetchedAt;
  const auto expiresAt = decodeSnapshotDate(*reader, "expiresAt");
  if (!expiresAt) return kf::unexpected(expiresAt.error());
  data.expiresAt = *expiresAt;
  const auto failureCount = reader->req<int64_t>("failureCount");
  if (!failureCount) return kf::unexpected(failureCount.error());
  data.failureCount = *failureCount;
  return data;
}

}  // namespace kestrow::vault
