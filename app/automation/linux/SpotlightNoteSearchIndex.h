#pragma once

#include <memory>

#include "app/automation/SpotlightIndexing.h"
#include "app/shell/VaultLifecycleServices.h"

namespace kestrow::automation {

// The vault binding's note index as desktop search items: a rebuild empties the notes domain
// and indexes every note, a removal or a single write goes to that note's item. Main thread.
class SpotlightNoteSearchIndex final : public shell::NoteSearchIndex {
 public:
  explicit SpotlightNoteSearchIndex(std::shared_ptr<SearchableIndex> index)
      : index_(std::move(index)) {}

  void removeNote(const kf::Text& vaultPath) override;
  void indexNote(Entry entry) override;
  [[nodiscard]] kf::Task<kf::Expected<void, std::string>> reindexAll(
      std::vector<Entry> entries) override;

  [[nodiscard]] const std::shared_ptr<SearchableIndex>& searchableIndex() const { return index_; }

 private:
  std::shared_ptr<SearchableIndex> index_;
};

}  // namespace kestrow::automation
