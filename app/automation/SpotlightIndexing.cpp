/*
 * Builds search items from parsed notes and passes them to the index. Adding or removing one note
 * starts a main-thread task and returns without a result, while the rebuild of the whole domain is
 * a task whose result the caller awaits. Without an index these calls do nothing.
 */
#include "app/automation/SpotlightIndexing.h"

#include <utility>

#include "platform/base/Log.h"

namespace kestrow::automation {

namespace {

const kf::Logger& spotlightLog() {
  static const kf::Logger logger("Spotlight");
  return logger;
}

// The path "Work/Plan.md" becomes "note:Work/Plan.md". Removal builds the same string itself, and
// the indexer delegate strips the same prefix, so the three must change together.
std::string itemIdentifier(const kf::Text& vaultPath) {
  return std::string(spotlightNoteIdentifierPrefix) + kf::toUtf8(vaultPath);
}

}  // namespace

SpotlightItem makeSpotlightItem(const kf::Text& vaultPath,
                                std::span<const markup::ProcessedItem> items) {
  return SpotlightItem{.uniqueIdentifier = itemIdentifier(vaultPath),
                       .domainIdentifier = std::string(spotlightNoteDomain),
                       .attributes = interchange::SpotlightAttributes::build(items, vaultPath)};
}

void indexNoteInSpotlight(std::shared_ptr<SearchableIndex> index, const kf::Text& vaultPath,
                          std::span<const markup::ProcessedItem> items) {
  if (!index) return;
  // Built before the task starts, because the items are only a view of the caller's data, which
  // may be gone when the task runs.
  std::vector<SpotlightItem> one{makeSpotlightItem(vaultPath, items)};
  kf::spawnMain([index = std::move(index), one = std::move(one),
                 path = kf::toUtf8(vaultPath)]() mutable -> kf::Task<void> {
    const SearchableIndex::Result result = co_await index->indexSearchableItems(std::move(one));
    if (!result) spotlightLog().error("index failed for '{}': {}", path, result.error());
  });
}

void deindexNoteFromSpotlight(std::shared_ptr<SearchableIndex> index, const kf::Text& vaultPath) {
  if (!index) return;
  kf::spawnMain([index = std::move(index), path = kf::toUtf8(vaultPath)]() -> kf::Task<void> {
    std::vector<std::string> identifiers{std::string(spotlightNoteIdentifierPrefix) + path};
    const SearchableIndex::Result result =
        co_await index->deleteSearchableItems(std::move(identifiers));
    if (!result) spotlightLog().error("deindex failed for '{}': {}", path, result.error());
  });
}

kf::Task<SearchableIndex::Result> reindexAllNotesInSpotlight(std::shared_ptr<SearchableIndex> index,
                                                             std::vector<SpotlightEntry> entries) {
  // Having no index counts as success, not as an error.
  if (!index) co_return SearchableIndex::Result();
  std::vector<std::string> domains{std::string(spotlightNoteDomain)};
  std::vector<SpotlightItem> items;
  items.reserve(entries.size());
  for (const SpotlightEntry& entry : entries) {
    items.push_back(makeSpotlightItem(entry.vaultPath, entry.processedItems));
  }
  // Called for an empty list too, which clears the items of deleted notes from the domain.
  SearchableIndex::Result replaced =
      co_await index->replaceSearchableItemsInDomains(std::move(domains), std::move(items));
  co_return replaced;
}

}  // namespace kestrow::automation
