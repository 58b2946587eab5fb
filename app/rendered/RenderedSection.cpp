#include "app/rendered/RenderedSection.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <unordered_map>
#include <utility>

#include "core/document/ItemNode.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

std::optional<SortTier> sortTierFromRawValue(int64_t raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<SortTier>(raw);
}

kf::Text categoryKey(const document::ItemNode& item) {
  if (item.type() == markup::ItemType::callout && item.calloutId()) {
    return u"callout:" + *item.calloutId();
  }
  return kf::Text(markup::rawValue(item.type()));
}

std::optional<HeadingSegments::Segments> HeadingSegments::copy() const {
  if (!has_value()) return std::nullopt;
  return (**this).toVector();
}

namespace {
// Counts every chunk list a group is given, at its making too.
uint64_t chunkAssignmentCount = 0;
}  // namespace

size_t GroupNodes::size() const {
  size_t count = 0;
  for (const ChunkValue* chunk = first_; chunk != end_; ++chunk) count += chunk->items.size();
  return count;
}

// A long note has a group every few lines: with make_shared's count the group takes a 96-byte
// block.
static_assert(sizeof(CategoryGroup) <= 80);

CategoryGroup::CategoryGroup(Init init)
    : id_(std::move(init.id)),
      type_(init.type),
      sortTier_(init.sortTier),
      runIndex_(packed(init.runIndex)),
      sourcePosition_(packed(init.sourcePosition)),
      chunkNodes_(std::move(init.chunkNodes)) {
  if (init.calloutId) rare_ = std::make_unique<Rare>(Rare{.calloutId = std::move(init.calloutId)});
  // Kept for as long as the group is shown, and most ids are made by appending to a shorter
  // text, whose room grows by doubling.
  id_.shrink_to_fit();
  if (!chunkNodes_.empty()) ++chunkAssignmentCount;
}

uint64_t CategoryGroup::nextStamp() {
  static uint64_t counter = 0;
  kf::assertMain();
  return ++counter;
}

void CategoryGroup::setChunkNodes(std::vector<ChunkValue> value) {
  ++chunkAssignmentCount;
  // Only an observer needs to know whether the items moved: most groups have none.
  bool nodesDiffer = false;
  Signals* const made = madeSignals();
  if (made != nullptr) {
    made->numbering.reset();
    const GroupNodes before = nodes();
    const GroupNodes after(value);
    nodesDiffer = !std::equal(before.begin(), before.end(), after.begin(), after.end());
  }
  assign(chunkNodes_, std::move(value), &Signals::chunkNodes);
  if (nodesDiffer) made->nodes.emit();
}

uint64_t CategoryGroup::chunkAssignments() { return chunkAssignmentCount; }

namespace {
uint64_t headingChangeCount = 0;
}  // namespace

void RenderedSection::setHeading(HeadingText value) {
  if (heading_.set(std::move(value))) ++headingChangeCount;
}

uint64_t RenderedSection::headingChanges() { return headingChangeCount; }

int32_t CategoryGroup::packed(std::optional<int64_t> value) {
  if (!value) return noPosition;
  assert(*value > noPosition && *value <= std::numeric_limits<int32_t>::max() &&
         "an index or position within a note");
  return static_cast<int32_t>(*value);
}

CategoryGroup::Signals& CategoryGroup::signals() const {
  if (!rare_) rare_ = std::make_unique<Rare>();
  if (!rare_->signals) rare_->signals.emplace();
  return *rare_->signals;
}

const std::optional<kf::Text>& CategoryGroup::noCalloutId() {
  static const std::optional<kf::Text> none;
  return none;
}

void CategoryGroup::setCalloutId(std::optional<kf::Text> value) {
  setDerivedFact({});
  if (calloutId() == value) return;
  if (!rare_) rare_ = std::make_unique<Rare>();
  rare_->calloutId = std::move(value);
  if (Signals* made = madeSignals()) made->calloutId.emit();
}

kf::Text CategoryGroup::categoryKey() const {
  if (calloutId()) return u"callout:" + *calloutId();
  return kf::Text(markup::rawValue(type()));
}

const GroupNumbering& CategoryGroup::numbering() const {
  Signals& box = signals();
  if (!box.numbering) box.numbering = computeNumbering(chunkNodes());
  return *box.numbering;
}

void CategoryGroup::update(const CategoryGroup& other) {
  kf::assertMain();
  setType(other.type());
  setRunIndex(other.runIndex());
  setSourcePosition(other.sourcePosition());
  setSortTier(other.sortTier());
  setCalloutId(other.calloutId());
  // Assigning equal chunks would still drop the cached numbering: compare first.
  if (other.chunkNodes() != chunkNodes()) setChunkNodes(other.chunkNodes());
}

RenderedSection::RenderedSection(Init init)
    : hasHeadingNodeID_(init.headingNodeID.has_value()),
      id_(std::move(init.id)),
      headingNodeID_(init.headingNodeID ? init.headingNodeID->raw : 0),
      heading_(std::move(init.heading)),
      headingSegments_(std::move(init.headingSegments)),
      sectionLineNumber_(narrowLine(init.sectionLineNumber)),
      categoryGroups_(std::move(init.categoryGroups)) {}

static_assert(sizeof(RenderedSection) <= 176);

std::optional<int32_t> RenderedSection::narrowLine(std::optional<int64_t> line) {
  if (!line) return std::nullopt;
  assert(std::in_range<int32_t>(*line) && "a line of a note");
  return static_cast<int32_t>(*line);
}

uint64_t RenderedSection::nextSerial() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

void RenderedSection::update(const RenderedSection& other) {
  kf::assertMain();
  setHeading(other.heading());
  setHeadingSegments(other.headingSegments());
  setSectionLineNumber(other.sectionLineNumber());

  std::unordered_map<kf::Text, CategoryGroupPtr> unmatched;
  for (const auto& group : categoryGroups()) unmatched.emplace(group->id(), group);
  std::vector<CategoryGroupPtr> result;
  result.reserve(other.categoryGroups().size());
  for (const auto& group : other.categoryGroups()) {
    const auto found = unmatched.find(group->id());
    if (found != unmatched.end()) {
      found->second->update(*group);
      result.push_back(found->second);
      unmatched.erase(found);
    } else {
      result.push_back(group);
    }
  }
  if (result != categoryGroups()) setCategoryGroups(std::move(result));
}

std::vector<RenderedSectionPtr> mergeSections(const std::vector<RenderedSectionPtr>& shown,
                                              const std::vector<RenderedSectionPtr>& fresh) {
  std::unordered_map<kf::Text, RenderedSectionPtr> unmatched;
  for (const auto& section : shown) unmatched.emplace(section->id(), section);
  std::vector<RenderedSectionPtr> result;
  result.reserve(fresh.size());
  for (const auto& section : fresh) {
    const auto found = unmatched.find(section->id());
    if (found != unmatched.end()) {
      found->second->update(*section);
      result.push_back(found->second);
      unmatched.erase(found);
    } else {
      result.push_back(section);
    }
  }
  return result;
}

}  // namespace kestrow::rendered
