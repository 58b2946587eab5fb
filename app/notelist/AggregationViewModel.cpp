/*
 * Gathers the items of one type from the bound list's notes that match the query, grouped by note.
 * Binding the model and each change of query, type or completed setting run the whole collection
 * again on the main thread and replace the groups; the summary is computed from those groups when
 * asked for. A note's cached parse is used where there is one, and otherwise its file is read and
 * parsed.
 */
#include "app/notelist/AggregationViewModel.h"

#include <string>
#include <utility>

#include "app/notelist/NoteListViewModel.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NotePath.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/MainThread.h"

namespace kestrow::notelist {

namespace {

// The plural word the summary counts items of `type` with.
std::u16string_view summaryWord(markup::ItemType type) {
  // Each word ends in one "s", which `summaryText` cuts off for a count of one; a new word has to
  // keep to that.
  switch (type) {
    case markup::ItemType::heading:
      return u"headings";
    case markup::ItemType::task:
      return u"tasks";
    case markup::ItemType::completion:
      return u"completions";
    case markup::ItemType::highlight:
      return u"highlights";
    case markup::ItemType::quotation:
      return u"quotations";
    case markup::ItemType::bullet:
      return u"bullets";
    default:
      return u"items";
  }
}

kf::Text decimal(size_t number) { return kf::toUtf16(std::to_string(number)); }

}  // namespace

AggregationViewModel::AggregationViewModel(const kf::Clock& clock) : clock_(&clock) {}

void AggregationViewModel::setQuery(markup::SearchQuery query) {
  kf::assertMain();
  query_.set(std::move(query));
  collectAggregation();
}

void AggregationViewModel::setItemTypeFilter(markup::ItemType type) {
  kf::assertMain();
  itemTypeFilter_.set(type);
  collectAggregation();
}

void AggregationViewModel::setHideCompleted(bool hide) {
  kf::assertMain();
  hideCompleted_.set(hide);
  collectAggregation();
}

void AggregationViewModel::bind(std::weak_ptr<NoteListViewModel> noteList,
                                std::optional<shell::Dependencies> deps) {
  kf::assertMain();
  noteList_ = std::move(noteList);
  deps_ = std::move(deps);
  collectAggregation();
}

void AggregationViewModel::collectAggregation() {
  kf::assertMain();
  const auto list = noteList_.lock();
  if (!list || !deps_ || deps_->vaultManager == nullptr) {
    groups_.set({});
    return;
  }
  const markup::ItemType type = itemTypeFilter_.get();
  // The completed setting acts on tasks alone; under another type it stays stored without effect.
  const bool dropCompleted = type == markup::ItemType::task && hideCompleted_.get();
  // Read once, so a query relative to the present judges every note by the same moment.
  const kf::Date now = clock_->now();
  // Uncached notes are parsed as the user's settings parse them, by one engine for the whole
  // collection that neither adopts the cache's parses nor resolves links.
  std::optional<sync::SyncEngine> engine;
  const markup::ItemTypeSet disabled = list->disabledPrefixes();
  const markup::ParseFlags flags = list->parseFlags();
  std::vector<Group> groups;
  for (const editor::Note& note : list->notes()) {
    if (!query_.get().matches(list->metadataForNote(note), now)) continue;
    std::shared_ptr<const document::DocumentNode> document;
    if (deps_->parsedNoteCache) {
      if (const auto cached = deps_->parsedNoteCache->cachedNote(note.vaultPath)) {
        document = cached->document;
      }
    }
    if (!document) {
      const vault::SplitPath split = vault::splitRelativePath(note.vaultPath);
      auto text =
          kf::CoordinatedFileIO::readString(deps_->vaultManager->fileURL(split.name, split.folder));
      // A note whose file cannot be read is left out and the collection goes on.
      if (!text) continue;
      if (!engine) {
        engine.emplace(
            list->prefixMapping(), [] { return nullptr; }, [] { return nullptr; });
      }
      document =
          engine->syncSynchronous(note.vaultPath, *text, disabled, flags, std::nullopt).document;
    }
    if (!document) continue;
    // The nodes are bare pointers into the document's tree; the group shares ownership of it, so
    // they stay valid if the cache drops the note.
    Group group{.note = note, .document = document, .nodes = {}};
    for (const document::ItemNode* item : document->flattenedItems()) {
      if (item->isRemoved() || item->isIgnored() || item->type() != type) continue;
      if (dropCompleted && item->isCompleted()) continue;
      group.nodes.push_back(item);
    }
    // Notes without a hit give no group, so `summaryText` can take the number of groups as the
    // number of notes.
    if (!group.nodes.empty()) groups.push_back(std::move(group));
  }
  groups_.set(std::move(groups));
}

kf::Text AggregationViewModel::summaryText() const {
  size_t total = 0;
  for (const auto& group : groups_.get()) total += group.nodes.size();
  const std::u16string_view word = summaryWord(itemTypeFilter_.get());
  if (total == 0) return u"No " + kf::Text(word) + u" match";
  // A single item has to be caught before the one-group case, which would print "1 tasks". Two
  // tasks in one note and one in another pass both tests and read "3 tasks across 2 notes".
  if (total == 1) return u"1 " + kf::Text(word.substr(0, word.size() - 1)) + u" in 1 note";
  if (groups_.get().size() == 1) return decimal(total) + u" " + kf::Text(word) + u" in 1 note";
  return decimal(total) + u" " + kf::Text(word) + u" across " + decimal(groups_.get().size()) +
         u" notes";
}

}  // namespace kestrow::notelist
