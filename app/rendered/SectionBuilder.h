#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "app/rendered/RenderedSection.h"
#include "core/markup/TableFormat.h"
#include "core/search/FootnotePairing.h"

namespace kf {
class Defaults;
}

namespace kestrow::rendered {

struct DisplayPreference;

// The items of one section before grouping.
struct SectionDescriptor {
  std::optional<int64_t> key;  // line of the opening heading or rule; none before the first
  HeadingText heading;
  // None for a heading shown with a display text.
  HeadingSegments headingSegments;
  // The id of the opening heading item, as `headingNodeID()` reads it: its flag stands beside
  // `hasItems`, where an optional would cost each of a long note's thousands of built sections
  // 8 bytes more.
  uint64_t headingNodeIDRaw = 0;
  std::vector<ItemNodePtr> nodes;
  bool hasItems = false;
  bool hasHeadingNodeID = false;
  // Earlier sections of the same key text in this call: fewer than the note's lines, so 32 bits,
  // beside the flags.
  int32_t idOrdinal = 0;

  // None for a section not opened by a heading item.
  [[nodiscard]] std::optional<document::NodeID> headingNodeID() const {
    if (!hasHeadingNodeID) return std::nullopt;
    return document::NodeID{headingNodeIDRaw};
  }
  void setHeadingNodeID(document::NodeID id) {
    headingNodeIDRaw = id.raw;
    hasHeadingNodeID = true;
  }
};

// The category lists section building reads, as given by a display preference.
struct CategoryLists {
  std::vector<kf::Text> hidden;
  std::vector<kf::Text> order;
  std::vector<kf::Text> uplifted;
  std::vector<kf::Text> downcast;

  bool operator==(const CategoryLists&) const = default;

  // The lists of a note's preference; without one, the built-in lists.
  [[nodiscard]] static CategoryLists of(const std::optional<DisplayPreference>& preference);
  // The lists of DisplayPreference::builtIn(): what a note without a preference shows.
  [[nodiscard]] static CategoryLists builtIn();
};

// "defaultTableFormat" from the settings; missing or unknown gives the pipe-rows format.
[[nodiscard]] markup::TableFormat defaultTableFormat(const kf::Defaults& settings);

// Source line -> text with footnote sentinels shown as their ordinals and definitions prefixed
// by theirs; only lines whose text changes are listed.
[[nodiscard]] std::unordered_map<int64_t, kf::Text> footnoteDisplayTexts(
    const std::vector<ItemNodePtr>& items, const std::vector<search::FootnotePair>& pairs);

[[nodiscard]] bool isHiddenCategory(const document::ItemNode& item,
                                    const std::vector<kf::Text>& hidden);
[[nodiscard]] bool isListedCategory(const document::ItemNode& item,
                                    const std::vector<kf::Text>& listed);

[[nodiscard]] std::vector<SectionDescriptor> splitSections(const std::vector<ItemNodePtr>& items,
                                                           const std::vector<kf::Text>& hidden);

// A display copy a section's items hold in place of the item it was made from.
struct DisplayCopy {
  size_t descriptor = 0;  // the index of the descriptor holding it
  ItemNodePtr copy;
  ItemNodePtr source;
};

// With a replacement map only the mapped lines' items are kept, as the map's items, and no
// footnote texts apply. The document's own items are never changed: a changed display text goes
// on a copy, which `copies` lists when given.
[[nodiscard]] std::vector<SectionDescriptor> makeSectionDescriptors(
    const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& hidden,
    const std::vector<search::FootnotePair>& pairs,
    const std::optional<std::map<int64_t, ItemNodePtr>>& replacements = std::nullopt,
    std::vector<DisplayCopy>* copies = nullptr);

[[nodiscard]] kf::Text sectionID(const std::optional<kf::Text>& heading, std::optional<int64_t> key,
                                 int64_t idOrdinal, std::optional<document::NodeID> headingNodeID);

// Strict order of groups: a rule first, then by tier, inline groups by source position, summary
// and downcast groups by the category order, then by the type's default rank.
[[nodiscard]] bool groupPrecedes(const CategoryGroup& a, const CategoryGroup& b,
                                 const std::vector<kf::Text>& categoryOrder);

// None when the section is left out (no groups and no heading, or every item hidden).
[[nodiscard]] RenderedSectionPtr buildSection(const SectionDescriptor& descriptor,
                                              const CategoryLists& lists,
                                              markup::TableFormat tableFormat);

[[nodiscard]] std::vector<RenderedSectionPtr> makeSections(
    const std::vector<ItemNodePtr>& items, const CategoryLists& lists,
    const std::vector<search::FootnotePair>& pairs, markup::TableFormat tableFormat,
    const std::optional<std::map<int64_t, ItemNodePtr>>& replacements = std::nullopt);

// The items of a built section as it was built, one of each per descriptor node: its content,
// held so that a later content of the item cannot take the address of this one, and the line it
// was built at. Both lists sit in one block of exactly their length, after their count: a long note
// keeps a record for each of its thousands of sections, where a list of each would cost every
// record two blocks and six words, not one block and one word.
class BuiltItems {
 public:
  BuiltItems() noexcept = default;
  // The contents and lines `nodes` have now.
  explicit BuiltItems(const std::vector<ItemNodePtr>& nodes);
  BuiltItems(const BuiltItems& other);
  BuiltItems(BuiltItems&& other) noexcept = default;
  BuiltItems& operator=(const BuiltItems& other);
  BuiltItems& operator=(BuiltItems&& other) noexcept;
  ~BuiltItems();

  [[nodiscard]] size_t size() const;
  // Told without reading the block: there is one only for one item or more.
  [[nodiscard]] bool empty() const { return !block_; }
  [[nodiscard]] const formatting::SharedContent& content(size_t i) const;
  [[nodiscard]] int32_t line(size_t i) const;

 private:
  // The count in 32 bits, the lines, then the contents at the next multiple of eight bytes; none
  // for no items.
  [[nodiscard]] static size_t contentsAt(size_t count);
  [[nodiscard]] formatting::SharedContent* contents() const;
  [[nodiscard]] int32_t* lines() const;
  // Makes room for `count` items: the contents are then made in it, the lines written.
  void allocate(size_t count);
  void release() noexcept;

  std::unique_ptr<std::byte[]> block_;
};

// What the shown sections were last built from, one entry per descriptor (left-out sections
// too): a descriptor that equals its entry's, over items whose content and the fields section
// building reads are as they were and whose lines all moved by the same count, builds the same
// section with its lines moved by that count.
struct BuiltSections {
  struct Entry {
    SectionDescriptor descriptor;
    // What each descriptor node was built from, its line moved by `lineShift`.
    BuiltItems items;
    RenderedSectionPtr shown;  // none when the section was left out
    // The least and the greatest of the items' lines (none when there are no items): an edit's
    // lines are placed against a whole entry at once. In 32 bits, as a note's lines and so the
    // shift are, beside the flags: a long note keeps an entry for each of its thousands of
    // sections, in one array.
    int32_t firstLine = 0;
    int32_t lastLine = -1;
    // How far the entry moved since it was built: an edit above a long note's sections moves
    // each by one count, not each of its items.
    int32_t lineShift = 0;
    bool stale = false;     // the shown object's nodes were swapped since
    bool previews = false;  // the shown section has preview chunks, which carry their line

    // The line the `i`-th item stands on now.
    [[nodiscard]] int64_t itemLine(size_t i) const { return int64_t{items.line(i)} + lineShift; }
    [[nodiscard]] bool hasItems() const { return !items.empty(); }
    // Moves the entry's lines (not its descriptor's) by `shift`.
    void moveLines(int64_t shift);
  };
  CategoryLists lists;
  markup::TableFormat tableFormat = markup::TableFormat::kestrow;
  std::vector<Entry> entries;
  size_t shownCount = 0;
  // The display copies the entries' descriptors hold, each with the index of its entry.
  std::vector<DisplayCopy> copies;
  // The words of the note's removed headings: the items of a section of the same words are left
  // out with theirs.
  std::vector<kf::Text> removedHeadings;

  // The entry `descriptor` would build, its items' line shift when it can be reused.
  [[nodiscard]] static std::optional<int64_t> shiftIfReusable(const Entry& entry,
                                                              const SectionDescriptor& descriptor);
  [[nodiscard]] static Entry record(SectionDescriptor descriptor, RenderedSectionPtr shown);
  // Moves a reused entry and its shown section by `shift` lines, to `descriptor`'s key.
  static void shift(Entry& entry, SectionDescriptor descriptor, int64_t shift);
  // The same, where the entry's nodes are the descriptor's, each moved `shift` lines already.
  static void shift(Entry& entry, int64_t shift);
};

struct CollapsedSections {
  std::set<kf::Text> ids;
  std::unordered_map<kf::Text, kf::Text> keyByID;  // section id -> collapse key
};

// Collapse keys are the heading text, with U+001F and the count of earlier equal headings
// added from the second on; sections without a heading have none.
[[nodiscard]] CollapsedSections collapsedSectionIDs(
    const std::vector<std::pair<kf::Text, std::optional<kf::Text>>>& sections,
    const std::vector<kf::Text>& collapsedKeys);

// The collapse key `collapsedSectionIDs` gives the section `sectionID` among `sections`, made
// from the headings up to it alone; none for a section without a heading or not among them.
[[nodiscard]] std::optional<kf::Text> collapseKeyOf(const std::vector<RenderedSectionPtr>& sections,
                                                    const kf::Text& sectionID);

}  // namespace kestrow::rendered
