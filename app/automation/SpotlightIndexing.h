#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/interchange/SpotlightAttributes.h"
#include "core/markup/ProcessedItem.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::automation {

// The desktop search item of one note.
struct SpotlightItem {
  // "note:" + the note's vault path, unchanged.
  std::string uniqueIdentifier;
  std::string domainIdentifier;
  interchange::SpotlightAttributes attributes;
  bool operator==(const SpotlightItem&) const = default;
};

inline constexpr std::string_view spotlightNoteDomain = "com.norv.Kestrow.notes";
inline constexpr std::string_view spotlightNoteIdentifierPrefix = "note:";
// The version of the item format; a stored version below it rebuilds the notes domain.
inline constexpr int64_t spotlightIndexSchemaVersion = 1;

// The store the desktop search reads. Each call completes later (its work may run on another
// thread); the task resumes on the main thread with the store's error message on failure. An
// item whose identifier is already stored replaces it.
class SearchableIndex {
 public:
  using Result = kf::Expected<void, std::string>;
  virtual ~SearchableIndex() = default;
  [[nodiscard]] virtual kf::Task<Result> indexSearchableItems(std::vector<SpotlightItem> items) = 0;
  [[nodiscard]] virtual kf::Task<Result> deleteSearchableItems(
      std::vector<std::string> identifiers) = 0;
  [[nodiscard]] virtual kf::Task<Result> deleteSearchableItemsInDomains(
      std::vector<std::string> domains) = 0;
  // Empties `domains` and stores `items` in one step: a search answered meanwhile finds the
  // items before or after it, never the domains empty.
  [[nodiscard]] virtual kf::Task<Result> replaceSearchableItemsInDomains(
      std::vector<std::string> domains, std::vector<SpotlightItem> items) = 0;

 protected:
  SearchableIndex() = default;
};

// The item of the note at `vaultPath` (also its title when no heading has text).
[[nodiscard]] SpotlightItem makeSpotlightItem(const kf::Text& vaultPath,
                                              std::span<const markup::ProcessedItem> items);

// Adds or replaces the note's item; returns at once, a failure is only logged. The index is
// held until the store has answered.
void indexNoteInSpotlight(std::shared_ptr<SearchableIndex> index, const kf::Text& vaultPath,
                          std::span<const markup::ProcessedItem> items);
// Removes the note's item (asked whether or not one is stored); a failure is only logged.
void deindexNoteFromSpotlight(std::shared_ptr<SearchableIndex> index, const kf::Text& vaultPath);

struct SpotlightEntry {
  kf::Text vaultPath;
  std::vector<markup::ProcessedItem> processedItems;
};
// Replaces the notes domain's items with one item per entry (none for none) in one call, so a
// search during the rebuild still finds the notes.
[[nodiscard]] kf::Task<SearchableIndex::Result> reindexAllNotesInSpotlight(
    std::shared_ptr<SearchableIndex> index, std::vector<SpotlightEntry> entries);

}  // namespace kestrow::automation
