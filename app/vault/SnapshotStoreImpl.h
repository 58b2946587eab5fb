/*
 * Fills a store's entries once from its snapshot file and turns them back into JSON when a change
 * is to be written. Loading goes from the constructor through decodeSnapshot into entries_; a
 * change goes through didChange, which hands snapshot_ a callback that encodes the entries. The
 * codec deals with single elements, SnapshotFile with the file.
 */
#pragma once

// The members of SnapshotStore, included by each store's own source only, which instantiates
// them for its codec (`template class SnapshotStore<Codec>;`).

#include <utility>

#include "app/vault/SnapshotStore.h"

namespace kestrow::vault {

template <typename Codec>
SnapshotStore<Codec>::SnapshotStore(std::optional<std::filesystem::path> snapshotURL)
    : snapshot_(std::move(snapshotURL), std::string(Codec::snapshotName), logger_) {
  // Filling entries_ from here works because it is declared before snapshot_ and so already built.
  // Bytes that do not decode leave it empty.
  snapshot_.load([this](std::string_view bytes) -> kf::JsonResult<void> {
    auto decoded = decodeSnapshot(bytes);
    if (!decoded) return kf::unexpected(std::move(decoded.error()));
    entries_ = std::move(*decoded);
    return {};
  });
}

template <typename Codec>
std::optional<std::filesystem::path> SnapshotStore<Codec>::defaultSnapshotURL() {
  return SnapshotFile::locate(Codec::snapshotName, kf::Logger(std::string(Codec::loggerName)));
}

template <typename Codec>
kf::JsonResult<typename SnapshotStore<Codec>::Entries> SnapshotStore<Codec>::decodeSnapshot(
    std::string_view bytes) {
  Entries loaded;
  auto decoded = decodeSnapshotEntries(bytes, [&](const kf::Json& element) -> kf::JsonResult<void> {
    auto entry = Codec::decodeEntry(element);
    if (!entry) return kf::unexpected(std::move(entry.error()));
    // A key listed twice: the later element wins.
    loaded.insert_or_assign(std::move(entry->first), std::move(entry->second));
    return {};
  });
  // Entries gathered before the refusal go away with the local map: the caller gets a whole map or
  // an error.
  if (!decoded) return kf::unexpected(std::move(decoded.error()));
  return loaded;
}

template <typename Codec>
kf::Expected<std::string, kf::JsonWriteError> SnapshotStore<Codec>::encodeSnapshot(
    const Entries& entries) {
  return encodeSnapshotEntries(snapshotEntries(entries));
}

template <typename Codec>
kf::JsonArray SnapshotStore<Codec>::snapshotEntries(const Entries& entries) {
  kf::JsonArray array;
  array.reserve(entries.size());
  for (const auto& [key, value] : entries) array.push_back(Codec::encodeEntry(key, value));
  return array;
}

template <typename Codec>
void SnapshotStore<Codec>::didChange() {
  changed_.emit();
  writeScheduled_.emit();
  // The callback reads entries_ when it runs, not a copy taken here.
  snapshot_.scheduleWrite([this] { return snapshotEntries(entries_); });
}

template <typename Codec>
void SnapshotStore<Codec>::renameEntry(const kf::Text& oldPath, const kf::Text& newPath) {
  if (oldPath == newPath) return;
  const auto found = entries_.find(oldPath);
  if (found == entries_.end()) return;
  // Taken out before erase destroys the value. With a=1 and b=2, renaming a to b leaves only b=1.
  auto moved = std::move(found->second);
  entries_.erase(found);
  entries_.insert_or_assign(newPath, std::move(moved));
  didChange();
}

}  // namespace kestrow::vault
