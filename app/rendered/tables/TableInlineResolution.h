#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/editor/assist/AppFindReplaceResolver.h"
#include "app/rendered/Chunks.h"
#include "app/rendered/instance/RenderInstancePorts.h"
#include "app/rendered/tables/TableFormulaErrors.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}  // namespace kf

namespace kestrow::resolution {
class NoteLinkResolving;
}  // namespace kestrow::resolution

namespace kestrow::rendered::tables {

// The note-link lookups of a table's cells. The signature stands for the context in cache keys;
// the resolver takes no part in equality.
struct TableNoteLinkResolutionContext {
  struct Signature {
    kf::Text note;
    int64_t generation = 0;
    uintptr_t resolverIdentity = 0;
    bool operator==(const Signature&) const = default;
  };
  Signature signature;
  resolution::NoteLinkResolving* resolver = nullptr;  // never null in a context
};

// A table's cells ready to draw: each cell's projected source as inline content, with the
// places find replacements show and the failed formulas, the table's timers and its media
// references in reading order.
struct TableInlineSource {
  struct DataRow {
    ItemNodePtr node;
    std::vector<formatting::InlineContent> contents;
    std::vector<std::vector<kf::Range>> replacementDisplayRanges;
    std::vector<std::vector<TableFormulaErrorPresentation>> formulaErrors;
  };
  std::vector<formatting::InlineContent> headers;
  std::vector<std::vector<kf::Range>> headerReplacementDisplayRanges;
  std::vector<std::vector<TableFormulaErrorPresentation>> headerFormulaErrors;
  std::vector<DataRow> dataRows;
  // The line of the row holding each timer (the header line for a header cell), in reading order.
  std::vector<TableInlineTimerDescriptor> timerDescriptors;
  std::vector<kf::Text> mediaContents;

  // Without `options` the settings come from `settings` (the application's store when null);
  // the prefix mapping is always `prefixMapping` and the projection the table cell's. With a
  // note-link context every cell's links are resolved. Main thread only.
  [[nodiscard]] static TableInlineSource resolve(
      const std::vector<ItemNodePtr>& nodes, const std::vector<kf::Text>& columns,
      markup::TableFormat format, const markup::PrefixMapping& prefixMapping,
      const std::vector<markup::FindDirective>& findDirectives,
      std::optional<editor::assist::AppFindReplaceResolver::Options> options = std::nullopt,
      const std::optional<TableNoteLinkResolutionContext>& noteLinkResolution = std::nullopt,
      const kf::Defaults* settings = nullptr);
};

// The options a resolution uses when none are given: "smartTypography" (true when absent),
// "inlineFormattingDisabled" (true when absent), "disabledPrefixes", "multiLineBlocksDisabled"
// and "allowRemoteMedia" (true when absent) from `settings`, the process's typography locale.
[[nodiscard]] editor::assist::AppFindReplaceResolver::Options storedTableOptions(
    const kf::Defaults& settings);

// Whether some header title or some node's text holds "{" (so a cell may hold an embed).
[[nodiscard]] bool containsInlineEmbed(const std::vector<ItemNodePtr>& nodes,
                                       const std::vector<kf::Text>& columns);
// Whether a cell may hold an inline timer: some title or node text holds "{" followed (after
// spaces) by the default timer prefix ":" or the mapping's own, or some find replacement holds
// "{" (a replacement can make one). Otherwise no resolution of the table can give a timer.
[[nodiscard]] bool tableMayContainInlineTimers(const std::vector<ItemNodePtr>& nodes,
                                               const std::vector<kf::Text>& columns,
                                               const markup::PrefixMapping& mapping,
                                               const std::vector<markup::FindDirective>& directives);
// Whether some title, node text or replacement holds "[[".
[[nodiscard]] bool tableMayContainNoteLinks(const std::vector<ItemNodePtr>& nodes,
                                            const std::vector<kf::Text>& columns,
                                            const std::vector<markup::FindDirective>& directives);
// The note-link context of a table's cells: for a table that may hold note links, shown for a
// note with a vault path while a resolver is at hand, the note's path with the resolver's
// current generation and identity; none otherwise. `resolver` is borrowed and must outlive the
// context.
[[nodiscard]] std::optional<TableNoteLinkResolutionContext> tableNoteLinkResolution(
    const std::vector<ItemNodePtr>& nodes, const std::vector<kf::Text>& columns,
    const std::vector<markup::FindDirective>& directives,
    const std::optional<kf::Text>& currentNoteVaultPath, resolution::NoteLinkResolving* resolver);

// One cell of a resolved row as the host, the display build and the measurement use it.
namespace TableCellInlineResolver {
struct Cell {
  formatting::InlineContent content;
  std::vector<kf::Range> replacementDisplayRanges;
  std::vector<TableFormulaErrorPresentation> formulaErrors;
  bool operator==(const Cell&) const = default;
};
// One cell per content; a missing range or error list is an empty one, extra ones are ignored.
[[nodiscard]] std::vector<Cell> cells(
    const std::vector<formatting::InlineContent>& contents,
    const std::vector<std::vector<kf::Range>>& replacementDisplayRanges,
    const std::vector<std::vector<TableFormulaErrorPresentation>>& formulaErrors);
}  // namespace TableCellInlineResolver

// `range` without the white space and line breaks at its end; a no-break space or a surrogate
// stops the walk.
[[nodiscard]] kf::Range trimTrailingWhitespace(kf::Range range, kf::TextView text);

}  // namespace kestrow::rendered::tables
