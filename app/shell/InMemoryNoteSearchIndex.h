#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/shell/VaultLifecycleServices.h"

namespace kestrow::shell {

// The note search index kept in memory until a search provider stores one: it holds the
// processed items of each indexed note by vault path, so the binding's rebuild and the
// removals of deleted notes have somewhere to go and can be inspected. Main thread.
class InMemoryNoteSearchIndex final : public NoteSearchIndex {
 public:
  void removeNote(const kf::Text& vaultPath) override;
  void indexNote(Entry entry) override;
  [[nodiscard]] kf::Task<kf::Expected<void, std::string>> reindexAll(
      std::vector<Entry> entries) override;

  [[nodiscard]] const std::map<kf::Text, std::vector<markup::ProcessedItem>>& items() const {
    return items_;
  }

 private:
  std::map<kf::Text, std::vector<markup::ProcessedItem>> items_;
};

}  // namespace kestrow::shell
