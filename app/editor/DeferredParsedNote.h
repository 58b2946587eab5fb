#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/sync/ParsedNoteSource.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/ProcessedItem.h"
#include "core/search/FootnotePairing.h"
#include "platform/base/Date.h"
#include "platform/base/SharedList.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
}  // namespace kestrow::document

namespace kestrow::editor {

// The parsed-note cache entry of one applied sync, kept as what it was made from until someone
// reads it: copying a long note's tree out of the engine on every keystroke would cost more than
// the keystroke itself, and the next keystroke usually replaces the entry unread.
//
// The engine goes on editing its live tree in place, so the tree can be copied out only while
// nothing has touched it since the sync: the view model says when something is about to
// (`liveTreeWillChange`), and the tree's own sequence and dirty flag are checked too. Past that
// point the entry's tree is rebuilt from its text by a fresh engine: the same tree as the one
// the sync had, but for its node identifiers and its note links, left unresolved (resolving
// them would record this older text's links with the vault's index). Main thread only.
class DeferredParsedNote {
 public:
  struct Source {
    kf::Text path;
    // The text the sync ran on, shared with the editor.
    kf::SharedText rawText;
    // The engine's live tree as the sync left it.
    std::shared_ptr<const document::DocumentNode> liveDocument;
    kf::SharedList<markup::ProcessedItem> processedItems;
    std::vector<search::FootnotePair> footnotePairs;
    kf::Date mtime;
    kf::Date parsedAt;
    // How the text was parsed, for a rebuild.
    markup::PrefixMapping prefixMapping;
    markup::ItemTypeSet disabledPrefixes;
    markup::ParseFlags flags;
  };

  explicit DeferredParsedNote(Source source);

  [[nodiscard]] const kf::Text& path() const { return source_.path; }
  // Something is about to edit or resync the live tree.
  void liveTreeWillChange() { liveTreeCurrent_ = false; }
  // Whether the live tree is still exactly the tree of `rawText`.
  [[nodiscard]] bool isLiveTreeCurrent() const;
  // The note as the cache keeps it, its tree independent of the live one.
  [[nodiscard]] std::shared_ptr<const sync::ParsedNote> build() const;

 private:
  Source source_;
  uint64_t appliedSequence_ = 0;
  bool liveTreeCurrent_ = true;
};

}  // namespace kestrow::editor
