/*
 * Encodes reference window keys as JSON, decodes them again, and keeps the open windows as store
 * entries keyed by vault path. The snapshot's entry functions go through the key's own encode and
 * decode, so a stored entry has the same shape as a scene value. Opening and closing edit the
 * entry set, and restoreOnce later reads it back through keys().
 */
#include "app/rendered/reference/ReferenceWindowKey.h"

#include "app/vault/SnapshotStoreImpl.h"
#include "platform/base/MainThread.h"

namespace kestrow::vault {
// The header declares this instantiation extern, so the store's out-of-line members for this
// snapshot must be instantiated here or code using them would not link.
template class SnapshotStore<rendered::ReferenceWindowSnapshot>;
}  // namespace kestrow::vault

namespace kestrow::rendered {

kf::Json ReferenceWindowKey::encode() const {
  kf::JsonObject object;
  object.append("vaultPath", kf::Json(kf::TextView(vaultPath)));
  return kf::Json(std::move(object));
}

kf::JsonResult<ReferenceWindowKey> ReferenceWindowKey::decode(const kf::Json& value) {
  const auto reader = kf::JsonReader::object(value);
  if (!reader) return kf::unexpected(reader.error());
  auto vaultPath = reader->req<kf::Text>("vaultPath");
  if (!vaultPath) return kf::unexpected(vaultPath.error());
  return ReferenceWindowKey{.vaultPath = std::move(*vaultPath)};
}

kf::JsonResult<std::pair<kf::Text, ReferenceWindowSnapshot::Value>>
ReferenceWindowSnapshot::decodeEntry(const kf::Json& element) {
  auto key = ReferenceWindowKey::decode(element);
  if (!key) return kf::unexpected(key.error());
  // The path is the whole entry; Value is empty and only fills the mapped half of the pair.
  return std::pair(std::move(key->vaultPath), Value{});
}

kf::Json ReferenceWindowSnapshot::encodeEntry(const kf::Text& vaultPath, const Value&) {
  return ReferenceWindowKey{.vaultPath = vaultPath}.encode();
}

std::vector<ReferenceWindowKey> ReferenceWindowRestoration::keys() const {
  std::vector<ReferenceWindowKey> result;
  result.reserve(entries_.size());
  for (const auto& entry : entries_) result.push_back({.vaultPath = entry.first});
  return result;
}

void ReferenceWindowRestoration::windowOpened(const ReferenceWindowKey& key) {
  kf::assertMain();
  // A path that is already stored leaves the set as it was, so no change is reported.
  if (!entries_.emplace(key.vaultPath, ReferenceWindowSnapshot::Value{}).second) return;
  didChange();
}

void ReferenceWindowRestoration::windowClosed(const ReferenceWindowKey& key) {
  kf::assertMain();
  if (entries_.erase(key.vaultPath) == 0) return;
  didChange();
}

void ReferenceWindowRestoration::windowRenamed(const ReferenceWindowKey& oldKey,
                                               const ReferenceWindowKey& newKey) {
  kf::assertMain();
  renameEntry(oldKey.vaultPath, newKey.vaultPath);
}

void ReferenceWindowRestoration::restoreOnce(
    const std::function<void(const ReferenceWindowKey&)>& open) {
  kf::assertMain();
  if (restored_) return;
  // Set before `open` is checked or called: an empty `open` uses up the one restore, and a nested
  // call returns at once.
  restored_ = true;
  if (!open) return;
  // keys() builds a separate list, so `open` may add or remove entries without upsetting this
  // loop.
  for (const ReferenceWindowKey& key : keys()) open(key);
}

}  // namespace kestrow::rendered
