/*
 * Edits the set of pinned notes and turns it into JSON and back. An edit takes the state by value
 * and returns the changed one, so the caller must keep the result. Pinning, unpinning and moving a
 * pin each update `entries` and `tombstones` together, so the path they touch ends up in just one
 * of the two maps. Decoding takes both maps as the document gives them.
 */
#include "app/vault/PinState.h"

#include <limits>

#include "platform/base/Iso8601.h"
#include "platform/base/Json.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::vault {
namespace {

kf::JsonResult<kf::Date> decodeDate(const kf::JsonReader& reader, std::string_view key) {
  auto text = reader.req<std::string>(key);
  if (!text) return kf::unexpected(std::move(text.error()));
  // Only "Z": the platform's decoder reads the internet date-time form the writer produces.
  const auto date = text->ends_with('Z') ? kf::parseIso8601(*text) : std::nullopt;
  // Covers both a text without the final "Z" and one the parser refuses. A time ending in "+00:00"
  // fails here although it names the same instant as one ending in "Z".
  if (!date) {
    return kf::unexpected(
        kf::JsonError{.code = kf::JsonError::Code::invalidValue,
                      .path = reader.childPath(key),
                      .message = "expected an ISO 8601 date, found \"" + *text + "\""});
  }
  return *date;
}

// All or nothing: the first member that fails to decode fails the whole map. Paths are built with
// `childPath`, so the error names the member at fault.
template <class Value, class Map, class Decode>
kf::JsonResult<Map> decodeMap(const kf::JsonReader& document, std::string_view key,
                              Decode decodeValue) {
  auto members = document.req<kf::JsonReader>(key);
  if (!members) return kf::unexpected(std::move(members.error()));
  Map map;
  for (const auto& member : members->members().members()) {
    auto object = kf::JsonReader::object(member.value, members->childPath(member.key));
    if (!object) return kf::unexpected(std::move(object.error()));
    kf::JsonResult<Value> value = decodeValue(*object);
    if (!value) return kf::unexpected(std::move(value.error()));
    // A later member with an equivalent path replaces the earlier one, as duplicate keys do.
    map.insert_or_assign(kf::toUtf16(member.key), std::move(*value));
  }
  return map;
}

kf::JsonResult<PinState::Pinned> decodePinned(const kf::JsonReader& object) {
  auto pinnedAt = decodeDate(object, "pinnedAt");
  if (!pinnedAt) return kf::unexpected(std::move(pinnedAt.error()));
  // An absent order stays absent instead of becoming 0, so encoding the pin again leaves the key
  // out.
  auto order = object.opt<int64_t>("order");
  if (!order) return kf::unexpected(std::move(order.error()));
  return PinState::Pinned{.pinnedAt = *pinnedAt, .order = *order};
}

kf::JsonResult<PinState::Unpinned> decodeUnpinned(const kf::JsonReader& object) {
  auto unpinnedAt = decodeDate(object, "unpinnedAt");
  if (!unpinnedAt) return kf::unexpected(std::move(unpinnedAt.error()));
  return PinState::Unpinned{.unpinnedAt = *unpinnedAt};
}

}  // namespace

bool PinState::isPinned(kf::TextView path, const Entries& entries) {
  return entries.contains(kf::Text(path));
}

// Pinning a path again overwrites its date and order. Without an `order` the pin ranks after all
// others: orders 2, 5 and absent give 6, and no orders at all give 1. The path's own old order
// counts too, so pinning the holder of 5 again gives 6.
PinState PinState::pin(kf::TextView path, kf::Date now, std::optional<int64_t> order,
                       PinState state) {
  if (!order) {
    int64_t highest = 0;
    for (const auto& [key, entry] : state.entries) {
      if (entry.order && *entry.order > highest) highest = *entry.order;
    }
    // At the largest order there is no later rank: the new pin shares it.
    order = highest == std::numeric_limits<int64_t>::max() ? highest : highest + 1;
  }
  const kf::Text key(path);
  state.entries.insert_or_assign(key, Pinned{.pinnedAt = now, .order = order});
  state.tombstones.erase(key);
  return state;
}

// Leaves a tombstone even when the path was not pinned; unpinning again moves its date to `now`.
PinState PinState::unpin(kf::TextView path, kf::Date now, PinState state) {
  const kf::Text key(path);
  state.entries.erase(key);
  state.tombstones.insert_or_assign(key, Unpinned{.unpinnedAt = now});
  return state;
}

// The pin keeps its date and order under the new path and replaces any pin already there. When
// `oldPath` has no pin nothing changes, and a tombstone it has is not carried over.
PinState PinState::migrate(kf::TextView oldPath, kf::TextView newPath, kf::Date now,
                           PinState state) {
  if (kf::textEqual(oldPath, newPath)) return state;
  const auto found = state.entries.find(kf::Text(oldPath));
  if (found == state.entries.end()) return state;
  // Copied before the erase, which invalidates `found`.
  const Pinned moved = found->second;
  state.entries.erase(found);
  state.tombstones.insert_or_assign(kf::Text(oldPath), Unpinned{.unpinnedAt = now});
  const kf::Text newKey(newPath);
  state.entries.insert_or_assign(newKey, moved);
  state.tombstones.erase(newKey);
  return state;
}

kf::JsonResult<PinState> PinState::decode(std::string_view bytes) {
  auto json = kf::parseJson(bytes);
  if (!json) return kf::unexpected(std::move(json.error()));
  auto document = kf::JsonReader::object(*json);
  if (!document) return kf::unexpected(std::move(document.error()));
  // Kept as read and written back by `encode`; no branch here depends on its value.
  auto version = document->req<int64_t>("version");
  if (!version) return kf::unexpected(std::move(version.error()));
  auto entries = decodeMap<Pinned, Entries>(*document, "entries", decodePinned);
  if (!entries) return kf::unexpected(std::move(entries.error()));
  auto tombstones = decodeMap<Unpinned, Tombstones>(*document, "tombstones", decodeUnpinned);
  if (!tombstones) return kf::unexpected(std::move(tombstones.error()));
  return PinState{
      .version = *version, .entries = std::move(*entries), .tombstones = std::move(*tombstones)};
}

std::optional<std::string> PinState::encode() const {
  // One date that formats to an empty text clears this for good, and the whole encoding is then
  // given up rather than written with a blank date.
  bool datesWritable = true;
  const auto dateText = [&](kf::Date date) {
    std::string text = kf::formatIso8601(date);
    datesWritable = datesWritable && !text.empty();
    return text;
  };
  kf::JsonObject pinned;
  for (const auto& [path, entry] : entries) {
    kf::JsonObject object{{"pinnedAt", dateText(entry.pinnedAt)}};
    if (entry.order) object.set("order", *entry.order);
    // The map's keys are distinct, so no member needs replacing.
    pinned.append(kf::toUtf8(path), std::move(object));
  }
  kf::JsonObject unpinned;
  for (const auto& [path, tombstone] : tombstones) {
    unpinned.append(kf::toUtf8(path),
                    kf::JsonObject{{"unpinnedAt", dateText(tombstone.unpinnedAt)}});
  }
  const kf::Json document = kf::JsonObject{
      {"entries", std::move(pinned)},
      {"tombstones", std::move(unpinned)},
      {"version", version},
  };
  // Sorted keys make the text independent of the order in which members were added.
  auto bytes = kf::writeJson(
      document, {.style = kf::JsonStyle::pretty, .keyOrder = kf::JsonKeyOrder::sorted});
  // The flag is final only here, after both loops have formatted their dates.
  if (!bytes || !datesWritable) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace kestrow::vault
