#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/editor/TextEquivalence.h"
#include "app/sync/SyncResult.h"
#include "core/markup/ProcessedItem.h"
#include "core/resolution/values/LineChunkedMap.h"
#include "core/search/FootnotePairing.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

namespace kestrow::editor {

// The window's mirror of the open note's last applied sync: which note, its text, items,
// resolution results and parsed document. One per window, created empty; the window's editor
// view model is its only writer and holds it weakly, the rendered pane reads it.
//
// Every observed member stores each assigned value and notifies only when it differs from the
// stored one (texts and paths under canonical equivalence, collections element by element), so
// rewriting the whole model after a sync wakes only the observers of what changed. Main thread
// only.
class NoteModel {
 public:
  NoteModel() = default;
  NoteModel(const NoteModel&) = delete;
  NoteModel& operator=(const NoteModel&) = delete;

  kf::Property<std::optional<kf::Text>, CanonicallyEqual> vaultPath;
  // The note text the mirrored sync started from.
  TextProperty rawText;
  // Shared, by runs of lines, with the sync result.
  kf::Property<resolution::LineChunkedMap<bool>> completionResults;
  kf::Property<std::map<int64_t, sync::MoveMatch>> moveMatches;
  // The sync's shared list: an unchanged list is the same object, found equal at once.
  kf::Property<kf::SharedList<markup::ProcessedItem>> processedItems;
  kf::Property<std::vector<sync::NoteRenderEditEvent>> editEvents;
  kf::Property<std::vector<search::FootnotePair>> footnotePairs;

  // Plain fields: written and read without notification.
  std::shared_ptr<document::DocumentNode> document;
  // The sync result's hash over its nodes.
  int64_t lastSyncHash = 0;
};

}  // namespace kestrow::editor
