/*
 * Keeps the section and group objects on show through a rebuild, so that observers stay connected
 * to them. Control runs from mergeSections through RenderedSection::update to
 * CategoryGroup::update: the first two match objects by id, the last sets the fields. A group's id
 * is made from its fields, so it is pinned before one of those fields changes. Signals and
 * seldom-used fields are boxed on first need, and file-level counters let a reader tell whether
 * chunks, headings or heading segments were touched since it last looked.
 */
#include "app/rendered/RenderedSection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <unordered_map>
#include <utility>

#include "core/document/ItemNode.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

std::optional<SortTier> sortTierFromRawValue(int64_t raw) {
  // Checked before the cast: 256 would otherwise narrow to 0 in the enum's single byte and pass
  // for summary.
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

// A long note has a group every few lines: with make_shared's count the group takes a 64-byte
// block.
static_assert(sizeof(CategoryGroup) <= 48);

CategoryGroup::CategoryGroup(Init init)
    : type_(init.type),
      sortTier_(init.sortTier),
      runIndex_(packed(init.runIndex)),
      sourcePosition_(packed(init.sourcePosition)),
      chunkNodes_(std::move(init.chunkNodes)) {
  // The callout id goes in first because appendMadeID reads it. A given id equal to the made one
  // is not stored, so it costs the group no box.
  if (init.calloutId) rare().calloutId = std::move(init.calloutId);
  if (init.id) {
    kf::Text made;
    appendMadeID(made);
    if (*init.id != made) rare().keptID = std::move(init.id);
  }
  if (!chunkNodes_.empty()) ++chunkAssignmentCount;
}

kf::Text CategoryGroup::id() const {
  kf::Text out;
  appendID(out);
  return out;
}

void CategoryGroup::appendID(kf::Text& out) const {
  if (rare_ && rare_->keptID) {
    out += *rare_->keptID;
    return;
  }
  appendMadeID(out);
}

void CategoryGroup::appendMadeID(kf::Text& out) const {
  if (const auto& callout = calloutId()) {
    out += u"callout-";
    out += *callout;
  } else {
    out += markup::rawValue(type_);
  }
  if (runIndex_ == noPosition) return;
  out += u'-';
  // The slice plan appends every shown group's id to each of its units' ids: the digits are
  // written in place, with no text made for them.
  int64_t rest = runIndex_;
  if (rest < 0) {
    out += u'-';
    rest = -rest;
  }
  // Ten digits hold any 32-bit magnitude. They are filled from the back: 42 puts '2' at index 9
  // and '4' at index 8, and the append takes two characters from index 8.
  std::array<char16_t, 10> digits{};
  size_t count = 0;
  do {
    digits[digits.size() - ++count] = static_cast<char16_t>(u'0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  out.append(digits.data() + digits.size() - count, count);
}

void CategoryGroup::keepID() {
  // The first kept id wins: when the run index goes from 2 to 3 and then to 4, the id still ends
  // in "-2".
  if (rare_ && rare_->keptID) return;
  kf::Text made;
  appendMadeID(made);
  rare().keptID = std::move(made);
}

uint64_t CategoryGroup::nextStamp() {
  static uint64_t counter = 0;
  kf::assertMain();
  // The first stamp is 1, since 0 stands for no fact in DerivedFact.
  return ++counter;
}

void CategoryGroup::setChunkNodes(std::vector<ChunkValue> value) {
  ++chunkAssignmentCount;
  // Only an observer needs to know whether the items moved: most groups have none.
  bool nodesDiffer = false;
  Signals* const made = madeSignals();
  if (made != nullptr) {
    // Dropped before the new chunks are announced, so that an observer reading the numbering then
    // gets it computed from them.
    made->numbering.reset();
    // Both are views, over the stored vector and over the argument, so they must be compared
    // before assign replaces the one and moves from the other.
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
  if (assign(heading_, std::move(value), &Signals::heading)) ++headingChangeCount;
}

uint64_t RenderedSection::headingChanges() { return headingChangeCount; }

namespace {
uint64_t headingSegmentChangeCount = 0;
}  // namespace

void RenderedSection::setHeadingSegments(HeadingSegments value) {
  if (assign(headingSegments_, std::move(value), &Signals::headingSegments))
    ++headingSegmentChangeCount;
}

uint64_t RenderedSection::headingSegmentChanges() { return headingSegmentChangeCount; }

int32_t CategoryGroup::packed(std::optional<int64_t> value) {
  if (!value) return noPosition;
  assert(*value > noPosition && *value <= std::numeric_limits<int32_t>::max() &&
         "an index or position within a note");
  return static_cast<int32_t>(*value);
}

CategoryGroup::Rare& CategoryGroup::rare() const {
  // Makes the box even from const readers; code that only looks tests rare_ first, so that looking
  // allocates nothing.
  if (!rare_) rare_ = std::make_unique<Rare>();
  return *rare_;
}

CategoryGroup::Signals& CategoryGroup::signals() const {
  Rare& box = rare();
  if (!box.signals) box.signals.emplace();
  return *box.signals;
}

const std::optional<kf::Text>& CategoryGroup::noCalloutId() {
  static const std::optional<kf::Text> none;
  return none;
}

void CategoryGroup::setCalloutId(std::optional<kf::Text> value) {
  // The field lives in the box, so assign's steps are done by hand. The fact is cleared even for
  // an equal value; the early return then avoids making a box just to store none. keepID has to
  // come before the store, as it builds the id from the old callout id.
  setDerivedFact({});
  if (calloutId() == value) return;
  keepID();
  rare().calloutId = std::move(value);
  if (Signals* made = madeSignals()) made->calloutId.emit();
}

kf::Text CategoryGroup::categoryKey() const {
  if (calloutId()) return u"callout:" + *calloutId();
  return kf::Text(markup::rawValue(type()));
}

const GroupNumbering& CategoryGroup::numbering() const {
  // Reading the numbering makes the signals box, which holds the cache. The returned reference is
  // good until setChunkNodes resets it.
  Signals& box = signals();
  if (!box.numbering) box.numbering = computeNumbering(chunkNodes());
  return *box.numbering;
}

void CategoryGroup::update(const CategoryGroup& other) {
  kf::assertMain();
  // Each setter announces at once, so an observer of the type runs while the later fields still
  // hold their old values.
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

static_assert(sizeof(RenderedSection) <= 120, "with make_shared's count, a 160-byte block");

RenderedSection::Signals& RenderedSection::signals() {
  if (!signals_) signals_ = std::make_unique<Signals>();
  return *signals_;
}

std::optional<int32_t> RenderedSection::narrowLine(std::optional<int64_t> line) {
  if (!line) return std::nullopt;
  assert(std::in_range<int32_t>(*line) && "a line of a note");
  return static_cast<int32_t>(*line);
}

uint64_t RenderedSection::nextSerial() {
  // Atomic, and without the main-thread assertion of CategoryGroup::nextStamp: serials stay
  // distinct whichever thread makes the section.
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

void RenderedSection::update(const RenderedSection& other) {
  kf::assertMain();
  setHeading(other.heading());
  setHeadingSegments(other.headingSegments());
  setSectionLineNumber(other.sectionLineNumber());

  std::unordered_map<kf::Text, CategoryGroupPtr> unmatched;
  // emplace keeps the first of several groups with one id; a later one is never matched and so
  // leaves the list.
  for (const auto& group : categoryGroups()) unmatched.emplace(group->id(), group);
  std::vector<CategoryGroupPtr> result;
  result.reserve(other.categoryGroups().size());
  kf::Text id;
  for (const auto& group : other.categoryGroups()) {
    id.clear();
    group->appendID(id);
    const auto found = unmatched.find(id);
    if (found != unmatched.end()) {
      found->second->update(*group);
      result.push_back(found->second);
      // Each held group is used once: a second incoming group with the same id is taken as a new
      // object instead of listing this one twice.
      unmatched.erase(found);
    } else {
      result.push_back(group);
    }
  }
  // Compares pointers, not contents: groups updated in place have announced their own changes, and
  // the list is announced only for a group added, dropped or moved.
  if (result != categoryGroups()) setCategoryGroups(std::move(result));
}

std::vector<RenderedSectionPtr> mergeSections(const std::vector<RenderedSectionPtr>& shown,
                                              const std::vector<RenderedSectionPtr>& fresh) {
  std::unordered_map<kf::Text, RenderedSectionPtr> unmatched;
  for (const auto& section : shown) unmatched.emplace(section->id(), section);
  std::vector<RenderedSectionPtr> result;
  result.reserve(fresh.size());
  // The result follows the fresh order. With A and B shown and B and C fresh, it is the shown B,
  // updated, then the fresh C; A is left out.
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
