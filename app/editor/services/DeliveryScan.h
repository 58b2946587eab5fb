#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "app/sync/SyncResult.h"
#include "core/document/SharedItem.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::editor {

// What the services decorating the page need to know of a synced document's items, gathered in
// one pass: media items, whether there is a find item, the lines holding only the find prefix,
// the lines of items that directives removed, the media items whose reference the media
// references coordinator may rewrite, and the items holding a note link among their top-level
// segments (whatever the links resolve to). Lists keep the order of the visits; lines
// count from 0.
struct DeliveryScan {
  kf::Text findPrefix;
  bool containsFindItem = false;
  std::vector<int64_t> bareFindPrefixLines;
  std::vector<int64_t> removedLines;
  std::vector<document::ItemNode*> topLevelMediaItems;
  std::vector<document::ItemNode*> mediaItems;
  // Those of `mediaItems` for which mayRewriteReference holds: most notes have none.
  std::vector<document::ItemNode*> rewritableMediaItems;
  std::vector<document::ItemNode*> noteLinkItems;

  void visit(document::ItemNode& item);

  [[nodiscard]] static DeliveryScan scan(std::span<document::ItemNode* const> items,
                                         kf::TextView findPrefix);
};

// The scan of a live document kept from one delivery to the next. A keystroke in a long note
// changes the fields the scan reads on a few lines only: the kept scan is patched there instead
// of visiting every item of the note again.
class KeptDeliveryScan {
 public:
  // The scan of `document` as it stands. With `changedLines`, the caller vouches that since the
  // last call with the same document no line moved and no item off those lines changed its
  // type, content, block or removal; with `splice` as well, that the lines moved as it says
  // instead, and `changedLines` are lines after it. Without, or for another document or find
  // prefix, the document is scanned afresh.
  const DeliveryScan& update(const std::shared_ptr<document::DocumentNode>& document,
                             kf::TextView findPrefix, const std::set<int64_t>* changedLines,
                             const sync::SplicedLines* splice = nullptr);
  // The lines of the rows `splice` made afresh, in `document` after it (`rows` is the run's item
  // list). Of the lines a run that spliced reports resolved anew, only these and the splice's
  // own can read otherwise to a scan: the rest hold the items they held, whose status only moved
  // the directive lines it names with the edit (every removed or completed item below a Return).
  [[nodiscard]] static std::set<int64_t> remadeLines(const document::DocumentNode& document,
                                                     std::span<const document::ItemPtr> rows,
                                                     const sync::SplicedLines& splice);
  // How many items the document held at the last update.
  [[nodiscard]] std::size_t itemCount() const { return itemCount_; }
  // The next update scans afresh.
  void forget() { document_.reset(); }
  // Whether the last update patched the kept scan with the lines (and splice) it was given,
  // rather than scanning afresh: then they tell how the document moved since the update before.
  [[nodiscard]] bool followedLastEdit() const { return followedLastEdit_; }

 private:
  void scanAfresh(const document::DocumentNode& document, kf::TextView findPrefix);
  void patch(const document::DocumentNode& document, const std::set<int64_t>& changedLines,
             const sync::SplicedLines* splice);
  // Moves the kept lists from the lines before `splice` to those after it, less the entries of
  // the lines it replaced.
  void moveWith(const sync::SplicedLines& splice);

  std::weak_ptr<document::DocumentNode> document_;
  DeliveryScan scan_;
  std::size_t itemCount_ = 0;
  bool followedLastEdit_ = false;
  struct ItemEntry {
    int64_t line = 0;
    document::ItemNode* item = nullptr;
    bool topLevel = false;
    bool rewritable = false;  // a media item's, as mayRewriteReference tells
  };
  static std::vector<ItemEntry> entriesOf(const std::vector<document::ItemNode*>& items);

  // The media items, the note-link items and the lines of the find items, in the scan's order.
  std::vector<ItemEntry> media_;
  std::vector<ItemEntry> noteLinks_;
  std::vector<int64_t> findLines_;
};

}  // namespace kestrow::editor
