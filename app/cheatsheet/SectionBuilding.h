#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/SheetBlocks.h"
#include "app/cheatsheet/StyledText.h"

// The small pieces the section builders make their blocks of.
namespace kestrow::cheatsheet::building {

inline SheetRun proseRun(kf::Text text) {
  return {.kind = SheetRun::Kind::prose, .text = std::move(text)};
}
inline SheetRun codeRun(kf::Text text) {
  return {.kind = SheetRun::Kind::code, .text = std::move(text)};
}
// The type's prefix label: bold, monospaced, in the type's colour.
inline SheetRun labelRun(const CheatSheetView& view, markup::ItemType type) {
  PrefixLabel prefix = view.prefixLabel(type);
  return {.kind = SheetRun::Kind::prefix, .text = std::move(prefix.text), .color = prefix.color};
}
// Bold and monospaced in `color`, or in the block's colour when there is none.
inline SheetRun boldCodeRun(kf::Text text, std::optional<themes::PlatformColor> color) {
  return {.kind = SheetRun::Kind::prefix, .text = std::move(text), .color = std::move(color)};
}

// The type's plain prefix, empty when it has none.
inline std::string plainPrefix(const CheatSheetView& view, markup::ItemType type) {
  return kf::toUtf8(view.prefixMapping.prefixForType(type));
}
// A typed line: the plain prefix, a space and the rest.
inline std::string typedLine(const CheatSheetView& view, markup::ItemType type,
                             std::string_view rest) {
  return plainPrefix(view, type) + " " + std::string(rest);
}

inline SheetBlock paragraphBlock(SheetRuns runs, double topPadding = 0) {
  return {.kind = SheetBlock::Kind::paragraph, .runs = std::move(runs), .topPadding = topPadding};
}
inline SheetBlock captionBlock(SheetRuns runs, double topPadding = 0) {
  return {.kind = SheetBlock::Kind::caption, .runs = std::move(runs), .topPadding = topPadding};
}
inline SheetBlock exampleBlock(SheetExample value) {
  return {.kind = SheetBlock::Kind::example, .example = std::move(value)};
}

// The pieces of a fixed explanation as runs: monospaced pieces as code, the rest as prose.
inline SheetRuns runsOf(const StyledText& text) {
  SheetRuns runs;
  for (const StyledPiece& piece : text) {
    runs.push_back(piece.style == PieceStyle::monospaced ? codeRun(piece.text)
                                                         : proseRun(piece.text));
  }
  return runs;
}

inline RenderedRow textRow(RenderedRow::Kind kind, kf::Text text) {
  return {.kind = kind, .text = std::move(text)};
}
inline RenderedRow headingRow(kf::Text title) {
  return textRow(RenderedRow::Kind::heading, std::move(title));
}
inline RenderedRow taskRow(kf::Text text, bool done = false) {
  return textRow(done ? RenderedRow::Kind::doneTask : RenderedRow::Kind::openTask, std::move(text));
}
inline RenderedRow calloutRow(kf::Text text, const markup::CalloutDefinition& definition) {
  return {.kind = RenderedRow::Kind::callout, .text = std::move(text), .callout = definition};
}
inline RenderedRow styledLineRow(InlineSpans spans) {
  return {.kind = RenderedRow::Kind::styledLine, .lines = {std::move(spans)}};
}
inline InlineSpan span(kf::Text text, InlineSpan::Style style = InlineSpan::Style::plain) {
  return {.style = style, .text = std::move(text)};
}

}  // namespace kestrow::cheatsheet::building
