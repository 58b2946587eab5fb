#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/formatting/InlineSegment.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Text.h"

// The find-and-replace engine: find directives highlight or replace the case-insensitive
// occurrences of their term in the display text of the items on earlier lines. It keeps no
// state; every function may run on any thread, concurrently with itself.
namespace kestrow::search {
class FindTermIndex;
}  // namespace kestrow::search

namespace kestrow::search::FindReplaceEngine {
class DisplayDerivationCache;
class RewriteTailCache;
}  // namespace kestrow::search::FindReplaceEngine

namespace kestrow::search::FindReplaceEngine {

// Every case-insensitive occurrence of `term` in `text` (no locale, no diacritic folding,
// canonically equivalent forms match), left to right and never overlapping; ranges are in
// `text` even where case mapping changes lengths ("ß" and "ss"). An empty term finds nothing.
[[nodiscard]] std::vector<kf::Range> matches(kf::TextView term, kf::TextView text);

// Whether `directive` reaches the item: a non-empty term, the item on an earlier line, of the
// directive's types, and inside its heading and block (localized case-insensitive containment).
[[nodiscard]] bool directiveApplies(const markup::FindDirective& directive, const ItemScope& scope);

// Applies `directives` to a text that already is display text (a rendered row's string).
[[nodiscard]] DisplayResolution resolveDisplay(kf::TextView displayText, const ItemScope& scope,
                                               const std::vector<markup::FindDirective>& directives,
                                               bool inlineFormattingDisabled);

// The default display of a brace embed: a math embed's result, a timer's duration as a clock,
// any other embed's content as written. `rawSource` is not read.
[[nodiscard]] kf::Text defaultInlineEmbedDisplay(const formatting::InlineEmbedSpan& embed,
                                                 kf::TextView rawSource);

// Applies `directives` (in note order) to one item given by its source: matches are found in
// the display text, and replacements are written back into the source wherever the rewritten
// source is proven to display as predicted; otherwise the directive, and every later one, acts
// on the display alone.
[[nodiscard]] Resolution resolveItem(kf::TextView source, const ItemScope& scope,
                                     const std::vector<markup::FindDirective>& directives,
                                     const EngineSettings& settings);

// The same result as `resolveItem` above, for `directives` indexed by `index` (built from
// exactly these directives, position for position): only the directives whose term can occur in
// the item's display text at their turn are looked at, and the display is derived once per
// state of the source rather than once per directive. Costs about one pass over the item however
// many directives there are.
[[nodiscard]] Resolution resolveItem(kf::TextView source, const ItemScope& scope,
                                     const std::vector<markup::FindDirective>& directives,
                                     const EngineSettings& settings, const FindTermIndex& index);

// The same result again, for a caller that already knows which directives reach the item: bit
// i % 64 of word i / 64 of `reaching` is directiveApplies(directives[i], scope), and no other
// test of the scope is made. Words too few for the directives make it the overload above.
// With `derivations` (made for this very `settings`), every display derivation goes through it:
// a caller resolving many items keeps one, and a source any of them meets again is not derived
// again.
[[nodiscard]] Resolution resolveItem(kf::TextView source, const ItemScope& scope,
                                     const std::vector<markup::FindDirective>& directives,
                                     const EngineSettings& settings, const FindTermIndex& index,
                                     std::span<const uint64_t> reaching,
                                     DisplayDerivationCache* derivations = nullptr);

// The display text of the same resolution, or nothing when no directive matched in the item:
// `displayText` where `matchedDirectiveLines` is not empty, for a caller that reads nothing
// else (the lines and ranges are not kept, which a long chain of rewrites pays for).
// With `tails` (made for these very `directives` and `settings`, else it is not read), an item
// that reaches a state another item resolved before ends as that one did, and the states this
// one passes through are kept for later items.
[[nodiscard]] std::optional<kf::Text> resolveItemDisplay(
    kf::TextView source, const ItemScope& scope,
    const std::vector<markup::FindDirective>& directives, const EngineSettings& settings,
    const FindTermIndex& index, std::span<const uint64_t> reaching,
    DisplayDerivationCache* derivations = nullptr, RewriteTailCache* tails = nullptr);

// Whether `resolveItemDisplay` of these very arguments is sure to give nothing, told without
// resolving, from one pass over an ASCII source: the source shows as itself (with typography,
// where the stylizer leaves it as it is), so the engine's first step searches it as written, and
// `index` names the term of no directive `reaching` names in it. False only means the item may
// match. For a caller that would otherwise look such an item up in a memo, or keep its answer
// there.
[[nodiscard]] bool findsNothing(kf::TextView source, std::optional<markup::ItemType> type,
                                const std::vector<markup::FindDirective>& directives,
                                const EngineSettings& settings, const FindTermIndex& index,
                                std::span<const uint64_t> reaching);

// The entry the application uses; the same as `resolveItem`.
[[nodiscard]] Resolution resolve(kf::TextView content, const ItemScope& scope,
                                 const std::vector<markup::FindDirective>& directives,
                                 const EngineSettings& settings);

// Whether `directive` finds its term in the display text of one of `candidates` it reaches.
[[nodiscard]] bool payloadReadingWins(const markup::FindDirective& directive,
                                      const std::vector<ScopedContent>& candidates,
                                      const EngineSettings& settings);

// The lines of the find items whose " @ " clause belongs to the search term: the whole text,
// clause included, occurs in an item on an earlier line that its type filter admits. Callers
// parse those lines with the clause read as payload.
[[nodiscard]] std::set<int64_t> payloadReadingFindLines(const std::vector<NoteLineItem>& items,
                                                        const markup::PrefixMapping& prefixMapping,
                                                        bool inlineFormattingDisabled);

}  // namespace kestrow::search::FindReplaceEngine
