/*
 * Produces a full parsed note on demand from what one sync left behind. It copies the live tree
 * while the recorded sequence, the dirty flag and the liveTreeWillChange mark all show it
 * untouched, and otherwise parses the kept text again.
 */
#include "app/editor/DeferredParsedNote.h"

#include <optional>
#include <utility>

#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

// The sequence is read from source_, which is initialised first, because the parameter has been
// moved from by then.
DeferredParsedNote::DeferredParsedNote(Source source)
    : source_(std::move(source)),
      appliedSequence_(source_.liveDocument ? source_.liveDocument->lastAppliedSequence() : 0) {}

// One failed check is enough: with sequence 7 recorded, a live tree at 8 is rejected even when it
// is not dirty.
bool DeferredParsedNote::isLiveTreeCurrent() const {
  const auto& live = source_.liveDocument;
  return liveTreeCurrent_ && live && !live->isDirty() &&
         live->lastAppliedSequence() == appliedSequence_;
}

// Nothing is kept between calls, so each one pays for a copy or a parse.
std::shared_ptr<const sync::ParsedNote> DeferredParsedNote::build() const {
  kf::assertMain();
  std::shared_ptr<const document::DocumentNode> tree;
  if (isLiveTreeCurrent()) {
    tree = source_.liveDocument->deepCopy();
  } else {
    // No cache (it may hold this very entry) and no note-link resolver (it records links).
    sync::SyncEngine fresh(
        source_.prefixMapping, [] { return nullptr; }, [] { return nullptr; });
    tree = fresh
               .syncSynchronous(source_.path, source_.rawText.text(), source_.disabledPrefixes,
                                source_.flags, std::nullopt)
               .document;
  }
  return std::make_shared<const sync::ParsedNote>(
      sync::ParsedNote{.document = std::move(tree),
                       .processedItems = source_.processedItems,
                       .footnotePairs = source_.footnotePairs,
                       .rawText = source_.rawText,
                       .mtime = source_.mtime,
                       .parsedAt = source_.parsedAt,
                       .resolverOutput = std::nullopt});
}

}  // namespace kestrow::editor
