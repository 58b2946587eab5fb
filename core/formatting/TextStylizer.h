#pragma once

#include <functional>
#include <vector>

#include "core/formatting/InlineExportContext.h"
#include "core/formatting/SourceDisplayRangeMap.h"
#include "core/formatting/StylizationRangeMap.h"
#include "core/formatting/TypographicTransforms.h"
#include "core/formatting/TypographyLocale.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {

// One stylization of a text.
struct StylizationResult {
  kf::Text text;
  // Colour swatches in the stylized text, by rising position.
  std::vector<StylizationAnnotation> annotations;
  // Source offsets → stylized offsets; per-unit source ranges when tracking was asked for.
  RangeMap rangeMap;
  // Whether the renderer may hyphenate the text; true for every stylization.
  bool enableHyphenation = true;

  bool operator==(const StylizationResult&) const = default;
};

struct MappedStylizationResult {
  StylizationResult result;
  SourceDisplayRangeMap sourceMap;  // source → stylized text

  bool operator==(const MappedStylizationResult&) const = default;
};

// How one text is stylized beyond its locale.
struct StylizeOptions {
  // Source ranges the transforms leave exactly as they are (inline code, note links, embeds,
  // inline metadata). Out-of-text, empty and overlapping ranges are normalised away.
  std::vector<kf::Range> protectedRanges;
  // The characters just before and after the text where it is embedded; they only sway quote and
  // apostrophe decisions. Not used when ranges are protected: each stretch between them takes its
  // context from the source around it.
  ContextCharacter precedingChar;
  ContextCharacter followingChar;
  // Drop the blanks at the end of the text (never blanks before or inside a protected range).
  bool trimTrailing = true;
};

enum class SourceTracking { none, perUnit };

enum class InlineFormatting { enabled, disabled };

}  // namespace kestrow::formatting

// Typographic display text: blank runs collapse; arrows, symbols and common fractions become
// their characters; hyphens between numbers en dashes, "x" and "-" between digits × and −;
// straight quotes the locale's marks; three dots an ellipsis, two hyphens an em dash; colour
// codes are reported as swatches. Every result carries a map from the source, so ranges computed
// on the typed text (formats, links, find matches) land on the stylized text. Stateless and safe
// on any thread; the patterns it uses are compiled once per process.
namespace kestrow::formatting::TextStylizer {

// Whether a stylization of `text` with `options` gives the text back as it is, each unit standing
// for itself: it holds none of the units a transform starts from (the slash of a fraction, a
// straight quote), no arrow or symbol (see `mayMatchIgnoringCase`), no hyphen next to a hyphen,
// between spaces or between units that may be parts of numbers, no three dots and no two blanks
// side by side, no "x" where a digit may stand, and no blank at its end when
// trailing blanks are trimmed. One pass over the units, no allocation. Colour codes are still
// reported as swatches by a stylization; this says nothing of them. False does not mean the text
// would change.
[[nodiscard]] bool leavesTextAsItIs(kf::TextView text, const StylizeOptions& options);

// The stylized text, its swatches and its shift map (no per-unit tracking).
[[nodiscard]] StylizationResult stylize(kf::TextView text, const TypographyLocale& locale,
                                        const StylizeOptions& options = {});

// The same stylization with per-unit tracking, and the exact source map built from it.
[[nodiscard]] MappedStylizationResult stylizeWithSourceMap(kf::TextView text,
                                                           const TypographyLocale& locale,
                                                           const StylizeOptions& options = {});

// The stylized text alone, for Markdown copies (no context characters).
[[nodiscard]] kf::Text toMarkdown(kf::TextView text, const TypographyLocale& locale,
                                  const std::vector<kf::Range>& protectedRanges, bool trimTrailing);

// An HTML fragment of an item text: inline code (unless inline formatting is off), note links,
// embeds and metadata are protected, the rest stylized with trailing blanks trimmed, then
// rendered through the inline HTML renderer with a colour swatch after each colour code.
[[nodiscard]] kf::Text toHTML(kf::TextView text, const TypographyLocale& locale,
                              InlineFormatting inlineFormatting,
                              const InlineExportContext& context);

// The stylization of the stretches between the protected ranges, each with the source characters
// around it as context; the protected text is kept unchanged and swatches are not looked for
// inside it. The context characters of `options` are not used.
[[nodiscard]] StylizationResult stylizeProtectingRanges(kf::TextView text,
                                                        const TypographyLocale& locale,
                                                        const StylizeOptions& options,
                                                        SourceTracking tracking);

// The ranges clamped to a source of `sourceLength` units, empty ones dropped, sorted by start and
// merged where they overlap or touch.
[[nodiscard]] std::vector<kf::Range> normalizeProtectedRanges(std::vector<kf::Range> ranges,
                                                              int64_t sourceLength);

// Turns a stylized text into HTML by `render` and puts a swatch span right after each annotated
// colour code: each code is marked in the text before rendering, so its swatch lands at the
// code's own place in the HTML, never inside a tag and never at an equal code elsewhere (an
// image's attribute, another embed). `render` must escape the text it writes (as the inline
// renderers do); when the marks do not come through it one for one, no swatch is added.
[[nodiscard]] kf::Text insertColorSwatchSpans(kf::TextView stylizedText,
                                              const std::vector<StylizationAnnotation>& annotations,
                                              const std::function<kf::Text(kf::TextView)>& render);

// The swatch written after a colour code: an inline-block circle of the colour.
[[nodiscard]] kf::Text colorSwatchSpan(const StylizationColor& color);

}  // namespace kestrow::formatting::TextStylizer
