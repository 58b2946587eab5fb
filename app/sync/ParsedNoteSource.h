#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/document/NodeID.h"
#include "core/markup/ProcessedItem.h"
#include "core/resolution/values/ResolverOutput.h"
#include "core/search/FootnotePairing.h"
#include "platform/base/Date.h"
#include "platform/base/Fs.h"
#include "platform/base/SharedList.h"
#include "platform/base/SharedText.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

namespace kestrow::resolution {
struct IncrementalResolveState;
}  // namespace kestrow::resolution

namespace kestrow::sync {

// One note as the parsed-note cache keeps it. The document is shared read-only: whoever wants
// to change it takes a deep copy. The processed items and the text are shared too, with the
// editor and the sync engine that made them, so that a long note's lines are not held twice.
struct ParsedNote {
  std::shared_ptr<const document::DocumentNode> document;
  kf::SharedList<markup::ProcessedItem> processedItems;
  std::vector<search::FootnotePair> footnotePairs;
  kf::SharedText rawText;
  kf::Date mtime;
  kf::Date parsedAt;
  std::optional<resolution::ResolverOutput<document::NodeID>> resolverOutput;
  // The state the resolve of `resolverOutput` left, for the editor's first sync that asked for
  // the load (`ParsedNoteSource::parsedNoteToAdopt`): that sync takes it over (the slot is left
  // empty), so that its note's first edit is resolved from it instead of afresh. The state is
  // as large as the note's tree, so a note loaded for any other reader keeps none, and whoever
  // got the note to adopt and does not adopt it empties the slot.
  struct ResolveStateSlot {
    std::shared_ptr<resolution::IncrementalResolveState> state;
  };
  std::shared_ptr<ResolveStateSlot> resolveState;

  // Empties `resolveState`'s slot, for every holder of the note: the state is not adopted.
  void dropResolveState() const {
    if (resolveState != nullptr) resolveState->state.reset();
  }
};

// What the sync engine needs of the vault's cache of parsed notes. The vault implements it; the
// engine reaches it through a provider, so this area does not depend on the vault's. Main
// thread.
class ParsedNoteSource {
 public:
  virtual ~ParsedNoteSource() = default;

  // The cached note of `path` or null, without loading; counts a hit or a miss.
  [[nodiscard]] virtual std::shared_ptr<const ParsedNote> cachedNote(kf::TextView path) = 0;
  // Counts a hit or a miss as `cachedNote` does, for a caller that wants no note: a source that
  // makes its notes on first read makes none here.
  virtual void countRead(kf::TextView path) { (void)cachedNote(path); }

  // The cached note, else the note loaded through the cache's loader (a load in flight for the
  // path is shared) and stored; the loader's read error otherwise.
  [[nodiscard]] virtual kf::Task<kf::Expected<std::shared_ptr<const ParsedNote>, kf::FileReadError>>
  parsedNote(kf::Text path) = 0;
  // As `parsedNote`, for the first sync of an editor that adopts the note's tree and resolution:
  // a note loaded for this call keeps the state its resolve left (`ParsedNote::resolveState`)
  // for the caller to take over or drop; a note already stored has none to give.
  [[nodiscard]] virtual kf::Task<kf::Expected<std::shared_ptr<const ParsedNote>, kf::FileReadError>>
  parsedNoteToAdopt(kf::Text path) {
    return parsedNote(std::move(path));
  }

 protected:
  ParsedNoteSource() = default;
  ParsedNoteSource(const ParsedNoteSource&) = default;
  ParsedNoteSource& operator=(const ParsedNoteSource&) = default;
};

}  // namespace kestrow::sync
