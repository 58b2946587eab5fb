/*
 * Answers the index's requests to supply note items again. The two public methods only queue a
 * main-thread task holding the index and the acknowledgement; the private coroutines then read
 * each note's items from the cache, build the search items and send them in a single call. Notes
 * that cannot be read are logged and left out, and the acknowledgement comes last, after success
 * or failure.
 */
#include "app/automation/SpotlightIndexerDelegate.h"

#include <utility>

#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultStore.h"
#include "platform/base/TextCompare.h"

namespace kestrow::automation {

SpotlightIndexerDelegate::SpotlightIndexerDelegate(
    vault::VaultStore& vaultStore,
    std::function<std::shared_ptr<vault::ParsedNoteCache>()> parsedNoteCache)
    : vaultStore_(vaultStore), parsedNoteCache_(std::move(parsedNoteCache)) {}

void SpotlightIndexerDelegate::reindexAllSearchableItems(std::shared_ptr<SearchableIndex> index,
                                                         std::function<void()> acknowledge) {
  // A queued request does not keep the delegate alive. Once started, the task holds it through
  // self until the coroutine has finished, since that coroutine uses the members across its
  // suspensions.
  const std::weak_ptr<SpotlightIndexerDelegate> weak = weak_from_this();
  kf::spawnMain([weak, index = std::move(index),
                 acknowledge = std::move(acknowledge)]() mutable -> kf::Task<void> {
    const auto self = weak.lock();
    if (!self) {
      // With the delegate gone nothing can be supplied, but the index still gets its answer.
      acknowledge();
      co_return;
    }
    auto running = self->reindexAll(std::move(index), std::move(acknowledge));
    co_await std::move(running);
  });
}

void SpotlightIndexerDelegate::reindexSearchableItems(std::shared_ptr<SearchableIndex> index,
                                                      std::vector<std::string> identifiers,
                                                      std::function<void()> acknowledge) {
  const std::weak_ptr<SpotlightIndexerDelegate> weak = weak_from_this();
  kf::spawnMain([weak, index = std::move(index), identifiers = std::move(identifiers),
                 acknowledge = std::move(acknowledge)]() mutable -> kf::Task<void> {
    const auto self = weak.lock();
    if (!self) {
      acknowledge();
      co_return;
    }
    auto running =
        self->reindexByIdentifiers(std::move(index), std::move(identifiers), std::move(acknowledge));
    co_await std::move(running);
  });
}

kf::Task<void> SpotlightIndexerDelegate::reindexAll(std::shared_ptr<SearchableIndex> index,
                                                    std::function<void()> acknowledge) {
  // Held for the whole run, so a vault binding that replaces the cache meanwhile cannot destroy it
  // under the loop.
  const std::shared_ptr<vault::ParsedNoteCache> cache = parsedNoteCache_();
  // A copy, because the note list may change while the loop is suspended on a read.
  const std::vector<vault::NoteRef> notes = vaultStore_.notes().get();
  std::vector<SpotlightItem> items;
  for (const vault::NoteRef& note : notes) {
    if (!cache) break;
    // The items only: the open note's entry then hands them on without building its tree.
    auto reading = cache->processedItems(note.vaultPath);
    const auto processed = co_await std::move(reading);
    if (!processed) {
      logger_.error("reindexAll skipped '{}': {}", kf::toUtf8(note.vaultPath),
                    processed.error().message);
      continue;
    }
    items.push_back(makeSpotlightItem(note.vaultPath, *processed));
  }
  // Counted now, as the items are moved away before the log line needs the number.
  const size_t count = items.size();
  // Reached for an empty vault, without a cache, or when no note could be read; the index is then
  // not called.
  if (count == 0) {
    logger_.info("reindexAll completed: {} item(s) re-emitted", count);
    acknowledge();
    co_return;
  }
  auto indexing = index->indexSearchableItems(std::move(items));
  const auto indexed = co_await std::move(indexing);
  if (indexed) {
    logger_.info("reindexAll completed: {} item(s) re-emitted", count);
  } else {
    logger_.error("reindexAll failed: {}", indexed.error());
  }
  acknowledge();
}

kf::Task<void> SpotlightIndexerDelegate::reindexByIdentifiers(
    std::shared_ptr<SearchableIndex> index, std::vector<std::string> identifiers,
    std::function<void()> acknowledge) {
  const std::shared_ptr<vault::ParsedNoteCache> cache = parsedNoteCache_();
  std::vector<SpotlightItem> items;
  for (const std::string& identifier : identifiers) {
    if (!cache) break;
    // The prefix must be checked before it is cut off: "note:Work/Plan.md" yields the path
    // "Work/Plan.md".
    if (!std::string_view(identifier).starts_with(spotlightNoteIdentifierPrefix)) continue;
    const kf::Text vaultPath = kf::toUtf16(identifier.substr(spotlightNoteIdentifierPrefix.size()));
    // The store is asked with the NFC form of the path, but the item is built from the path as
    // received, so that it carries the identifier the index asked for.
    if (!vaultStore_.byPath().contains(kf::nfc(vaultPath))) continue;
    auto reading = cache->processedItems(vaultPath);
    const auto processed = co_await std::move(reading);
    if (!processed) {
      logger_.error("reindexByIdentifiers skipped '{}': {}", kf::toUtf8(vaultPath),
                    processed.error().message);
      continue;
    }
    items.push_back(makeSpotlightItem(vaultPath, *processed));
  }
  if (items.empty()) {
    acknowledge();
    co_return;
  }
  auto indexing = index->indexSearchableItems(std::move(items));
  const auto indexed = co_await std::move(indexing);
  // A failure is logged and still acknowledged below.
  if (!indexed) logger_.error("reindexByIdentifiers failed: {}", indexed.error());
  acknowledge();
}

}  // namespace kestrow::automation
