#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

#include "core/document/EditEvent.h"
#include "core/document/NodeID.h"
#include "core/document/ParseOptions.h"
#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class MarkupParser;
}

namespace kestrow::document {

class DocumentNode;
class ItemNode;

// Why an edit cannot be applied to the live tree, which is then rebuilt from the text.
enum class FallbackReason {
  markedTextUpdate,
  blockDelimiterTouched,
  unmappableRange,
  structuralChange,
  oversizedEdit,
  externalReplacement,
};

// The case name ("blockDelimiterTouched"), as diagnostics print it.
std::string_view toString(FallbackReason reason);

// One line keeps its item, type and place; only its text changed.
struct ContentOnlyEdit {
  NodeID nodeID;
  kf::Text newRawLine;  // the whole line, prefix and indentation included
  int64_t lineNumber = 0;
  bool operator==(const ContentOnlyEdit&) const = default;
};

// A run of whole old lines outside every block is replaced.
struct WindowedEdit {
  int64_t firstLineBefore = 0;
  int64_t lastLineBefore = 0;  // inclusive
  int64_t lineCountDelta = 0;  // new line count minus old line count of the window
  std::vector<kf::Text> newLines;
  bool operator==(const WindowedEdit&) const = default;
};

// A run of whole old lines strictly inside one closed block is replaced by lines that neither
// open nor close a block: only that block's inner items change, later lines move.
struct BlockInnerEdit {
  NodeID blockID;
  int64_t firstLineBefore = 0;
  int64_t lastLineBefore = 0;  // inclusive
  int64_t lineCountDelta = 0;
  std::vector<kf::Text> newLines;
  bool operator==(const BlockInnerEdit&) const = default;
};

struct EditClass {
  std::variant<ContentOnlyEdit, WindowedEdit, BlockInnerEdit, FallbackReason> value;
  bool operator==(const EditClass&) const = default;
};

// Where an old line sits in the tree: an item's line (top-level or inner), or a block's opening
// or closing line. A blank line, a line of a block without an item or a line past the last node
// has no location.
struct NodeLocation {
  struct Item {
    ItemNode* node = nullptr;
    bool isInsideBlock = false;
    bool operator==(const Item&) const = default;
  };
  struct BlockDelimiter {
    bool operator==(const BlockDelimiter&) const = default;
  };
  std::variant<Item, BlockDelimiter> value;
  bool operator==(const NodeLocation&) const = default;
};

// What an applied edit touched; accumulated between sync passes with `formUnion`.
struct TouchedCategories {
  markup::ItemTypeSet types;
  bool lineStructureChanged = false;
  bool fellBackToFullRebuild = false;
  std::set<int64_t> touchedLines;  // lines changed in place (a windowed edit leaves it empty)
  std::set<int64_t> touchedNoteLinkLines;

  bool operator==(const TouchedCategories&) const = default;

  // The neutral value, and the one every fallen-back edit reports.
  static TouchedCategories empty() { return {}; }
  static TouchedCategories fullRebuild() { return {.fellBackToFullRebuild = true}; }

  void formUnion(const TouchedCategories& other);
};

// Decides how an editor edit can be applied to the live tree before the tree is touched: a
// change of one item's text, a re-parse of a window of whole top-level lines or of lines inside
// one block, or a fallback to a rebuild.
// Reads the tree and parses the new lines it must look at (through the parser's cache). Main
// thread only.
namespace EditClassifier {

// New lines are parsed under `options`, those the tree was read under: a line reads as the
// same item here as in a build of the edited text. `totalLinesAfter` and `sequence` are not
// consulted.
EditClass classify(const DocumentNode& document, const EditEvent& edit,
                   const markup::MarkupParser& parser, const ParseOptions& options);

std::optional<NodeLocation> locate(int64_t line, const DocumentNode& document);

// Whether a line without location lies strictly between a block's opening line and its closing
// line (or its range's end when unclosed).
bool liesInsideBlock(int64_t line, const DocumentNode& document);

}  // namespace EditClassifier

}  // namespace kestrow::document
