#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <sigc++/signal.h>

#include "app/rendered/Chunks.h"
#include "core/document/NodeID.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/ItemType.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// The tiers of a section's groups, in display order.
enum class SortTier : uint8_t { summary = 0, inline_ = 1, downcast = 2 };
[[nodiscard]] std::optional<SortTier> sortTierFromRawValue(int64_t raw);

// The text that names an item's category in display preferences: "callout:" and the callout
// id for a callout item with one, else the raw value of its type.
[[nodiscard]] kf::Text categoryKey(const document::ItemNode& item);

namespace detail {
// Equality that never holds: assigning always announces.
template <class T>
struct NeverEqual {
  bool operator()(const T&, const T&) const { return false; }
};
}  // namespace detail

// A group's items in document order, read from its chunks: every item is in exactly one chunk,
// in order, and previews hold none. A view: valid while the chunks it reads stay assigned.
class GroupNodes {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ItemNodePtr;
    using difference_type = std::ptrdiff_t;
    using pointer = const ItemNodePtr*;
    using reference = const ItemNodePtr&;

    iterator() = default;
    iterator(const ChunkValue* chunk, const ChunkValue* end) : chunk_(chunk), end_(end) {
      skipEmptyChunks();
    }
    reference operator*() const { return chunk_->items[item_]; }
    pointer operator->() const { return &chunk_->items[item_]; }
    iterator& operator++() {
      if (++item_ == chunk_->items.size()) {
        ++chunk_;
        item_ = 0;
        skipEmptyChunks();
      }
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const {
      return chunk_ == other.chunk_ && item_ == other.item_;
    }

   private:
    void skipEmptyChunks() {
      while (chunk_ != end_ && chunk_->items.empty()) ++chunk_;
    }
    const ChunkValue* chunk_ = nullptr;
    const ChunkValue* end_ = nullptr;
    size_t item_ = 0;
  };
  using const_iterator = iterator;
  using value_type = ItemNodePtr;

  explicit GroupNodes(const std::vector<ChunkValue>& chunks)
      : first_(chunks.data()), end_(chunks.data() + chunks.size()) {}

  [[nodiscard]] iterator begin() const { return {first_, end_}; }
  [[nodiscard]] iterator end() const { return {end_, end_}; }
  [[nodiscard]] bool empty() const { return begin() == end(); }
  // Counts them: a walk over the chunks.
  [[nodiscard]] size_t size() const;
  // Only when not empty.
  [[nodiscard]] const ItemNodePtr& front() const { return *begin(); }
  // The items as a vector of their own.
  [[nodiscard]] std::vector<ItemNodePtr> copy() const { return {begin(), end()}; }

 private:
  const ChunkValue* first_;
  const ChunkValue* end_;
};

// A run of one item category inside a section, cut into chunks. Observable on the main thread:
// each field announces only when assigned a different value (`nodes` by node identity).
class CategoryGroup {
 public:
  struct Init {
    // None: the id the section builder gives such a group (`madeID`). Another is kept as given.
    std::optional<kf::Text> id;
    markup::ItemType type = markup::ItemType::plainText;
    // The items cut into chunks (`makeChunks`).
    std::vector<ChunkValue> chunkNodes;
    std::optional<int64_t> runIndex;
    std::optional<int64_t> sourcePosition;
    SortTier sortTier = SortTier::inline_;
    std::optional<kf::Text> calloutId;
  };
  explicit CategoryGroup(Init init);
  CategoryGroup(const CategoryGroup&) = delete;
  CategoryGroup& operator=(const CategoryGroup&) = delete;

  // Made on each read from the type, the callout id and the run index (a long note has a group
  // every few lines, and few ids are ever read), unless given otherwise or kept through a change
  // of those fields: a group's id never changes.
  [[nodiscard]] kf::Text id() const;
  // Appends the id to `out`, with no text of its own made.
  void appendID(kf::Text& out) const;
  [[nodiscard]] markup::ItemType type() const { return type_; }
  // Read from the chunks, which alone hold the items: a long note has a group every few lines.
  [[nodiscard]] GroupNodes nodes() const { return GroupNodes(chunkNodes_); }
  [[nodiscard]] std::optional<int64_t> runIndex() const { return unpacked(runIndex_); }
  [[nodiscard]] std::optional<int64_t> sourcePosition() const { return unpacked(sourcePosition_); }
  [[nodiscard]] SortTier sortTier() const { return sortTier_; }
  [[nodiscard]] const std::optional<kf::Text>& calloutId() const {
    return rare_ ? rare_->calloutId : noCalloutId();
  }
  [[nodiscard]] const std::vector<ChunkValue>& chunkNodes() const { return chunkNodes_; }

  void setType(markup::ItemType value) {
    if (value != type_) keepID();
    assign(type_, value, &Signals::type);
  }
  void setRunIndex(std::optional<int64_t> value) {
    if (packed(value) != runIndex_) keepID();
    assign(runIndex_, packed(value), &Signals::runIndex);
  }
  void setSourcePosition(std::optional<int64_t> value) {
    assign(sourcePosition_, packed(value), &Signals::sourcePosition);
  }
  void setSortTier(SortTier value) { assign(sortTier_, value, &Signals::sortTier); }
  void setCalloutId(std::optional<kf::Text> value);
  // Silent when equal, but always forgets the cached numbering. Announces `nodesChanged` too when
  // the items, in order, differ.
  void setChunkNodes(std::vector<ChunkValue> value);
  // How many times any group's chunks were assigned (equal or not): while it stays, every
  // group's chunks are those read before. Main thread.
  [[nodiscard]] static uint64_t chunkAssignments();

  [[nodiscard]] sigc::signal<void()>& typeChanged() { return signals().type; }
  [[nodiscard]] sigc::signal<void()>& nodesChanged() { return signals().nodes; }
  [[nodiscard]] sigc::signal<void()>& runIndexChanged() { return signals().runIndex; }
  [[nodiscard]] sigc::signal<void()>& sourcePositionChanged() { return signals().sourcePosition; }
  [[nodiscard]] sigc::signal<void()>& sortTierChanged() { return signals().sortTier; }
  [[nodiscard]] sigc::signal<void()>& calloutIdChanged() { return signals().calloutId; }
  [[nodiscard]] sigc::signal<void()>& chunkNodesChanged() { return signals().chunkNodes; }
  // A view that shows item numbers connects here: numbering follows the chunks.
  [[nodiscard]] sigc::signal<void()>& numberingChanged() { return signals().chunkNodes; }

  // "callout:" and the callout id whenever the group has one, else the type's raw value.
  [[nodiscard]] kf::Text categoryKey() const;
  // Computed on first read after the chunks change, then cached.
  [[nodiscard]] const GroupNumbering& numbering() const;

  // One bit a reader derived from the group, under a stamp it took from `nextStamp`: any
  // assignment to a field (equal or not) clears it, so that while it is there the group is as it
  // was read. Kept in the group because a long note has a group every few lines, and a table of
  // them beside the groups would cost more; stamps keep 47 bits.
  struct DerivedFact {
    uint64_t stamp = 0;  // none
    bool bit = false;
  };
  [[nodiscard]] DerivedFact derivedFact() const {
    return {.stamp = (uint64_t{factHigh_ & 0x7fffu} << 32) | factLow_,
            .bit = (factHigh_ & 0x8000u) != 0};
  }
  void setDerivedFact(DerivedFact fact) const {
    factHigh_ = static_cast<uint16_t>(((fact.stamp >> 32) & 0x7fffu) | (fact.bit ? 0x8000u : 0u));
    factLow_ = static_cast<uint32_t>(fact.stamp);
  }
  // Greater than every stamp taken before.
  [[nodiscard]] static uint64_t nextStamp();

  // Takes the other group's fields, each only when it differs (one notification per changed
  // field). The id stays: the caller matched the groups by it.
  void update(const CategoryGroup& other);

 private:
  // Made when an observer first asks for a signal or a view for the numbering (a view that
  // shows the numbering follows the chunks, so it has made them already): most groups of a
  // long note are never shown, nobody listens to them and their numbering is never read. A field
  // set before then has nobody to tell.
  struct Signals {
    sigc::signal<void()> type;
    sigc::signal<void()> nodes;
    sigc::signal<void()> runIndex;
    sigc::signal<void()> sourcePosition;
    sigc::signal<void()> sortTier;
    sigc::signal<void()> calloutId;
    sigc::signal<void()> chunkNodes;
    // Computed on first read after the chunks change.
    std::optional<GroupNumbering> numbering;
  };
  // What most groups of a long note never have, in one box made for the first of them: the
  // callout id (only callout groups have one), an id other than the one made from the fields,
  // and the signals.
  struct Rare {
    std::optional<kf::Text> calloutId;
    std::optional<kf::Text> keptID;
    std::optional<Signals> signals;
  };
  Signals& signals() const;
  Rare& rare() const;
  // The id the section builder gives a group of these fields: the type's raw value, or
  // "callout-" and the callout id, then "-" and the run index for a run.
  void appendMadeID(kf::Text& out) const;
  // Before a field the id is made from changes, so that the id stays.
  void keepID();
  // The signals when an observer may be listening; none before any was asked for.
  [[nodiscard]] Signals* madeSignals() const {
    return rare_ && rare_->signals ? &*rare_->signals : nullptr;
  }
  [[nodiscard]] static const std::optional<kf::Text>& noCalloutId();
  // The run index and the source position are kept in 32 bits each, so that both take one word:
  // a group's index among its section's runs and its item's position in the note always fit.
  static constexpr int32_t noPosition = std::numeric_limits<int32_t>::min();
  [[nodiscard]] static int32_t packed(std::optional<int64_t> value);
  [[nodiscard]] static std::optional<int64_t> unpacked(int32_t raw) {
    if (raw == noPosition) return std::nullopt;
    return raw;
  }
  // Stores `value`, and tells the field's observers when it differs from the stored one.
  template <class T>
  void assign(T& field, T value, sigc::signal<void()> Signals::*signal) {
    setDerivedFact({});
    const bool differs = !(field == value);
    field = std::move(value);
    if (Signals* made = madeSignals(); differs && made != nullptr) (made->*signal).emit();
  }

  markup::ItemType type_;
  SortTier sortTier_;
  // The derived fact, in what the two fields above leave before the next.
  mutable uint16_t factHigh_ = 0;
  mutable uint32_t factLow_ = 0;
  int32_t runIndex_;
  int32_t sourcePosition_;
  std::vector<ChunkValue> chunkNodes_;
  mutable std::unique_ptr<Rare> rare_;
};

using CategoryGroupPtr = std::shared_ptr<CategoryGroup>;

// The words of a section's heading. A section opened by a heading item holds the item's content
// and reads its raw text from it, where a copy of it would cost every built section of a long
// note its own; any other words (the section before the first heading names the heading it sits
// under) are kept as given. Reads and compares as the `std::optional` of the words it replaces,
// and converts to a copy of one where one is asked for.
class HeadingText {
 public:
  HeadingText() = default;
  HeadingText(std::nullopt_t) {}  // NOLINT(google-explicit-constructor)
  explicit HeadingText(formatting::SharedContent content) : content_(std::move(content)) {}
  HeadingText(std::optional<kf::Text> words)  // NOLINT(google-explicit-constructor)
      : owned_(std::move(words)) {}
  HeadingText(const char16_t* words)  // NOLINT(google-explicit-constructor)
      : owned_(kf::Text(words)) {}

  [[nodiscard]] bool has_value() const { return content_ || owned_.has_value(); }
  explicit operator bool() const { return has_value(); }
  // Only with a value.
  [[nodiscard]] const kf::Text& operator*() const { return content_ ? content_->rawText : *owned_; }
  const kf::Text* operator->() const { return &**this; }
  [[nodiscard]] kf::Text value_or(const kf::Text& fallback) const {
    return has_value() ? **this : fallback;
  }
  operator std::optional<kf::Text>() const  // NOLINT(google-explicit-constructor)
  {
    if (!has_value()) return std::nullopt;
    return **this;
  }

  friend bool operator==(const HeadingText& a, const HeadingText& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a.has_value() || (a.content_ && a.content_ == b.content_)) return true;
    return *a == *b;
  }
  // As optionals compare: equal when neither has words. (Without it an optional would meet the
  // heading through the standard library's comparison of an optional with a value, which
  // never finds an empty optional equal.)
  friend bool operator==(const HeadingText& a, const std::optional<kf::Text>& words) {
    if (a.has_value() != words.has_value()) return false;
    return !a.has_value() || *a == *words;
  }
  friend bool operator==(const HeadingText& a, const kf::Text& words) {
    return a.has_value() && *a == words;
  }

 private:
  formatting::SharedContent content_;
  kf::BoxedOptional<kf::Text> owned_;
};

// The segments of a section's heading. A section built from a note holds its heading item's
// content and reads them from it, where a copy of them would cost every section of a long note
// its own list, in its descriptor and in its shown object; one given a list of segments holds
// that list. Compares as the segments do, equal when neither has any, and reads as the
// `std::optional` of them it replaces where one is asked for.
class HeadingSegments {
 public:
  using Segments = std::vector<formatting::InlineSegment>;

  HeadingSegments() = default;
  explicit HeadingSegments(formatting::SharedContent content) : content_(std::move(content)) {}
  HeadingSegments(std::optional<Segments> segments)  // NOLINT(google-explicit-constructor)
      : owned_(std::move(segments)) {}

  [[nodiscard]] bool has_value() const { return content_ || owned_.has_value(); }
  // Only with a value.
  [[nodiscard]] formatting::InlineSegmentsView operator*() const {
    return content_ ? content_->segmentView() : formatting::InlineSegmentsView(std::span(*owned_));
  }
  // A copy of the segments; none without a value.
  [[nodiscard]] std::optional<Segments> copy() const;
  operator std::optional<Segments>() const  // NOLINT(google-explicit-constructor)
  {
    return copy();
  }

  friend bool operator==(const HeadingSegments& a, const HeadingSegments& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a.has_value() || (a.content_ && a.content_ == b.content_)) return true;
    return *a == *b;
  }

 private:
  formatting::SharedContent content_;
  kf::BoxedOptional<Segments> owned_;
};

// The stretch of a note under one heading, under one horizontal rule, or before the first
// heading, with its groups in display order. Observable on the main thread.
class RenderedSection {
 public:
  struct Init {
    kf::Text id;
    std::optional<document::NodeID> headingNodeID;
    HeadingText heading;
    HeadingSegments headingSegments;
    std::optional<int64_t> sectionLineNumber;
    std::vector<CategoryGroupPtr> categoryGroups;
  };
  explicit RenderedSection(Init init);
  RenderedSection(const RenderedSection&) = delete;
  RenderedSection& operator=(const RenderedSection&) = delete;

  [[nodiscard]] const kf::Text& id() const { return id_; }
  // A number no other section object of the process has: keys that must not match a later
  // object at the same address use it.
  [[nodiscard]] uint64_t serial() const { return serial_; }
  [[nodiscard]] std::optional<document::NodeID> headingNodeID() const {
    if (!hasHeadingNodeID_) return std::nullopt;
    return document::NodeID{headingNodeID_};
  }
  [[nodiscard]] const HeadingText& heading() const { return heading_; }
  [[nodiscard]] const HeadingSegments& headingSegments() const { return headingSegments_; }
  [[nodiscard]] std::optional<int64_t> sectionLineNumber() const { return sectionLineNumber_; }
  [[nodiscard]] const std::vector<CategoryGroupPtr>& categoryGroups() const {
    return categoryGroups_;
  }

  void setHeading(HeadingText value);
  // How many times any section's heading changed: while it stays, every section shows the
  // heading read before. Main thread.
  [[nodiscard]] static uint64_t headingChanges();
  void setHeadingSegments(HeadingSegments value);
  // How many times any section's heading segments changed in place: while it stays, every
  // section object shows the segments it was made with or last given. Main thread.
  [[nodiscard]] static uint64_t headingSegmentChanges();
  void setHeadingSegments(std::optional<std::vector<formatting::InlineSegment>> value) {
    setHeadingSegments(HeadingSegments(std::move(value)));
  }
  void setSectionLineNumber(std::optional<int64_t> value) {
    assign(sectionLineNumber_, narrowLine(value), &Signals::sectionLineNumber);
  }
  // Always announces.
  void setCategoryGroups(std::vector<CategoryGroupPtr> value) {
    categoryGroups_ = std::move(value);
    if (signals_) signals_->categoryGroups.emit();
  }

  // Each emitted after the new value is stored, only when it differs from the one before.
  [[nodiscard]] sigc::signal<void()>& headingChanged() { return signals().heading; }
  [[nodiscard]] sigc::signal<void()>& headingSegmentsChanged() { return signals().headingSegments; }
  [[nodiscard]] sigc::signal<void()>& sectionLineNumberChanged() {
    return signals().sectionLineNumber;
  }
  [[nodiscard]] sigc::signal<void()>& categoryGroupsChanged() { return signals().categoryGroups; }

  // Shows the other section's content in this object, updating the groups it already holds by
  // id; the group list is assigned only when its objects or their order change.
  void update(const RenderedSection& other);

 private:
  // Made when an observer first asks for one: a long note has a section every twenty lines, and
  // only the few drawn are ever observed. A field set before then has nobody to tell.
  struct Signals {
    sigc::signal<void()> heading;
    sigc::signal<void()> headingSegments;
    sigc::signal<void()> sectionLineNumber;
    sigc::signal<void()> categoryGroups;
  };
  Signals& signals();
  // Stores `value`, and tells the field's observers when it differs from the stored one.
  template <class T>
  bool assign(T& field, T value, sigc::signal<void()> Signals::*signal) {
    const bool differs = !(field == value);
    field = std::move(value);
    if (differs && signals_) (signals_.get()->*signal).emit();
    return differs;
  }
  static uint64_t nextSerial();
  // A note's lines stay far below 2^31.
  static std::optional<int32_t> narrowLine(std::optional<int64_t> line);

  // The serial and whether the section has a heading item share a word, and the heading item's
  // node is kept bare; the line is kept in 32 bits, the heading's words are read from the heading
  // item, and the signals wait in a box of their own until asked for: a long note has a section
  // every twenty lines, and the section (with make_shared's count) takes a 160-byte block where
  // it took 192. Serials stay far below 2^63.
  uint64_t serial_ : 63 = nextSerial();
  uint64_t hasHeadingNodeID_ : 1 = 0;
  kf::Text id_;
  uint64_t headingNodeID_ = 0;
  HeadingText heading_;
  HeadingSegments headingSegments_;
  std::optional<int32_t> sectionLineNumber_;
  std::vector<CategoryGroupPtr> categoryGroups_;
  std::unique_ptr<Signals> signals_;
};

using RenderedSectionPtr = std::shared_ptr<RenderedSection>;

// Merges freshly built sections into the shown ones by id: a known id updates the shown object,
// a new id takes the fresh object. Returns the list to show.
[[nodiscard]] std::vector<RenderedSectionPtr> mergeSections(
    const std::vector<RenderedSectionPtr>& shown, const std::vector<RenderedSectionPtr>& fresh);

}  // namespace kestrow::rendered
