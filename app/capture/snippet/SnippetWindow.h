#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/rendered/Chunks.h"
#include "app/rendered/SectionBuilder.h"
#include "app/capture/snippet/SnippetRow.h"
#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"

namespace kestrow::resolution {
class NoteLinkResolving;
}

namespace kestrow::capture {

// The parse options the capture bar hands the snippet: the disabled prefixes and the three
// parse flags.
struct CaptureBarSyncOptions {
  markup::ItemTypeSet lockedTypes;
  bool blocksDisabled = false;
  bool inlineFormattingDisabled = false;
  bool completionDeletesTask = false;

  bool operator==(const CaptureBarSyncOptions&) const = default;
};

// The window of the snippet and the note's find directives.
struct WindowPayload {
  std::vector<rendered::ChunkValue> chunkNodes;  // in note order
  std::vector<markup::FindDirective> findDirectives;

  bool operator==(const WindowPayload&) const = default;
};

// What one computation of the snippet gives.
struct WindowOutcome {
  enum class Kind : uint8_t { empty, ok, noNote };
  Kind kind = Kind::empty;
  WindowPayload payload;  // ok only

  static WindowOutcome empty() { return {}; }
  static WindowOutcome ok(WindowPayload payload) { return {Kind::ok, std::move(payload)}; }
  static WindowOutcome noNote() { return {Kind::noNote, {}}; }

  bool operator==(const WindowOutcome&) const = default;
};

// How the note is laid out: the display preference of the note, else the vault's defaults.
struct SnippetLayoutInputs {
  rendered::CategoryLists categories;
  markup::TableFormat tableFormat = markup::TableFormat::kestrow;

  bool operator==(const SnippetLayoutInputs& other) const {
    return categories.hidden == other.categories.hidden &&
           categories.order == other.categories.order &&
           categories.uplifted == other.categories.uplifted &&
           categories.downcast == other.categories.downcast && tableFormat == other.tableFormat;
  }
};

// ---- The snippet's pure steps. Main thread (they build and read item nodes).

// The note's comment lines as items (the projection leaves them out): id the bitwise complement
// of the line, the parsed content as one literal segment, range from column 0 to its length.
[[nodiscard]] std::vector<rendered::ItemNodePtr> snippetCommentItems(
    kf::TextView noteText, const markup::PrefixMapping& prefixMapping, bool blocksDisabled);

// Builds the note as stored (a fresh sync engine under "__preview/baseline"), keeps the items
// to show and the note's comment lines, applies its find directives and cuts the window of at
// most `windowSize` rows from the end of the rendered layout. `noteLinks` (nullable, borrowed
// for the call) resolves the note's links, so that a line of one link to an existing note
// becomes a note card; it is only asked, nothing is recorded in it.
[[nodiscard]] WindowOutcome computeSnippetWindow(
    kf::TextView noteText, const markup::PrefixMapping& prefixMapping, int64_t windowSize,
    const CaptureBarSyncOptions& options, const SnippetLayoutInputs& layout,
    resolution::NoteLinkResolving* noteLinks = nullptr);

// The window from display nodes: sections as the rendered pane builds them, flattened into
// chunks (a section's heading first), trailing downcast chunks left out, then the last rows.
[[nodiscard]] WindowOutcome snippetWindowOf(const std::vector<rendered::ItemNodePtr>& displayNodes,
                                            std::vector<markup::FindDirective> findDirectives,
                                            int64_t windowSize, const SnippetLayoutInputs& layout);

// The items of a chunk (none for a preview) and its title rows (0 or 1).
[[nodiscard]] const rendered::ChunkItems& snippetChunkItems(const rendered::ChunkValue& chunk);
[[nodiscard]] int64_t snippetHeaderRowCount(const rendered::ChunkValue& chunk);
// Items plus title rows.
[[nodiscard]] int64_t snippetRowCount(const rendered::ChunkValue& chunk);

// Start line -> display number of the numbered-list ordinals of `items`.
[[nodiscard]] std::map<int64_t, int64_t> snippetDisplayNumbers(
    const std::vector<rendered::ItemNodePtr>& items);
// One row per shown item, a title row per titled block with items, a card in place of a loose
// item whose line has a link or note preview.
[[nodiscard]] std::vector<SnippetRow> snippetRows(const std::vector<rendered::ChunkValue>& chunks);

}  // namespace kestrow::capture
