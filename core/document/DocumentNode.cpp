/*
 * Keeps a note's tree and the facts beside it in step: each mutator here asserts the main thread,
 * takes a new revision and drops what the change makes stale before storing the new value.
 * Identifier lookups go through an index built on first use by walking the items, and patched or
 * dropped when nodes change. Revisions come from one process-wide counter, which is how a windowed
 * edit's record is recognised as current. Copying makes new nodes under a new revision, and
 * writing the text is left to the serializer.
 */
#include "core/document/DocumentNode.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "core/document/DocumentSerializer.h"
#include "platform/base/MainThread.h"

namespace kestrow::document {

kf::Json toJson(const DocumentID& id) { return kf::JsonObject{{"raw", kf::TextView(id.raw)}}; }

namespace {

// Trees may be made on any thread (a copy for a worker): the count is shared by all of them.
uint64_t nextRevision() {
  static std::atomic<uint64_t> last{0};
  // The old value is returned, so the first revision is 1 and 0 is never given out. Relaxed order
  // is enough because only uniqueness matters: no other data is published through the counter.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

DocumentNode::DocumentNode(DocumentID id) : id_(std::move(id)), revision_(nextRevision()) {}

DocumentNode::DocumentNode(DocumentID id, std::vector<Node> children, SectionIndex sectionIndex,
                           NodeIDAllocator allocator)
    : id_(std::move(id)),
      children_(std::move(children)),
      sectionIndex_(std::move(sectionIndex)),
      allocator_(std::move(allocator)),
      revision_(nextRevision()) {}

void DocumentNode::noteChange() {
  revision_ = nextRevision();
  windowedEdit_.reset();
}

void DocumentNode::recordWindowedEdit(uint64_t revisionBefore, int64_t lineShift,
                                      std::size_t firstChildBelow, std::size_t firstChildReplaced) {
  kf::assertMain();
  assert(firstChildReplaced <= firstChildBelow && "the nodes kept above lie above those below");
  // Must run before the record is stored, since it clears the old one and sets the revision that
  // becomes `revisionAfter`. With `revisionBefore` 7 and a new revision of 9, the record holds 7
  // and 9 until the next change drops it.
  noteChange();
  windowedEdit_ = WindowedEditRecord{.revisionBefore = revisionBefore,
                                     .revisionAfter = revision_,
                                     .lineShift = lineShift,
                                     .firstChildBelow = firstChildBelow,
                                     .firstChildReplaced = firstChildReplaced};
}

void DocumentNode::setChildren(std::vector<Node> children) {
  kf::assertMain();
  noteChange();
  // Cleared before the list is set, because setting it may notify listeners, whose lookups must
  // not reach items of the old list.
  nodeIndex_.reset();
  lineChunks_.clear();
  children_.set(std::move(children));
}

void DocumentNode::setSectionIndex(SectionIndex index) {
  kf::assertMain();
  noteChange();
  sectionIndex_ = std::move(index);
  sectionIndexChanged_.emit();
}

ItemNode* DocumentNode::itemIndexingTree(NodeID id) const {
  // Most nodes hold one item: the index grows past that only for a note of many blocks.
  nodeIndex_.emplace(children().size());
  nodeIndexHasDuplicates_ = false;
  forEachItem([&](ItemNode& item) {
    // A repeated identifier leaves the later item in the index. The flag makes `replaceItems` drop
    // such an index, as erasing one holder would hide the other.
    if (!nodeIndex_->assign(item.id(), &item)) nodeIndexHasDuplicates_ = true;
  });
  return nodeIndex_->find(id);
}

bool DocumentNode::unindex(ItemIndex& index, std::span<ItemNode* const> items) {
  // Stops at the first failure with the index partly changed, so after false it must be discarded.
  return std::ranges::all_of(items, [&](ItemNode* item) { return index.erase(item->id(), item); });
}

bool DocumentNode::reindex(ItemIndex& index, std::span<ItemNode* const> items) {
  return std::ranges::all_of(items, [&](ItemNode* item) { return index.insert(item->id(), item); });
}

void DocumentNode::forEachNode(const std::function<void(const Node&)>& visit) const {
  for (const Node& node : children()) {
    visit(node);
    if (const auto* block = node.block()) {
      // The node passed for an inner item is a temporary: a visitor must not keep its address.
      for (const auto& inner : block->innerItems()) visit(Node(inner));
    }
  }
}

void DocumentNode::forEachItem(const std::function<void(ItemNode&)>& visit) const {
  for (const Node& node : children()) {
    if (auto* item = node.item()) {
      visit(*item);
    } else {
      for (const auto& inner : node.block()->innerItems()) visit(*inner);
    }
  }
}

std::vector<ItemNode*> DocumentNode::flattenedItems() const {
  std::vector<ItemNode*> items;
  items.reserve(children().size());
  forEachItem([&](ItemNode& item) { items.push_back(&item); });
  return items;
}

std::unique_ptr<DocumentNode> DocumentNode::deepCopy() const {
  // The copy's items take line data of their own: the tree copied is most often a parse the
  // engine adopts and drops, and its boxes would keep the pages of its freed nodes.
  std::vector<Node> copies;
  copies.reserve(children().size());
  for (const Node& node : children()) {
    if (const auto* item = node.item()) {
      copies.emplace_back(item->clone());
      copies.back().item()->ownLineData();
    } else {
      copies.emplace_back(node.block()->deepCopy());
    }
  }
  auto copy =
      std::make_unique<DocumentNode>(id_, std::move(copies), sectionIndex_, allocator_.copy());
  // Assigned directly because the setters assert the main thread, while a copy may be made on a
  // worker.
  copy->sectionMetadata_ = sectionMetadata_;
  copy->trailingBlankLines_ = trailingBlankLines_;
  copy->sourceTrailingBlankLines_ = sourceTrailingBlankLines_;
  copy->lastAppliedSequence_ = lastAppliedSequence_;
  copy->parseOptions_ = parseOptions_;
  return copy;
}

kf::Text DocumentNode::noteText(const markup::PrefixMapping& mapping) const {
  return DocumentSerializer{mapping}.serialize(*this);
}

}  // namespace kestrow::document

kf::JsonResult<kestrow::document::DocumentID> kf::JsonDecode<kestrow::document::DocumentID>::decode(
    const Json& value, const std::string& path) {
  return JsonReader::object(value, path).and_then([](const JsonReader& reader) {
    return reader.req<kf::Text>("raw").map(
        [](kf::Text raw) { return kestrow::document::DocumentID{std::move(raw)}; });
  });
}
