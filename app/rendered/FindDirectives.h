#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "app/rendered/Chunks.h"
#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"

namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::rendered {

struct DisplayNodes {
  std::vector<ItemNodePtr> nodes;  // the same node objects, reordered and filtered
  std::vector<markup::FindDirective> directives;
};

// Puts a note's items into display order and collects its find directives. Main thread.
[[nodiscard]] DisplayNodes resolveFindDirectives(const std::vector<ItemNodePtr>& nodes,
                                                 const markup::PrefixMapping& mapping,
                                                 bool inlineFormattingDisabled);

// Leaves out every item of a section whose heading text is that of a removed heading.
[[nodiscard]] std::vector<ItemNodePtr> dropRemovedHeadingSections(
    const std::vector<ItemNodePtr>& nodes);
// Moves a heading's section right after the section of the heading it was resolved under.
[[nodiscard]] std::vector<ItemNodePtr> relocateMovedHeadingSections(
    const std::vector<ItemNodePtr>& nodes);
// Shows each item in the section it was resolved into, sorted by line within the section.
[[nodiscard]] std::vector<ItemNodePtr> regroupBySectionHeading(
    const std::vector<ItemNodePtr>& nodes);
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

}  // namespace kestrow::rendered
