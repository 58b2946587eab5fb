#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/editor/Note.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "core/markup/ItemType.h"
#include "core/markup/SearchQuery.h"
#include "platform/base/Clock.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::notelist {

class NoteListViewModel;

// The items of one type (tasks, highlights, ...) from every note of a window's list whose
// metadata satisfy a smart folder's query, grouped by note. It only reads: a note comes from
// the parsed-note cache when the cache holds it, else from its file, parsed here the way the
// user's settings parse it; nothing is written back. It recomputes only when its inputs are set
// or it is bound, not on later edits. Main thread only.
class AggregationViewModel final {
 public:
  struct Group {
    // The note as the list holds it; a group is identified by its vault path.
    editor::Note note;
    // The document the nodes belong to, kept alive with them.
    std::shared_ptr<const document::DocumentNode> document;
    // In document order, the inner items of blocks in place of their block; never changed here.
    std::vector<const document::ItemNode*> nodes;
  };

  explicit AggregationViewModel(const kf::Clock& clock = kf::systemClock());
  AggregationViewModel(const AggregationViewModel&) = delete;
  AggregationViewModel& operator=(const AggregationViewModel&) = delete;

  // Setting any of the three stores it and collects again, also when it is unchanged; its
  // observers hear only of a real change.
  void setQuery(markup::SearchQuery query);
  void setItemTypeFilter(markup::ItemType type);
  void setHideCompleted(bool hide);
  [[nodiscard]] const markup::SearchQuery& query() const { return query_.get(); }
  [[nodiscard]] markup::ItemType itemTypeFilter() const { return itemTypeFilter_.get(); }
  [[nodiscard]] bool hideCompleted() const { return hideCompleted_.get(); }
  [[nodiscard]] sigc::signal<void()>& queryChanged() { return query_.changed(); }
  [[nodiscard]] sigc::signal<void()>& itemTypeFilterChanged() { return itemTypeFilter_.changed(); }
  [[nodiscard]] sigc::signal<void()>& hideCompletedChanged() { return hideCompleted_.changed(); }

  // Follows `noteList` (held weakly) over the vault of `deps`, then collects.
  void bind(std::weak_ptr<NoteListViewModel> noteList, std::optional<shell::Dependencies> deps);

  // Recomputes `groups`: empty without a live list or a vault. Notes in list order, kept when
  // the query's metadata terms accept them (free text restricts nothing); items neither removed
  // nor ignored, of the filter's type, completed tasks left out while `hideCompleted`. A note
  // that cannot be read is passed over silently.
  void collectAggregation();

  [[nodiscard]] const std::vector<Group>& groups() const { return groups_.get(); }
  // Emitted after every collection.
  [[nodiscard]] sigc::signal<void()>& groupsChanged() { return groups_.changed(); }

  // "No tasks match", "1 task in 1 note", "3 tasks in 1 note", "7 highlights across 3 notes";
  // types without a word of their own count "items".
  [[nodiscard]] kf::Text summaryText() const;

 private:
  struct AlwaysDifferent {
    bool operator()(const auto&, const auto&) const { return false; }
  };

  const kf::Clock* clock_;
  kf::Property<markup::SearchQuery> query_{markup::SearchQuery::empty()};
  kf::Property<markup::ItemType> itemTypeFilter_{markup::ItemType::task};
  kf::Property<bool> hideCompleted_{false};
  kf::Property<std::vector<Group>, AlwaysDifferent> groups_;
  std::weak_ptr<NoteListViewModel> noteList_;
  std::optional<shell::Dependencies> deps_;
};

}  // namespace kestrow::notelist
