#include "app/vault/DisplayPreferenceStore.h"

#include <string>
#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::vault {

DisplayPreferenceStore::DisplayPreferenceStore() : DisplayPreferenceStore(std::nullopt) {}

DisplayPreferenceStore::DisplayPreferenceStore(std::optional<std::filesystem::path> snapshotURL)
    : snapshot_(std::move(snapshotURL), std::string(snapshotName), logger_) {
  load();
}

std::optional<std::filesystem::path> DisplayPreferenceStore::defaultSnapshotURL() {
  return SnapshotFile::locate(snapshotName, kf::Logger("DisplayPreferenceStore"));
}

kf::JsonResult<DisplayPreferenceStore::Entries> DisplayPreferenceStore::decodeSnapshot(
    std::string_view bytes) {
  Entries loaded;
  auto decoded = decodeSnapshotEntries(bytes, [&](const kf::Json& element) -> kf::JsonResult<void> {
    const auto reader = kf::JsonReader::object(element, "entries[]");
    if (!reader) return kf::unexpected(reader.error());
    auto vaultPath = reader->req<kf::Text>("vaultPath");
    if (!vaultPath) return kf::unexpected(vaultPath.error());
    auto preference = rendered::decodeDisplayPreference(element);
    if (!preference) return kf::unexpected(preference.error());
    // A path listed twice: the later element wins.
    loaded.insert_or_assign(std::move(*vaultPath), std::move(*preference));
    return {};
  });
  if (!decoded) return kf::unexpected(std::move(decoded.error()));
  return loaded;
}

void DisplayPreferenceStore::load() {
  snapshot_.load([this](std::string_view bytes) -> kf::JsonResult<void> {
    auto decoded = decodeSnapshot(bytes);
    if (!decoded) return kf::unexpected(std::move(decoded.error()));
    entries_ = std::move(*decoded);
    return {};
  });
}

kf::Expected<std::string, kf::JsonWriteError> DisplayPreferenceStore::encodeSnapshot(
    const Entries& entries) {
  return encodeSnapshotEntries(snapshotEntries(entries));
}

kf::JsonArray DisplayPreferenceStore::snapshotEntries(const Entries& entries) {
  kf::JsonArray array;
  array.reserve(entries.size());
  for (const auto& [vaultPath, preference] : entries) {
    kf::JsonObject object;
    object.reserve(6);
    object.append("vaultPath", kf::Json(kf::TextView(vaultPath)));
    kf::Json lists = rendered::encodeDisplayPreference(preference);
    for (auto& member : lists.ifObject()->members()) object.append(member.key, member.value);
    array.emplace_back(std::move(object));
  }
  return array;
}

void DisplayPreferenceStore::didChange() {
  changed_.emit();
  snapshot_.scheduleWrite([this] { return snapshotEntries(entries_); });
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
  if (oldPath == newPath) return;
  const auto found = entries_.find(oldPath);
  if (found == entries_.end()) return;
  rendered::DisplayPreference moved = std::move(found->second);
  entries_.erase(found);
  entries_.insert_or_assign(newPath, std::move(moved));
  didChange();
}

}  // namespace kestrow::vault
