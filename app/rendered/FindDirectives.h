#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "app/rendered/Chunks.h"
#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"

namespace kestrow::markup {
class PrefixMapping;
}
namespace kestrow::search {
class FindTermIndex;
}

namespace kestrow::rendered {

// The find lines whose whole text reads as another term than their location clause gives, each
// with the answer of the last resolve: whether a line above shows that term, and one line that
// does. Kept with the note's directives, so that an edit of other lines' words can be checked
// against the answers without reading the note again.
struct WholeTextReadings {
  struct Reading {
    int64_t findLine = 0;
    kf::Text term;
    std::optional<markup::ItemType> targetType;
    // A non-find line above, of the target type, that holds the term; none when no line does.
    std::optional<int64_t> shownOn;
    // The contents of the find line and of the line that shows the term, where the readings
    // were read from a note's items: a later build finds the same words among moved copies.
    formatting::SharedContent findContent;
    formatting::SharedContent shownContent;
  };
  std::vector<Reading> readings;
  // Over the readings' terms, position for position; null without readings.
  std::shared_ptr<const search::FindTermIndex> index;
  // The prefix mapping's text and the formatting switch the readings of a note's items were
  // made under; none for readings of bare lines, or none made.
  std::optional<std::pair<kf::Text, bool>> madeUnder;

  // The find lines whose " @ " belongs to the search term.
  [[nodiscard]] std::set<int64_t> literalLines() const;
  // Whether every answer stays with `item`'s words as they are now, where they may have changed
  // since the answers were made but the item's line, type and drawn structure did not: true only
  // when it provably does (the words neither lost the term of a reading the line was known to
  // show, nor hold the term of a reading no line above showed). A find line's own words are part
  // of the drawn structure, so they are taken as unchanged.
  [[nodiscard]] bool keptWith(const document::ItemNode& item) const;
};

struct DisplayNodes {
  std::vector<ItemNodePtr> nodes;  // the same node objects, reordered and filtered
  std::vector<markup::FindDirective> directives;
  WholeTextReadings readings;
};

// The items an edit took out of a note and put in, in one place: the others are the same words
// of the same kinds, in the same order, those after the edit moved by one count of lines.
struct ItemEdit {
  std::span<const ItemNodePtr> removed;
  std::span<const ItemNodePtr> added;
};

// Puts a note's items into display order and collects its find directives. Main thread. With the
// readings of the items before `edit`, those are carried over where the edit provably leaves
// every answer as it was, and read anew otherwise.
[[nodiscard]] DisplayNodes resolveFindDirectives(const std::vector<ItemNodePtr>& nodes,
                                                 const markup::PrefixMapping& mapping,
                                                 bool inlineFormattingDisabled,
                                                 const WholeTextReadings* before = nullptr,
                                                 const ItemEdit& edit = {});

// Leaves out every item of a section whose heading text is that of a removed heading.
[[nodiscard]] std::vector<ItemNodePtr> dropRemovedHeadingSections(std::vector<ItemNodePtr> nodes);
// Moves a heading's section right after the section of the heading it was resolved under.
[[nodiscard]] std::vector<ItemNodePtr> relocateMovedHeadingSections(std::vector<ItemNodePtr> nodes);
// Shows each item in the section it was resolved into, sorted by line within the section.
[[nodiscard]] std::vector<ItemNodePtr> regroupBySectionHeading(std::vector<ItemNodePtr> nodes);
[[nodiscard]] std::vector<markup::FindDirective> collectFindDirectives(
    const std::vector<ItemNodePtr>& nodes, const markup::PrefixMapping& mapping,
    bool inlineFormattingDisabled, const std::set<int64_t>& literalLines);

struct FindLineInput {
  int64_t line = 0;
  markup::ItemType type = markup::ItemType::plainText;
  kf::Text rawText;
};

// The lines of find items whose " @ " belongs to the search term: the whole text is a different,
// non-empty term that the note shows (without regard to case) on a non-find line above it,
// of the literal reading's target type when it names one.
[[nodiscard]] std::set<int64_t> literalLocationLines(const std::vector<FindLineInput>& lines,
                                                     const markup::PrefixMapping& mapping,
                                                     bool inlineFormattingDisabled);
// The readings `literalLocationLines` decides, with their answers.
[[nodiscard]] WholeTextReadings wholeTextReadings(const std::vector<FindLineInput>& lines,
                                                  const markup::PrefixMapping& mapping,
                                                  bool inlineFormattingDisabled);

}  // namespace kestrow::rendered
