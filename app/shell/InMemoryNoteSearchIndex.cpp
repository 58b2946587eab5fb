/*
 * Keeps processed note items in a map keyed by the NFC form of the vault path, so composed and
 * decomposed spellings of one path reach the same entry when it is indexed, replaced or removed.
 */
#include "app/shell/InMemoryNoteSearchIndex.h"

#include <utility>

#include "platform/base/TextCompare.h"

namespace kestrow::shell {

void InMemoryNoteSearchIndex::removeNote(const kf::Text& vaultPath) {
  items_.erase(kf::nfc(vaultPath));
}

void InMemoryNoteSearchIndex::indexNote(Entry entry) {
  items_.insert_or_assign(kf::nfc(entry.vaultPath), std::move(entry.processedItems));
}

kf::Task<kf::Expected<void, std::string>> InMemoryNoteSearchIndex::reindexAll(
    std::vector<Entry> entries) {
  // Notes absent from `entries` drop out; of two entries with one normalized path, the later wins.
  items_.clear();
  for (auto& entry : entries) {
    items_.insert_or_assign(kf::nfc(entry.vaultPath), std::move(entry.processedItems));
  }
  co_return kf::Expected<void, std::string>{};
}

}  // namespace kestrow::shell
