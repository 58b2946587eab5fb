#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/rendered/Chunks.h"
#include "app/rendered/settings/CopyFormat.h"
#include "core/markup/FindDirective.h"
#include "core/math/MathEvaluator.h"
#include "platform/base/Text.h"

// The copy texts of multi-line blocks: callout, footnote, math and code blocks. Each is one
// text, its lines joined by "\n" with none at the end. A named block starts with its name: alone
// in plain text, else as a "##" heading ("###" when `deeper`, for blocks of groups outside the
// inline tier). Main thread.
namespace kestrow::clipboard {

using rendered::CodeCopyFormat;
using rendered::CopyFormat;
using rendered::ItemNodePtr;

// The name line of a block: the name in plain text, else "##" or "###" and the name.
[[nodiscard]] kf::Text blockNameLine(kf::TextView name, bool deeper, CopyFormat format);

// A named block as its header copies it: the name line, then one line per item with no
// indentation of the block's own. Items are numbered by `computeNumberedListOrdinals` of the
// block, as its card numbers them; media items give their image text without a resolved URL
// (vault pictures are looked up in `vault`); other lines are written with the two built-in
// callout definitions, never the user's; an item that copies as nothing leaves no line.
[[nodiscard]] kf::Text namedBlockCopyText(const kf::Text& name,
                                          const std::vector<ItemNodePtr>& items, bool deeper,
                                          const std::vector<markup::FindDirective>& findDirectives,
                                          const std::optional<std::filesystem::path>& vault,
                                          CopyFormat format);

// The items' display texts, each after "> " in every format but plain text (the application's
// markup included: a callout block always copies as what it shows).
[[nodiscard]] kf::Text calloutBlockCopyText(
    const std::vector<ItemNodePtr>& items, const std::optional<kf::Text>& name, bool deeper,
    const std::vector<markup::FindDirective>& findDirectives, CopyFormat format);
// The items' display texts, without a prefix in any format.
[[nodiscard]] kf::Text footnoteBlockCopyText(
    const std::vector<ItemNodePtr>& items, const std::optional<kf::Text>& name, bool deeper,
    const std::vector<markup::FindDirective>& findDirectives, CopyFormat format);

// The block's results: "## name" (the bare name in plain text and the application's markup),
// then one line per line of the block ("name = value" for assignments, the value alone for
// expressions, "raw (message)" for errors), then the aggregate line when `function` names one.
[[nodiscard]] kf::Text mathBlockCopyText(const std::vector<ItemNodePtr>& items,
                                         const std::optional<kf::Text>& name,
                                         const std::optional<kf::Text>& function,
                                         CopyFormat format);
// "sum = 12 (3 values)", "sum = $12 (3 values)", "sum: message"; the count text is localized
// with plural forms.
[[nodiscard]] kf::Text mathAggregateLine(const math::MathEvaluator::AggregateResult& aggregate);

// The document format a code copy is written in: `plain` plain text, `markdown` Markdown,
// `matchDocument` the document's.
[[nodiscard]] CopyFormat effectiveCodeFormat(CodeCopyFormat codeFormat, CopyFormat format);

// A code block in the format `codeFormat` chooses: plain text the name line and the lines; the
// application's markup the block between its doubled code prefix, with the language and name
// on the opening line and the find directives baked into the lines; every other format the name
// line and a "```" fence with the language.
[[nodiscard]] kf::Text codeBlockCopyText(const std::vector<ItemNodePtr>& items,
                                         const std::optional<kf::Text>& language,
                                         const std::optional<kf::Text>& name, bool deeper,
                                         const std::vector<markup::FindDirective>& findDirectives,
                                         CodeCopyFormat codeFormat, CopyFormat format);

}  // namespace kestrow::clipboard
