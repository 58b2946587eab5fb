/*
 * Passes note changes to the Spotlight indexing functions together with the index it holds,
 * converting a full rebuild's entries to their type.
 */
#include "app/automation/linux/SpotlightNoteSearchIndex.h"

#include <utility>

namespace kestrow::automation {

void SpotlightNoteSearchIndex::removeNote(const kf::Text& vaultPath) {
  deindexNoteFromSpotlight(index_, vaultPath);
}

void SpotlightNoteSearchIndex::indexNote(Entry entry) {
  indexNoteInSpotlight(index_, entry.vaultPath, entry.processedItems);
}

// Takes the entries by value and moves each path and item list across, so a large vault's content
// is not copied. A failed rebuild's error reaches the caller unchanged.
kf::Task<kf::Expected<void, std::string>> SpotlightNoteSearchIndex::reindexAll(
    std::vector<Entry> entries) {
  std::vector<SpotlightEntry> items;
  items.reserve(entries.size());
  for (Entry& entry : entries) {
    items.push_back(SpotlightEntry{.vaultPath = std::move(entry.vaultPath),
                                   .processedItems = std::move(entry.processedItems)});
  }
  kf::Expected<void, std::string> rebuilt =
      co_await reindexAllNotesInSpotlight(index_, std::move(items));
  co_return rebuilt;
}

}  // namespace kestrow::automation
