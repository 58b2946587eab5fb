#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/rendered/RenderedSection.h"
#include "core/formatting/InlineExportContext.h"
#include "core/formatting/TypographyLocale.h"
#include "core/interchange/TagSpaceHandling.h"
#include "core/markup/CalloutDefinition.h"
#include "core/markup/ItemType.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataValues.h"
#include "core/math/MathEvaluator.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

class ExportTexts;

// The dialect of the rendered markup export; the values are fixed (destinations store them).
enum class RenderedMarkupFlavor : uint8_t {
  plain = 0,     // the application's own copies; every destination not listed below
  obsidian = 1,  // callout syntax, inline math in single dollars
  iaWriter = 2,  // highlight marks, dollar-wrapped math, no video
  bear = 3,      // highlight marks
  ulysses = 4,   // check-box characters, display math, blank line after block names
  notion = 5,    // written like `plain`
};

// A destination's metadata options for the front matter of an exported note.
struct FrontMatterOptions {
  // 1: YAML in the obsidian dialect; 2: YAML in the standard dialect; anything else: none.
  uint8_t frontmatter = 0;
  interchange::InlineTagSyntax inlineTagSyntax = interchange::InlineTagSyntax::none;
  interchange::TagSpaceHandling tagSpaceHandling = interchange::TagSpaceHandling::replaceWithDash;
  // Whether pairs of no reserved key go into the YAML.
  bool emitArbitraryPairs = false;

  bool operator==(const FrontMatterOptions&) const = default;
};

// The item types an export writes as a line of their own lowered text (tasks, highlights,
// quotations, callouts, bullets, numbered items, escapes and plain text); media, math and rules
// have lines of their own making, and the other types none.
[[nodiscard]] bool isTextLineItemType(markup::ItemType type);

// The lines joined by "\n", without one after the last.
[[nodiscard]] kf::Text joinedLines(const std::vector<kf::Text>& lines);

// The header an export prints above a group: none for inline groups; "Tasks" for tasks; the
// callout's name (or its built-in default) for quote-like groups, "Callout" when no definition
// has the id; else the type's raw value capitalized word by word ("Plaintext", "Writeto").
[[nodiscard]] std::optional<kf::Text> headerTitle(
    const CategoryGroup& group, const std::vector<markup::CalloutDefinition>& definitions);
// The definition of the group's callout id ("highlight"/"quotation" for those groups without
// one); none for other groups and unknown ids.
[[nodiscard]] std::optional<markup::CalloutDefinition> groupCalloutDefinition(
    const CategoryGroup& group, const std::vector<markup::CalloutDefinition>& definitions);
// The same for one item.
[[nodiscard]] std::optional<markup::CalloutDefinition> calloutDefinition(
    const document::ItemNode& item, const std::vector<markup::CalloutDefinition>& definitions);

// "> [!kind] title" ("> [!kind]" without a title): kind is the group's callout id with
// "highlight" read "important" and "quotation" "quote", or "note" without a definition.
[[nodiscard]] kf::Text obsidianCalloutHeader(
    const CategoryGroup& group, const std::optional<kf::Text>& title,
    const std::vector<markup::CalloutDefinition>& definitions);
// The kind written for a callout id in "> [!kind]".
[[nodiscard]] kf::Text obsidianCalloutKind(kf::TextView calloutId);

// Appends "**name**  " (a Markdown line break), or in `ulysses` "**name**" and an empty line.
void namedBlockMarkdownLine(kf::TextView name, RenderedMarkupFlavor flavor,
                            std::vector<kf::Text>& lines);

// A math number: at most 6 fraction digits.
[[nodiscard]] kf::Text mathNumberText(double value);
// The number and its unit: a currency symbol directly before it, any other unit after a space.
[[nodiscard]] kf::Text mathQuantityText(double value, std::string_view unit,
                                        const ExportTexts& texts);

// One math-block line as Markdown: "name = value" or the value alone, errors as
// "raw (message)"; results (not errors) wrapped in "$" for `obsidian`, "$$" for `iaWriter` and
// `ulysses`.
[[nodiscard]] kf::Text mathLineMarkdown(const math::MathEvaluator::BlockLineResult& line,
                                        RenderedMarkupFlavor flavor, const ExportTexts& texts);
// The same texts escaped for HTML; an error ends in a red, parenthesised message.
[[nodiscard]] kf::Text mathLineHTML(const math::MathEvaluator::BlockLineResult& line,
                                    const ExportTexts& texts);

// "<hN>text</hN>" with N clamped to 1…6 and the text escaped.
[[nodiscard]] kf::Text headingHTML(kf::TextView text, int64_t level);
// "&", "<", ">" and the double quote as entities (and non-ASCII as character references).
[[nodiscard]] kf::Text escapeHTML(kf::TextView text);

// The lines before an exported note's body: YAML front matter (not when appending to a daily
// note), then the inline tag line followed by an empty line. None when there are no lines.
[[nodiscard]] std::optional<std::vector<kf::Text>> frontMatterLines(
    const markup::MetadataValues& metadata, const FrontMatterOptions& options,
    bool appendToDailyNote,
    const markup::MetadataDateContext& dateContext = markup::MetadataDateContext::current());

// An item text as HTML with the typographic transforms of `locale`.
[[nodiscard]] kf::Text smartTypographyHTML(kf::TextView text, bool inlineFormattingDisabled,
                                           const formatting::InlineExportContext& context,
                                           const formatting::TypographyLocale& locale);
// A plain text with the typographic transforms of `locale`; inline code stays as written.
// `trimTrailing` drops the blanks at its end.
[[nodiscard]] kf::Text smartTypographyText(kf::TextView text, bool trimTrailing,
                                           const formatting::TypographyLocale& locale);

}  // namespace kestrow::rendered
