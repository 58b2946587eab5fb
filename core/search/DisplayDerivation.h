#pragma once

#include <optional>
#include <vector>

#include "core/formatting/SourceDisplayRangeMap.h"
#include "core/markup/ItemType.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Text.h"

// How an item's source becomes the display text that find directives search, with everything
// needed to write a replacement back into the source: the map between the two texts, the inline
// formatting spans that survive into the display, and the source ranges that must never be
// rewritten. Pure; safe on any thread.
namespace kestrow::search::FindReplaceEngine {

// An inline formatting run in item source coordinates, and where its content shows.
struct FormattingSpan {
  kf::Range sourceRange;  // markers included
  kf::Range sourceContentRange;
  kf::Range openingMarkerRange;
  kf::Range closingMarkerRange;
  kf::Text marker;  // "`", "*", "**" or "***"
  kf::Range displayRange;

  bool operator==(const FormattingSpan&) const = default;
};

// A note link, brace embed or inline metadata span, shown as a whole.
struct OpaqueSpan {
  kf::Range sourceRange;
  kf::Text display;
  bool protectsSourceFromBake = false;  // math embeds: their result cannot be edited in place

  bool operator==(const OpaqueSpan&) const = default;
};

struct DisplayDerivation {
  kf::Text text;
  formatting::SourceDisplayRangeMap map;
  std::vector<FormattingSpan> formattingSpans;
  std::vector<kf::Range> protectedSourceRanges;

  bool operator==(const DisplayDerivation&) const = default;
};

[[nodiscard]] DisplayDerivation deriveDisplay(kf::TextView source,
                                              std::optional<markup::ItemType> type,
                                              const EngineSettings& settings);

// `deriveDisplay` of `source` with its units `edited` replaced by `insertion`, made from
// `derivation`, the derivation of `source` (of any type, with `settings`), by moving what lies
// past the edit instead of deriving again. Nothing unless the edit is provably local, and the
// caller then derives: without typography or footnotes, the edit lies in one plain stretch,
// clear of every opaque span, protected range and brace pair, and either inside text the
// derivation shows unit for unit or taking one formatting run of plain text whole; neither the
// units it removes (but for that run's markers), the ones it inserts nor the units next to it
// are read by the span scan or the formatter. The span renderers are taken to read nothing but
// their span.
[[nodiscard]] std::optional<DisplayDerivation> splicedDerivation(
    const DisplayDerivation& derivation, kf::TextView source, kf::Range edited,
    kf::TextView insertion, const EngineSettings& settings);

// The text of `deriveDisplay(source, type, settings)` alone, without its map and spans, for a
// caller that only searches the display.
[[nodiscard]] kf::Text deriveDisplayText(kf::TextView source, std::optional<markup::ItemType> type,
                                         const EngineSettings& settings);

// Whether `text` holds none of the units an inline derivation reads, in one pass: "[" and "{"
// (either may open a span) when `spansMatter`, "*", "`" and "\\" (markers) when `markersMatter`.
[[nodiscard]] bool holdsNoInlineMarks(kf::TextView text, bool spansMatter, bool markersMatter);

// Which of the units an inline derivation reads `text` holds, found in one pass: `spans` for a
// "[" or "{", `markers` for a "*" or "`", `backslash` for a "\\". The pass ends at the first
// "[" or "{", with the others then left unread (false).
struct InlineMarks {
  bool spans = false;
  bool markers = false;
  bool backslash = false;

  bool operator==(const InlineMarks&) const = default;
};
[[nodiscard]] InlineMarks inlineMarksIn(kf::TextView text);

// Whether `deriveDisplayText(source, type, settings)` is `source` itself, told without deriving
// it: false may still be such a text (a scan then derives it), true never is anything else.
[[nodiscard]] bool displaysAsSource(kf::TextView source, std::optional<markup::ItemType> type,
                                    const EngineSettings& settings);

// The opaque spans of an item, by source location. Only running-text types (and untyped items)
// have any: in a table or a code line, links and embeds are ordinary text.
[[nodiscard]] std::vector<OpaqueSpan> opaqueSpans(kf::TextView source,
                                                  std::optional<markup::ItemType> type,
                                                  const EngineSettings& settings);

// The source ranges of the math embeds of `source`, whatever the item type.
[[nodiscard]] std::vector<kf::Range> mathEmbedRanges(kf::TextView source,
                                                     const EngineSettings& settings);

}  // namespace kestrow::search::FindReplaceEngine
