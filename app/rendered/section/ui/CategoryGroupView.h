#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include "app/rendered/RenderedSection.h"
#include "app/rendered/section/CategoryGroupModel.h"
#include "core/markup/CalloutStore.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered::ui {

struct SectionEnvironment;
struct ItemViewEnvironment;
class TaskItemView;
class PlainTextItemView;
class BulletItemView;
class NumberedItemView;
class CalloutCardView;
class CopyableItem;

// One category group of a section, or a run of its chunks, as a column of chunk views 6 points
// apart: item rows, named blocks, code, tables, math, callout and footnote cards, galleries and
// preview cards. It follows what it draws: the group's chunks, the items' fields, the settings
// it reads and the stored callout definitions. A change is applied on the next main-loop turn:
// a chunk whose key, identity, value and items are unchanged keeps its view (and so a running
// copy flash), a loose task, plain line, bullet or numbered line whose words changed, or whose node
// the sync made afresh under the same id, keeps its row and shows them in it, and a callout block
// whose lines alone changed keeps its card and shows them in it; a setting or the callout
// definitions changing rebuilds every chunk. Chunks are matched by their first item's node, so the
// views of chunks an edit above only moved are kept; a run of chunks follows its first chunk when
// chunks before it come or go. Main thread.
class CategoryGroupView : public Gtk::Box {
 public:
  // A chunk drawn by the view: its identity, the line whose top it publishes, its widget, and
  // the number of that widget among those the view built (a widget built again gets a new
  // number, even where the toolkit hands the freed one's address back).
  struct Entry {
    kf::Text identity;
    int64_t anchorLine = 0;  // as of the last build; `line()` follows moves since
    ChunkViewKind kind = ChunkViewKind::empty;
    Gtk::Widget* widget = nullptr;
    uint64_t viewNumber = 0;
    // The item whose line the chunk publishes; none for previews (which are rebuilt when
    // their line changes).
    ItemNodePtr anchorItem;

    [[nodiscard]] int64_t line() const;
  };

  CategoryGroupView(CategoryGroupPtr group, std::shared_ptr<const SectionEnvironment> environment,
                    std::optional<ChunkRange> chunkRange = std::nullopt);
  ~CategoryGroupView() override;
  CategoryGroupView(const CategoryGroupView&) = delete;
  CategoryGroupView& operator=(const CategoryGroupView&) = delete;

  // Shows another run of the same group (a slice's range); rebuilds at once.
  void setChunkRange(std::optional<ChunkRange> chunkRange);
  [[nodiscard]] const std::optional<ChunkRange>& chunkRange() const { return chunkRange_; }
  // Applies pending changes now (what a scheduled change does on the next turn).
  void rebuild();
  // Applies pending changes now, if any.
  void applyPendingChanges() {
    if (pendingRebuild_.isPending()) rebuild();
  }

  [[nodiscard]] const CategoryGroupPtr& group() const { return group_; }
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  // Moves on whenever a build changed the chunk views drawn, their order or the words a view
  // shows; builds that kept every view where it was, as it was, leave it, so equal values mean
  // the view draws what it drew.
  [[nodiscard]] uint64_t drawnRevision() const { return drawnRevision_; }
  // The top of every drawn chunk's line in `root`'s coordinates; the smallest y when a line
  // has several chunks.
  [[nodiscard]] std::map<int64_t, double> anchorFrames(Gtk::Widget& root) const;

 private:
  // A chunk as last built: reused while the chunk is equal and nothing it reads has changed.
  struct BuiltChunk {
    IndexedChunk indexed;
    ChunkPresentation presentation;
    Gtk::Widget* widget = nullptr;  // none for a chunk that draws nothing
    uint64_t viewNumber = 0;
    bool isDirty = false;
    // Only the words of its items changed since it was drawn.
    bool wordsChanged = false;
    // The row of a loose task, plain line, bullet or numbered line, which shows new words or a
    // node made afresh in place, and the wrapper that copies it; none for other chunks.
    TaskItemView* task = nullptr;
    PlainTextItemView* plainText = nullptr;
    BulletItemView* bullet = nullptr;
    NumberedItemView* numbered = nullptr;
    CopyableItem* rowCopy = nullptr;
    // A callout block's card, which shows new rows in place, and the wrapper that copies it;
    // none for other chunks.
    CalloutCardView* calloutCard = nullptr;
    CopyableItem* calloutCopy = nullptr;
    std::vector<sigc::connection> connections;

    // The environment the loose row was built with; none for other chunks.
    [[nodiscard]] const ItemViewEnvironment* rowEnvironment() const;
    // Shows `node`'s words in the loose row other than a task's, which reads them from the node
    // it holds.
    void showWordsOf(const document::ItemNode& node) const;
  };

  void scheduleRebuild();
  // Remembers the node of the range's first chunk, which later builds follow.
  void anchorChunkRange();
  // Moves the range to where its first chunk is now, keeping its length.
  void followChunkRange(const GroupNumbering& numbering);
  void invalidateAll();
  void observeSources();
  void observeItems(BuiltChunk& built, const kf::Text& key);
  void discard(BuiltChunk& built);
  // Shows a callout block's new rows in the card built for it, with copies made of the chunk
  // as it is now; false when the card must be built again (its header, style or kind of lines
  // changed, or it was built for another kind of chunk).
  [[nodiscard]] bool showCalloutInPlace(BuiltChunk& built, const IndexedChunk& indexed,
                                        ChunkViewKind kind);
  // How a chunk's view took the chunk as it is now in place.
  enum class ShownInPlace : uint8_t {
    no,       // it must be built again
    asDrawn,  // it draws what it drew
    redrawn,
  };
  // Shows a loose row's node, made afresh under the same id with the same type, completion and
  // indent and the rest of the chunk equal, in the row built for the old one, with copies made
  // of the new node.
  [[nodiscard]] ShownInPlace showRowInPlace(BuiltChunk& built, const IndexedChunk& indexed,
                                            ChunkViewKind kind);
  [[nodiscard]] Gtk::Widget* calloutBlock(const ChunkValue& chunk);
  // Makes `copy` copy `chunk`'s text, from its own copy of `chunk`.
  void copyCallout(CopyableItem& copy, const ChunkValue& chunk);
  [[nodiscard]] Gtk::Widget* chunkView(const IndexedChunk& indexed, ChunkViewKind kind);
  // Clears what the last `itemRow` and `calloutBlock` made.
  void forgetMadeViews();
  [[nodiscard]] Gtk::Widget* itemRow(const ItemNodePtr& node, int64_t displayNumber,
                                     RowPlace place);
  [[nodiscard]] Gtk::Widget* namedBlock(const ChunkValue& chunk);
  [[nodiscard]] Gtk::Widget* copyable(std::function<kf::Text()> copyText,
                                      std::optional<CopyFormat> format, Gtk::Widget& content);
  // The item views' environment of the build under way, made on first use: every view built
  // in one pass would make an equal one, and each holds what it is given for its life. Outside
  // a pass (a named block building a row of its own), a new one.
  [[nodiscard]] std::shared_ptr<const ItemViewEnvironment> passItemEnvironment();

  CategoryGroupPtr group_;
  std::shared_ptr<const SectionEnvironment> environment_;
  std::optional<ChunkRange> chunkRange_;
  std::optional<document::NodeID> rangeFirstNode_;
  std::vector<Entry> entries_;
  // Keyed by chunk key and identity.
  std::map<kf::Text, BuiltChunk> built_;
  bool allDirty_ = true;
  std::vector<sigc::connection> sourceConnections_;
  kf::MainTimer pendingRebuild_;
  // Read once per build.
  markup::CalloutStore calloutStore_;
  CopyFormat copyFormat_ = CopyFormat::markdown;
  uint64_t viewsBuilt_ = 0;
  uint64_t drawnRevision_ = 0;
  bool inPass_ = false;
  std::shared_ptr<const ItemViewEnvironment> passItemEnvironment_;
  // The task, plain, bullet or numbered row and its wrapper the last `itemRow` made, for the
  // chunk they were made for.
  TaskItemView* madeTask_ = nullptr;
  PlainTextItemView* madePlainText_ = nullptr;
  BulletItemView* madeBullet_ = nullptr;
  NumberedItemView* madeNumbered_ = nullptr;
  CopyableItem* madeRowCopy_ = nullptr;
  // The card and wrapper the last `calloutBlock` made, for the chunk they were made for.
  CalloutCardView* madeCalloutCard_ = nullptr;
  CopyableItem* madeCalloutCopy_ = nullptr;
};

}  // namespace kestrow::rendered::ui
