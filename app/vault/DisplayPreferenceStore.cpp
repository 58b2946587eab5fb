#include "app/vault/DisplayPreferenceStore.h"

#include "app/vault/SnapshotStoreImpl.h"
#include "platform/base/MainThread.h"

namespace kestrow::vault {

template class SnapshotStore<DisplayPreferenceSnapshot>;

kf::JsonResult<std::pair<kf::Text, DisplayPreferenceSnapshot::Value>>
DisplayPreferenceSnapshot::decodeEntry(const kf::Json& element) {
  const auto reader = kf::JsonReader::object(element, "entries[]");
  if (!reader) return kf::unexpected(reader.error());
  auto vaultPath = reader->req<kf::Text>("vaultPath");
  if (!vaultPath) return kf::unexpected(vaultPath.error());
  auto preference = rendered::decodeDisplayPreference(element);
  if (!preference) return kf::unexpected(preference.error());
  return std::pair(std::move(*vaultPath), std::move(*preference));
}

kf::Json DisplayPreferenceSnapshot::encodeEntry(const kf::Text& vaultPath,
                                                const Value& preference) {
  kf::JsonObject object;
  object.reserve(6);
  object.append("vaultPath", kf::Json(kf::TextView(vaultPath)));
  kf::Json lists = rendered::encodeDisplayPreference(preference);
  for (auto& member : lists.ifObject()->members()) object.append(member.key, member.value);
  return kf::Json(std::move(object));
}

std::optional<rendered::DisplayPreference> DisplayPreferenceStore::prefs(
    const kf::Text& vaultPath) const {
  const auto found = entries_.find(vaultPath);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void DisplayPreferenceStore::update(const rendered::DisplayPreference& preference,
                                    const kf::Text& vaultPath) {
  kf::assertMain();
  const auto found = entries_.find(vaultPath);
  if (found != entries_.end() && found->second == preference) return;
  entries_.insert_or_assign(vaultPath, preference);
  didChange();
}

void DisplayPreferenceStore::renameEntry(const kf::Text& oldPath, const kf::Text& newPath) {
  kf::assertMain();
  SnapshotStore::renameEntry(oldPath, newPath);
}

}  // namespace kestrow::vault
