/*
 * Plans how a note is squashed and carries the plan out on its text. Planning first collects the
 * lines of removed items, then bakes the replacing find directives, dropping those that fail and
 * baking again, and then rewrites completion and move directives so that they still name the tasks
 * whose text changed. The plan holds line numbers of the original text, with deletions winning
 * over rewrites. Applying it rewrites lines first, deletes afterwards, and finally closes up the
 * blank lines left around each deletion.
 */
#include "core/resolution/squash/SquashPlanner.h"

#include <algorithm>
#include <cstddef>
#include <ranges>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/formatting/InlineFormatter.h"
#include "core/markup/Tokenizer.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FuzzyMatcher.h"
#include "platform/base/Lines.h"
#include "platform/base/Whitespace.h"

namespace kestrow::resolution::SquashPlanner {

namespace {

using document::ItemNode;
using document::NodeRef;
using markup::FindDirective;
using markup::ItemType;

// Adds a removed item's lines: from its start line up to its end (a range ending at column 0
// of a line stops before that line), at least the start line, and its removal's line.
void addRemovedItem(const ItemNode& item, Plan& plan) {
  if (!item.isRemoved()) return;
  ++plan.removedItemCount;
  const document::SourceRange& range = item.range();
  const int64_t end = range.end.column > 0 ? range.end.line + 1 : range.end.line;
  for (int64_t line = std::max<int64_t>(range.start.line, 0);
       line < std::max(range.start.line + 1, end); ++line) {
    plan.lineIndices.insert(line);
  }
  if (const auto removal = item.removedByLine(); removal && *removal >= 0) {
    plan.lineIndices.insert(*removal);
  }
}

// Copies the line views into owned strings, so that lines can be replaced or moved without
// touching the source text.
std::vector<kf::Text> splitLines(kf::TextView text) {
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  return lines;
}

// The lines of the find items whose " @ " clause belongs to their term; only worth computing
// when some find item has such a clause.
std::set<int64_t> clauseAsPayloadLines(const std::vector<ItemNode*>& items,
                                       const PlanSettings& settings) {
  const bool anyClause = std::ranges::any_of(items, [](const ItemNode* item) {
    return item->type() == ItemType::find && item->contentRawText().find(u" @ ") != kf::Text::npos;
  });
  if (!anyClause) return {};
  // The reading is decided from all items, not just the find items, so each one is recorded with
  // its line, type and content.
  std::vector<search::FindReplaceEngine::NoteLineItem> records;
  records.reserve(items.size());
  for (const ItemNode* item : items) {
    records.push_back({.lineNumber = item->lineNumber(),
                       .itemType = item->type(),
                       .content = item->contentRawText()});
  }
  return search::FindReplaceEngine::payloadReadingFindLines(records, settings.prefixMapping,
                                                            settings.inlineFormattingDisabled);
}

// Keeps the order of the items, which is also the order in which replacements are later repeated
// on directive texts. The line number serves as a directive's identity in all the sets of the plan
// and the outcome.
std::vector<FindDirective> parseFindDirectives(const std::vector<ItemNode*>& items,
                                               const PlanSettings& settings) {
  const std::set<int64_t> payloadLines = clauseAsPayloadLines(items, settings);
  std::vector<FindDirective> directives;
  for (const ItemNode* item : items) {
    if (item->type() != ItemType::find || item->isRemoved() || item->contentRawText().empty()) {
      continue;
    }
    directives.push_back(FindDirective::parse(item->contentRawText(), settings.prefixMapping,
                                              item->lineNumber(), settings.inlineFormattingDisabled,
                                              payloadLines.contains(item->lineNumber())));
  }
  return directives;
}

// The passes after the first drop the directives that could not be baked everywhere, until a
// pass bakes all that remain. A handler that reports lines of no remaining directive cannot make
// it loop: such a pass excludes nothing new and ends the passes.
struct BakeResult {
  BakeOutcome outcome;
  std::set<int64_t> excludedLines;
};

// Takes the directives by value because it erases from them. The excluded lines accumulate over
// the passes, while the outcome is replaced by each new pass, since the old one may hold rewrites
// made by a directive that has just been dropped.
BakeResult bakeExcludingUnbakeable(std::vector<FindDirective> directives,
                                   const BakeContext& context) {
  BakeResult result{.outcome = bakeDocument(directives, context)};
  while (!result.outcome.unbakedLines.empty()) {
    result.excludedLines.insert(result.outcome.unbakedLines.begin(),
                                result.outcome.unbakedLines.end());
    const std::size_t erased = std::erase_if(directives, [&](const FindDirective& directive) {
      return result.excludedLines.contains(directive.lineNumber);
    });
    // Each further pass needs at least one directive fewer, which bounds the number of passes by
    // the number of directives.
    if (erased == 0) break;
    result.outcome = bakeDocument(directives, context);
  }
  return result;
}

// `text` with every case-insensitive occurrence of `term` replaced by `replacement` as written.
kf::Text replaceOccurrences(kf::TextView text, kf::TextView term, kf::TextView replacement) {
  kf::Text result(text);
  const auto ranges = search::FindReplaceEngine::matches(term, text);
  // Goes from the last match to the first, because the ranges are positions in the original text.
  // Replacing "x" by "yy" in "axbx" changes position 3 first, so position 1 is still right; the
  // other way round, the second match would have moved.
  for (const kf::Range& range : std::views::reverse(ranges)) {
    result.replace(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length),
                   replacement);
  }
  return result;
}

// The task a completion or move directive names, when it names exactly one.
std::optional<document::NodeID> retargetedTask(const ItemNode& item) {
  const auto& references = item.references();
  // Looks for the first reference of the kind that fits the item's type. If its target is anything
  // but resolved, no task is returned and the directive's line is left as it is.
  const auto reference = std::ranges::find_if(references, [&](const NodeRef& ref) {
    return item.type() == ItemType::completion
               ? std::holds_alternative<NodeRef::Kind::Completion>(ref.kind.value)
               : std::holds_alternative<NodeRef::Kind::Move>(ref.kind.value);
  });
  if (reference == references.end()) return std::nullopt;
  const auto* resolved = std::get_if<NodeRef::Resolution::Resolved>(&reference->target.value);
  if (resolved == nullptr) return std::nullopt;
  return resolved->id;
}

// The serializer writes a bare line, but a CR-LF line must keep its CR. The parser read that CR
// as a trailing blank of the content; the blank, which the new line then repeats, gives way to it.
kf::Text keepingCarriageReturn(kf::Text newLine, kf::TextView oldContent, kf::TextView oldLine) {
  // With the old line "done: milk\r", old content "milk " and new line "done: oats ", the result
  // is "done: oats\r". If the old line had a real blank before its CR, the new line's blank is
  // kept.
  if (!oldLine.ends_with(u'\r') || newLine.ends_with(u'\r')) return newLine;
  oldLine.remove_suffix(1);
  if (oldContent.ends_with(u' ') && !oldLine.ends_with(u' ') && newLine.ends_with(u' ')) {
    newLine.pop_back();
  }
  newLine.push_back(u'\r');
  return newLine;
}

// Borrows everything for the length of one retargeting call; the objects behind the references
// must stay alive and unmoved until it returns.
struct RetargetContext {
  const std::vector<FindDirective>& activeDirectives;
  const BakeOutcome& outcome;
  const Plan& base;
  const std::vector<kf::Text>& lines;
  const PlanSettings& settings;
};

// The new line of a completion or move directive whose task was rewritten, when the directive's
// text changes under the same replacements and still names the baked task.
std::optional<kf::Text> retargetedLine(const ItemNode& item, const RetargetContext& context) {
  // The line number must already be checked against the note's lines, as the last step here
  // indexes them without a test.
  const auto task = retargetedTask(item);
  if (!task) return std::nullopt;
  const auto rewritten = context.outcome.rewrittenTasks.find(*task);
  if (rewritten == context.outcome.rewrittenTasks.end()) return std::nullopt;

  kf::Text text = item.contentRawText();
  for (const FindDirective& directive : context.activeDirectives) {
    // Only directives that matched this very task are repeated. Others might also find their term
    // in the directive's text and would pull it away from the task.
    if (!rewritten->second.matchedFindLines.contains(directive.lineNumber)) continue;
    if (!directive.replacement || directive.searchTerm.empty()) continue;
    text = replaceOccurrences(text, directive.searchTerm, *directive.replacement);
  }
  // Gives up when nothing changed or when the new text no longer matches the baked task; the old
  // line then stays.
  if (text == item.contentRawText() ||
      !directiveStillMatches(text, rewritten->second.bakedText,
                             context.settings.inlineFormattingDisabled)) {
    return std::nullopt;
  }
  kf::Text line = item.withPlainText(std::move(text))->lineText(context.settings.prefixMapping);
  return keepingCarriageReturn(std::move(line), item.contentRawText(),
                               context.lines[static_cast<std::size_t>(item.lineNumber())]);
}

// Runs after baking and writes into the same map, so for a completion or move line that was baked
// too, the retargeted line replaces the baked one.
void retargetDirectives(const std::vector<ItemNode*>& items, const RetargetContext& context,
                        std::map<int64_t, kf::Text>& rewrites) {
  for (const ItemNode* item : items) {
    if (item->type() != ItemType::completion && item->type() != ItemType::move) continue;
    const int64_t line = item->lineNumber();
    if (line < 0 || line >= std::ssize(context.lines)) continue;
    // A line to be deleted needs no new text.
    if (context.base.lineIndices.contains(line)) continue;
    if (auto newLine = retargetedLine(*item, context)) rewrites[line] = std::move(*newLine);
  }
}

bool isBlank(kf::TextView line) { return kf::trimmedWhitespaceAndNewlinesView(line).empty(); }

// Drops the blank lines meeting at each deletion point but one, and all of them where no
// non-blank line stands above.
std::vector<kf::Text> collapseBlankRuns(std::vector<kf::Text> kept,
                                        const std::vector<std::size_t>& gaps) {
  // A gap is the number of kept lines before a deletion. For kept lines "a", "", "", "b" and gap
  // 2, the run spans indices 1 and 2; index 1 stays and index 2 is dropped. Blank runs that touch
  // no gap are left alone.
  std::vector<bool> marked(kept.size(), false);
  for (const std::size_t gap : gaps) {
    std::size_t above = gap;
    while (above > 0 && isBlank(kept[above - 1])) --above;
    std::size_t below = gap;
    while (below < kept.size() && isBlank(kept[below])) ++below;
    // No blank line on either side of the gap, so there is nothing to drop.
    if (above >= below) continue;
    // When the run reaches the top of the text, it starts at 0 and no blank survives; otherwise
    // the first blank is spared.
    for (std::size_t index = above == 0 ? 0 : above + 1; index < below; ++index) {
      marked[index] = true;
    }
  }
  std::vector<kf::Text> result;
  result.reserve(kept.size());
  for (std::size_t index = 0; index < kept.size(); ++index) {
    if (!marked[index]) result.push_back(std::move(kept[index]));
  }
  return result;
}

}  // namespace

// Collects deletions without any baking. A block's delimiter lines go only when it has items and
// all of them are removed; a block that was empty to begin with keeps its delimiters.
Plan removalPlan(const document::DocumentNode& document) {
  Plan plan;
  for (const document::Node& node : document.children()) {
    if (const ItemNode* item = node.item()) {
      addRemovedItem(*item, plan);
      continue;
    }
    const document::BlockNode& block = *node.block();
    const auto& inner = block.innerItems();
    for (const auto& item : inner) addRemovedItem(*item, plan);
    const bool allRemoved = !inner.empty() && std::ranges::all_of(inner, [](const auto& item) {
      return item->isRemoved();
    });
    if (!allRemoved) continue;
    // A negative line is not a place in the note and is skipped, as for the closing delimiter.
    if (block.openDelimiter().line >= 0) plan.lineIndices.insert(block.openDelimiter().line);
    if (const auto close = block.closeDelimiter(); close && close->line >= 0) {
      plan.lineIndices.insert(close->line);
    }
  }
  return plan;
}

// The steps depend on each other: baking needs the removal plan to skip deleted lines, and
// retargeting needs the tasks rewritten by the final pass.
Plan plan(const document::DocumentNode& document, kf::TextView text, const PlanSettings& settings,
          const BakeHandler& handler) {
  Plan base = removalPlan(document);
  const std::vector<kf::Text> lines = splitLines(text);
  const std::vector<ItemNode*> items = document.flattenedItems();

  const std::vector<FindDirective> directives = parseFindDirectives(items, settings);
  std::set<int64_t> replacing;
  for (const FindDirective& directive : directives) {
    if (directive.replacement) replacing.insert(directive.lineNumber);
  }
  // Without a replacing directive the handler is not called and the plan consists of the removals
  // alone.
  if (replacing.empty()) return base;

  const BakeContext context{.replacingLines = replacing,
                            .removalPlan = base,
                            .footnoteOrdinals = settings.footnoteOrdinals,
                            .handler = handler,
                            .lines = lines,
                            .document = document,
                            .defaultTableFormat = settings.defaultTableFormat};
  const BakeResult baked = bakeExcludingUnbakeable(directives, context);

  // Starts again from the full list because the baking loop worked on its own copy. Excluded
  // directives must not be repeated on completion and move lines either, as their replacements are
  // absent from the tasks.
  std::vector<FindDirective> active = directives;
  std::erase_if(active, [&](const FindDirective& directive) {
    return baked.excludedLines.contains(directive.lineNumber);
  });
  std::map<int64_t, kf::Text> rewrites = baked.outcome.lineRewrites;
  retargetDirectives(items,
                     RetargetContext{.activeDirectives = active,
                                     .outcome = baked.outcome,
                                     .base = base,
                                     .lines = lines,
                                     .settings = settings},
                     rewrites);

  Plan result{.removedItemCount = base.removedItemCount};
  // An excluded directive stays in the note even if a misbehaving handler still reports it.
  for (const int64_t line : baked.outcome.matchedLines) {
    if (!baked.excludedLines.contains(line)) result.spentFindLineIndices.insert(line);
  }
  // Moved out only now, since baking and retargeting read the base plan by reference.
  result.lineIndices = std::move(base.lineIndices);
  result.lineIndices.insert(result.spentFindLineIndices.begin(), result.spentFindLineIndices.end());
  for (auto& [line, rewrite] : rewrites) {
    // Keeps the two parts of the plan disjoint, so that no line is both rewritten and deleted.
    if (!result.lineIndices.contains(line)) result.lineRewrites.emplace(line, std::move(rewrite));
  }
  return result;
}

// Rewrites must come before deletions, because both use line numbers of the original text and
// deleting shifts the lines that follow. Line numbers outside the text have no effect.
kf::Text apply(const Plan& plan, kf::TextView text) {
  if (plan.isEmpty()) return kf::Text(text);
  std::vector<kf::Text> lines = splitLines(text);
  for (const auto& [line, rewrite] : plan.lineRewrites) {
    if (line >= 0 && line < std::ssize(lines)) lines[static_cast<std::size_t>(line)] = rewrite;
  }
  if (plan.lineIndices.empty()) return kf::joinLines(lines);

  std::vector<kf::Text> kept;
  std::vector<std::size_t> gaps;  // ascending, each once
  kept.reserve(lines.size());
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (!plan.lineIndices.contains(static_cast<int64_t>(index))) {
      kept.push_back(std::move(lines[index]));
    } else if (gaps.empty() || gaps.back() != kept.size()) {
      gaps.push_back(kept.size());
    }
  }
  return kf::joinLines(collapseBlankRuns(std::move(kept), gaps));
}

// Compares the texts as displayed, so formatting marks in one of them do not prevent a match,
// unless inline formatting is disabled and the raw texts count. The argument order matters: the
// directive's words are the prefixes looked for, in order, in the task's words.
bool directiveStillMatches(kf::TextView directiveText, kf::TextView taskText,
                           bool inlineFormattingDisabled) {
  const auto displayed = [&](kf::TextView text) {
    return inlineFormattingDisabled ? kf::Text(text)
                                    : formatting::InlineFormatter::cachedParse(text)->text();
  };
  return search::FuzzyMatcher::isOrderedPrefixMatch(
      markup::Tokenizer::foldedWords(displayed(directiveText)),
      markup::Tokenizer::foldedWords(displayed(taskText)));
}

}  // namespace kestrow::resolution::SquashPlanner
