#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/markup/CalloutDefinition.h"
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

// A stretch of a rendered sample line, set as its style says, in the line's colour unless the
// style has a colour of its own.
struct InlineSpan {
  enum class Style : uint8_t {
    plain,
    italic,
    bold,
    boldItalic,
    code,        // the monospaced design
    link,        // the link blue, underlined
    mathResult,  // semibold, in the math colour
    keyword,     // the code panels' four syntax colours
    number,
    function,
  };
  Style style = Style::plain;
  kf::Text text;

  bool operator==(const InlineSpan&) const = default;
};

using InlineSpans = std::vector<InlineSpan>;

// One row of a math panel.
struct MathPanelRow {
  enum class Kind : uint8_t {
    result,   // semibold, in the math colour
    label,    // the block's label in capitals, small and spaced out
    operand,  // the operator column, then the value
    total,    // a faint rule, then "=" and the total with its annotation
  };
  Kind kind = Kind::result;
  kf::Text text;
  // Operand rows: the operator, none for the first value.
  std::optional<kf::Text> op;
  // Total rows: "sum · 3 values".
  kf::Text annotation;

  bool operator==(const MathPanelRow&) const = default;
};

// One row of an example's rendered side.
struct RenderedRow {
  enum class Kind : uint8_t {
    heading,       // the title over a rule
    openTask,      // an empty circle, then the text
    doneTask,      // a check mark, then the text struck through
    note,          // the text in tertiary, italic
    callout,       // the text on the callout card of `callout`
    bullet,        // the marker of nesting level `number`, then the text
    numbered,      // "`number`.", then the text
    styledLine,    // `lines[0]`'s spans in secondary
    mediaEmbed,    // `label`, then a media tile of `symbol` captioned `text`
    timerEmbed,    // `label`, then a timer chip showing `text`
    timerChip,     // the timer symbol, the time `text` and the phase name `label`, if any
    timerPhases,   // `symbol`, the time `text`, the phase `label`, the counter `detail`, two dots
    alarm,         // the alarm symbol, the time of day `text` (left out when empty), `label`
    sinceDays,     // the hourglass, then the day counter `text`
    code,          // `lines` on a code panel
    math,          // `math`'s rows on a math card
    namedBlock,    // the label `label` over the open tasks `items`, indented
    mediaTile,     // a media tile of `symbol` captioned `text`
    table,         // a table card titled `detail` (none: no title) of `tableHeader`, `tableRows`
    footnoted,     // the text in the content font and the rendered text colour
    footer,        // a footnote footer line: 0.88 of the rendered size, secondary
    plainLine,     // the text verbatim in the content font, no item styling
    divider,       // the labelled divider of `label`
    noteMetadata,  // the sample note's metadata chips
    scopedPair,    // a heading `text` (or an open task `items[0]`) with the pill of a pair:
                   // key `label`, value `detail`
  };
  Kind kind = Kind::note;
  kf::Text text;
  // Bullets: the nesting level; numbered items: the number.
  int64_t number = 0;
  kf::Text label;
  std::optional<kf::Text> detail;
  // A symbol of the symbol catalogue.
  std::string symbol;
  std::optional<markup::CalloutDefinition> callout;
  std::vector<InlineSpans> lines;
  std::vector<MathPanelRow> math;
  std::vector<kf::Text> items;
  std::vector<std::string> tableHeader;
  std::vector<std::vector<std::string>> tableRows;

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
    subheading,    // subheadline, medium, in the sheet's text colour
    keyReference,  // the metadata key rows
    link,          // the key reference link to `address`
  };
  Kind kind = Kind::paragraph;
  SheetRuns runs;
  SheetExample example;
  // A link's address.
  std::string address;
  // Extra points above the block.
  double topPadding = 0;

  bool operator==(const SheetBlock&) const = default;
};

using SectionBlocks = std::vector<SheetBlock>;

// The runs' texts joined: the block as it reads.
[[nodiscard]] kf::Text joinedText(const SheetRuns& runs);

}  // namespace kestrow::cheatsheet
