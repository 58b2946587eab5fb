#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

// A section's content as data: paragraphs and captions made of runs, and examples (the lines
// as typed and a description of their rendered side). The sheet's widgets draw it in order.
namespace kestrow::cheatsheet {

struct SheetRun {
  enum class Kind : uint8_t {
    prose,   // localized text in the block's font and colour
    prefix,  // a prefix label: bold, monospaced, in `color`
    code,    // plain monospaced text in the block's colour
  };
  Kind kind = Kind::prose;
  kf::Text text;
  // Set for prefix runs.
  std::optional<themes::PlatformColor> color;

  bool operator==(const SheetRun&) const = default;
};

using SheetRuns = std::vector<SheetRun>;

// One row of an example's rendered side.
struct RenderedRow {
  enum class Kind : uint8_t {
    heading,   // the title over a rule
    openTask,  // an empty circle, then the text
    doneTask,  // a check mark, then the text struck through
    note,      // the text in tertiary, italic
  };
  Kind kind = Kind::note;
  kf::Text text;

  bool operator==(const RenderedRow&) const = default;
};

struct SheetExample {
  // UTF-8, top to bottom; an empty line stays one line high.
  std::vector<std::string> lines;
  std::vector<RenderedRow> rendered;
  // Points between the rendered rows.
  double renderedSpacing = 4;

  bool operator==(const SheetExample&) const = default;
};

struct SheetBlock {
  enum class Kind : uint8_t {
    paragraph,  // content font, secondary
    caption,    // caption font, tertiary
    example,
  };
  Kind kind = Kind::paragraph;
  SheetRuns runs;
  SheetExample example;
  // Extra points above the block.
  double topPadding = 0;

  bool operator==(const SheetBlock&) const = default;
};

using SectionBlocks = std::vector<SheetBlock>;

// The runs' texts joined: the block as it reads.
[[nodiscard]] kf::Text joinedText(const SheetRuns& runs);

}  // namespace kestrow::cheatsheet
