#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/editor/assist/AppFindReplaceResolver.h"
#include "app/rendered/settings/CopyFormat.h"
#include "core/markup/FindDirective.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::markup {
class CalloutStore;
}

// The copy text of one item of the rendered note, and the line rules every copy text shares.
// Main thread.
namespace kestrow::clipboard {

using rendered::CopyFormat;

// The item as it copies in `format`: its native markup line for `kestrow`; none for removals,
// timers, moves, write-tos, comments, finds and metadata (and for media, which copy through
// `imageCopyText`); a math item as "expression = result"; in plain text its display text (a
// rule the empty text); otherwise its Markdown line. `ordinal` is a numbered item's list number.
[[nodiscard]] std::optional<kf::Text> itemCopyText(
    const document::ItemNode& item, int64_t ordinal,
    const std::vector<markup::FindDirective>& findDirectives,
    const markup::CalloutStore& calloutStore, CopyFormat format);

// The item's text as the pane shows it after the note's find directives, under `options`,
// without the placeholders the pane draws inline chips and pictures at (each U+FFFC goes, with
// the spaces before it).
[[nodiscard]] kf::Text copyDisplayText(const document::ItemNode& item,
                                       const std::vector<markup::FindDirective>& findDirectives,
                                       const editor::assist::AppFindReplaceResolver::Options& options);

// The Markdown line of an item whose display text is `text`: tasks "- [ ] ", completions
// "- [x] ", bullets and numbered items indented two spaces per level, rules "---", plain and
// escaped text escaped, highlights, quotations and callouts quoted with their emphasis, every
// other type the text itself.
[[nodiscard]] kf::Text itemMarkdownLine(const document::ItemNode& item, kf::TextView text,
                                        int64_t ordinal, const markup::CalloutStore& calloutStore);

// A backslash before a line that would read as Markdown: one starting with "#", "-", "+", "*",
// ">", "|", "`" or "~", or with a run of numbers followed by ".".
[[nodiscard]] kf::Text escapeMarkdownLine(kf::TextView text);

// The text in the emphasis of the item's callout definition: "**" for the weight "medium",
// then "*" for italic; unchanged without a definition and for the quotation definition.
[[nodiscard]] kf::Text calloutEmphasis(kf::TextView text, const document::ItemNode& item,
                                       const markup::CalloutStore& calloutStore);

// A math item's display text with its result: "2 + 3 = 5", "price = $12", a date in ISO form;
// a conversion as "source = converted"; an error leaves the text as it is.
[[nodiscard]] kf::Text mathItemCopyText(kf::TextView text);

// The currency a unit names ("$", "€", "£", "¥"), whose symbol goes before the number; none for
// every other unit.
[[nodiscard]] std::optional<kf::Text> currencyFromSymbol(kf::TextView unit);

// A number and its unit as a copy writes them: a currency symbol directly before the number,
// any other unit after it and one space; at most 6 fraction digits.
[[nodiscard]] kf::Text copyQuantityText(double value, std::string_view unit);

}  // namespace kestrow::clipboard
