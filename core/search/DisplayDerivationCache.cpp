/*
 * Looks a derivation up by a key that borrows the caller's text, and on a miss derives it, makes
 * room if the table is full and stores it under a key that views the entry's own copy.
 */
#include "core/search/DisplayDerivationCache.h"

#include <functional>
#include <utility>

namespace kestrow::search::FindReplaceEngine {

DisplayDerivationCache::DisplayDerivationCache(const EngineSettings& settings, std::size_t capacity)
    : settings_(settings), capacity_(capacity) {}

std::size_t SourceOfTypeHash::operator()(const SourceOfType& key) const {
  const std::size_t hash = std::hash<std::u16string_view>{}(key.source);
  // An untyped item (-1) adds 0 and keeps the plain source hash.
  return hash ^ (static_cast<std::size_t>(key.type + 1) * 0x9e3779b97f4a7c15ULL);
}

std::shared_ptr<const DisplayDerivation> DisplayDerivationCache::derive(
    kf::TextView source, std::optional<markup::ItemType> type) {
  if (const auto found = entries_.find(SourceOfType::of(source, type)); found != entries_.end()) {
    found->second->metAgain = true;
    return found->second->derivation;
  }
  auto entry =
      std::make_unique<Entry>(Entry{.source = kf::Text(source),
                                    .derivation = std::make_shared<const DisplayDerivation>(
                                        deriveDisplay(source, type, settings_))});
  std::shared_ptr<const DisplayDerivation> derivation = entry->derivation;
  if (capacity_ == 0) return derivation;
  if (entries_.size() >= capacity_) makeRoom();
  // The entry sits on the heap, so this view stays valid when the pointer moves into the table.
  const SourceOfType key = SourceOfType::of(entry->source, type);
  entries_.emplace(key, std::move(entry));
  return derivation;
}

void DisplayDerivationCache::makeRoom() {
  std::erase_if(entries_, [](const auto& entry) { return !entry.second->metAgain; });
  // With a capacity of 2048, 1024 survivors stay and 1025 are all dropped.
  if (entries_.size() * 2 > capacity_) {
    entries_.clear();
    return;
  }
  // Survivors must be met again to outlast the next call.
  for (auto& entry : entries_) entry.second->metAgain = false;
}

}  // namespace kestrow::search::FindReplaceEngine
