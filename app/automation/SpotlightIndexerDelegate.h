#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/automation/SpotlightIndexing.h"
#include "platform/base/Log.h"

namespace kestrow::vault {
class ParsedNoteCache;
class VaultStore;
}  // namespace kestrow::vault

namespace kestrow::automation {

// Supplies the notes' desktop search items again when the index needs them (its database had
// to be made anew): every note of the vault, or those of given item identifiers, re-parsed
// through the parsed-note cache and handed to the index that asked. It never removes items.
// Each request finishes later, on the main thread, and calls its acknowledgement exactly once
// on every path. Main thread.
class SpotlightIndexerDelegate : public std::enable_shared_from_this<SpotlightIndexerDelegate> {
 public:
  // `vaultStore` must outlive the delegate; `parsedNoteCache` gives the current cache (it is
  // replaced with each vault binding).
  SpotlightIndexerDelegate(vault::VaultStore& vaultStore,
                           std::function<std::shared_ptr<vault::ParsedNoteCache>()> parsedNoteCache);

  void reindexAllSearchableItems(std::shared_ptr<SearchableIndex> index,
                                 std::function<void()> acknowledge);
  // The identifiers of other kinds than "note:" and of notes not in the store are passed over.
  void reindexSearchableItems(std::shared_ptr<SearchableIndex> index,
                              std::vector<std::string> identifiers,
                              std::function<void()> acknowledge);

 private:
  [[nodiscard]] kf::Task<void> reindexAll(std::shared_ptr<SearchableIndex> index,
                                          std::function<void()> acknowledge);
  [[nodiscard]] kf::Task<void> reindexByIdentifiers(std::shared_ptr<SearchableIndex> index,
                                                    std::vector<std::string> identifiers,
                                                    std::function<void()> acknowledge);

  vault::VaultStore& vaultStore_;
  std::function<std::shared_ptr<vault::ParsedNoteCache>()> parsedNoteCache_;
  kf::Logger logger_{"SpotlightDelegate"};
};

}  // namespace kestrow::automation
