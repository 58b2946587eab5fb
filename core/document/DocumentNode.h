#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/document/ItemIndex.h"
#include "core/document/LineChunks.h"
#include "core/document/Node.h"
#include "core/document/NodeID.h"
#include "core/document/ParseOptions.h"
#include "core/document/SectionIndex.h"
#include "core/document/WindowedEditRecord.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/MainThread.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::document {

// The identifier of a document tree; the caller chooses the text ("capture-bar", a path…).
struct DocumentID {
  kf::Text raw;
  bool operator==(const DocumentID&) const = default;
};

// {"raw": "capture-bar"}
kf::Json toJson(const DocumentID& id);

// The root of a parsed note: its top-level nodes in line order and the document-wide facts
// read beside them. An observable model confined to the main thread: `children` and
// `sectionIndex` notify their changes. Whoever changes `children` keeps `sectionIndex`,
// `sectionMetadata` and `trailingBlankLines` consistent with them.
//
// Every change made through this class moves the tree's `revision` on; whoever changes a node
// in place (its lines, identity, a block's inner items) without going through it calls
// `noteChange`. Revisions are unique across every tree of the process, so a revision read from
// one tree never names a state of another.
class DocumentNode {
 public:
  // An empty document with an allocator whose first identifier is 1.
  explicit DocumentNode(DocumentID id);
  DocumentNode(DocumentID id, std::vector<Node> children, SectionIndex sectionIndex,
               NodeIDAllocator allocator);
  DocumentNode(const DocumentNode&) = delete;
  DocumentNode& operator=(const DocumentNode&) = delete;

  [[nodiscard]] const DocumentID& id() const { return id_; }

  [[nodiscard]] const std::vector<Node>& children() const { return children_.get(); }
  // Notifies unless the new list holds the same objects in the same order; discards the node
  // index in every case.
  void setChildren(std::vector<Node> children);
  // An in-place change of the list (insert, remove, replace); always notifies.
  template <class Edit>
  void modifyChildren(Edit&& edit) {
    kf::assertMain();
    noteChange();
    nodeIndex_.reset();
    lineChunks_.clear();
    children_.modify(std::forward<Edit>(edit));
  }
  // `modifyChildren` for an edit that replaces the nodes [start, end) by `count` others and
  // keeps the line runs (`lineChunks`) in step; the caller anchors the new nodes' items to their
  // run and has unanchored the items it removed.
  template <class Edit>
  void spliceChildren(std::size_t start, std::size_t end, std::size_t count, Edit&& edit) {
    kf::assertMain();
    noteChange();
    nodeIndex_.reset();
    children_.modify(std::forward<Edit>(edit));
    lineChunks_.splice(start, end, count, children().size());
  }
  // The runs through which the items read their lines; empty until an edit in place first
  // moves nodes, and again after any other change of `children`.
  [[nodiscard]] LineChunks& lineChunks() { return lineChunks_; }
  [[nodiscard]] sigc::signal<void()>& childrenChanged() { return children_.changed(); }

  [[nodiscard]] const SectionIndex& sectionIndex() const { return sectionIndex_; }
  // Every assignment notifies.
  void setSectionIndex(SectionIndex index);
  // An in-place change of the index (entries moved, replaced); always notifies.
  template <class Edit>
  void modifySectionIndex(Edit&& edit) {
    kf::assertMain();
    noteChange();
    std::forward<Edit>(edit)(sectionIndex_);
    sectionIndexChanged_.emit();
  }
  [[nodiscard]] sigc::signal<void()>& sectionIndexChanged() { return sectionIndexChanged_; }

  [[nodiscard]] uint64_t lastAppliedSequence() const { return lastAppliedSequence_; }
  void setLastAppliedSequence(uint64_t sequence) {
    kf::assertMain();
    lastAppliedSequence_ = sequence;
  }
  // An edit could not be applied in place: the tree no longer matches the text and waits to be
  // replaced by a rebuild.
  [[nodiscard]] bool isDirty() const { return isDirty_; }
  void setIsDirty(bool dirty) {
    kf::assertMain();
    noteChange();
    isDirty_ = dirty;
  }
  // The disabled types and the blocks switch the tree was read under; edits in place parse
  // their lines under the same, so that an edited tree equals a build of its text.
  [[nodiscard]] const ParseOptions& parseOptions() const { return parseOptions_; }
  void setParseOptions(ParseOptions options) {
    kf::assertMain();
    parseOptions_ = options;
  }
  // Empty lines after the last node's last line.
  [[nodiscard]] int64_t trailingBlankLines() const { return trailingBlankLines_; }
  void setTrailingBlankLines(int64_t count) {
    kf::assertMain();
    noteChange();
    trailingBlankLines_ = count;
  }
  // Their text as read (blanks, a lone CR), written back while their count is unchanged.
  [[nodiscard]] const std::vector<kf::Text>& sourceTrailingBlankLines() const {
    return sourceTrailingBlankLines_;
  }
  void setSourceTrailingBlankLines(std::vector<kf::Text> lines) {
    kf::assertMain();
    noteChange();
    sourceTrailingBlankLines_ = std::move(lines);
  }
  // The inline metadata of each top-level heading that has any, by the heading's line.
  [[nodiscard]] const std::map<int64_t, markup::MetadataValues>& sectionMetadata() const {
    return sectionMetadata_;
  }
  void setSectionMetadata(std::map<int64_t, markup::MetadataValues> metadata) {
    kf::assertMain();
    noteChange();
    sectionMetadata_ = std::move(metadata);
  }
  template <class Edit>
  void modifySectionMetadata(Edit&& edit) {
    kf::assertMain();
    noteChange();
    std::forward<Edit>(edit)(sectionMetadata_);
  }
  // The source of fresh identifiers for this tree's later edits.
  [[nodiscard]] NodeIDAllocator& allocator() { return allocator_; }
  [[nodiscard]] const NodeIDAllocator& allocator() const { return allocator_; }

  // The item (top-level or inside a block; never a block) with this identifier; with
  // duplicates, the last in document order. The index behind it lives until `children` changes.
  [[nodiscard]] ItemNode* item(NodeID id) const {
    return nodeIndex_ ? nodeIndex_->find(id) : itemIndexingTree(id);
  }
  // For whoever replaces a block's inner items: the index is rebuilt on the next lookup.
  void discardNodeIndex() {
    kf::assertMain();
    noteChange();
    nodeIndex_.reset();
  }

  // Runs `change`, which replaces the items `removed` (still alive when called) by `added`, in
  // `children` or inside a block. The identifier index, when built, follows the change instead of
  // being discarded: a long note's next lookup would otherwise index every item again.
  template <class Change>
  void replaceItems(std::span<ItemNode* const> removed, std::span<ItemNode* const> added,
                    Change&& change) {
    kf::assertMain();
    noteChange();
    auto index = std::move(nodeIndex_);
    nodeIndex_.reset();
    const bool kept = index && !nodeIndexHasDuplicates_ && unindex(*index, removed);
    std::forward<Change>(change)();
    if (kept && reindex(*index, added)) nodeIndex_ = std::move(index);
  }

  // The tree's state as a number: moved on by every change, never repeated by any tree.
  [[nodiscard]] uint64_t revision() const { return revision_; }
  // Moves the revision on, dropping the record of the last windowed edit.
  void noteChange();
  // Marks the end of a windowed in-place edit that started at revision `revisionBefore`: the
  // revision moves on and the record names it (see `WindowedEditRecord`). The caller vouches
  // for what the record says.
  void recordWindowedEdit(uint64_t revisionBefore, int64_t lineShift, std::size_t firstChildBelow,
                          std::size_t firstChildReplaced);
  // The record of the last windowed edit, while nothing changed since; null otherwise.
  [[nodiscard]] const WindowedEditRecord* lastWindowedEdit() const {
    return windowedEdit_ && windowedEdit_->revisionAfter == revision_ ? &*windowedEdit_ : nullptr;
  }

  // Every top-level node, each block followed by its inner items (as item nodes).
  void forEachNode(const std::function<void(const Node&)>& visit) const;
  // Every item in document order; blocks themselves are not visited.
  void forEachItem(const std::function<void(ItemNode&)>& visit) const;
  [[nodiscard]] std::vector<ItemNode*> flattenedItems() const;

  // An independent tree of new node objects with the same identifiers and values; caches start
  // empty and the allocator is a copy, so allocating in either never changes the other.
  [[nodiscard]] std::unique_ptr<DocumentNode> deepCopy() const;

  // The note text as the serializer writes it under `mapping`.
  [[nodiscard]] kf::Text noteText(const markup::PrefixMapping& mapping) const;

 private:
  // `item` for a tree whose index is not built: builds it first.
  [[nodiscard]] ItemNode* itemIndexingTree(NodeID id) const;
  // False where an identifier would be held twice: the caller then drops the index, to be
  // rebuilt in full (keeping the last holder) on the next lookup.
  static bool unindex(ItemIndex& index, std::span<ItemNode* const> items);
  static bool reindex(ItemIndex& index, std::span<ItemNode* const> items);

  DocumentID id_;
  kf::Property<std::vector<Node>> children_;
  LineChunks lineChunks_;
  SectionIndex sectionIndex_;
  sigc::signal<void()> sectionIndexChanged_;
  mutable std::optional<ItemIndex> nodeIndex_;
  // The tree held an identifier twice when the index was built: it is never patched then.
  mutable bool nodeIndexHasDuplicates_ = false;
  uint64_t lastAppliedSequence_ = 0;
  bool isDirty_ = false;
  ParseOptions parseOptions_;
  int64_t trailingBlankLines_ = 0;
  std::vector<kf::Text> sourceTrailingBlankLines_;
  std::map<int64_t, markup::MetadataValues> sectionMetadata_;
  NodeIDAllocator allocator_;
  uint64_t revision_;
  std::optional<WindowedEditRecord> windowedEdit_;
};

}  // namespace kestrow::document

template <>
struct std::hash<kestrow::document::DocumentID> {
  std::size_t operator()(const kestrow::document::DocumentID& id) const noexcept {
    return std::hash<kf::Text>{}(id.raw);
  }
};

template <>
struct kf::JsonDecode<kestrow::document::DocumentID> {
  // An object with the text "raw".
  static JsonResult<kestrow::document::DocumentID> decode(const Json& value,
                                                          const std::string& path);
};
