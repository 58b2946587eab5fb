// The comparisons of the sync differential tests (SyncRecomputeCompare.h).

#include "tests/app/sync/support/SyncRecomputeCompare.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/sync/NodeRenderSubhash.h"
#include "core/document/DocumentNode.h"
#include "core/formatting/InlineSegment.h"
#include "core/resolution/incremental/ResolutionFingerprint.h"
#include "platform/base/Hasher.h"

namespace kestrow::sync::synctest {

// The members are initialised in the order the header declares them, so `result` takes over
// `taken` first and the two copies are read from `result`, not from the moved-from argument.
// Declaring `result` below them would make them copy from a member not yet constructed.
HeldResult::HeldResult(SyncResult taken)
    : result(std::move(taken)), rows(result.nodes), processed(result.processedItems) {}

// The copies stand for the lists at construction. If a later sync adds, drops, replaces or
// reorders entries in a list this result still shares, the matching check fails. Both checks are
// non-fatal, so one failure doesn't hide the other.
void HeldResult::expectUnchanged() const {
  EXPECT_EQ(result.nodes.get(), rows);
  EXPECT_EQ(result.processedItems.get(), processed);
}

SyncEngine plainEngine() {
  return SyncEngine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
}

// The newline goes before each line but the first, so none is added at the end: {a, b} gives
// "a\nb" and {a, ""} gives "a\n". An empty list and a list of one empty line both give an empty
// text.
kf::Text joined(const Lines& lines) {
  kf::Text text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

namespace {

// What of a projected item the comparison reads: everything the render snapshot and the
// content hash read, but the identity of the item and of its block (two engines number their
// nodes independently).
struct ItemView {
  int64_t line = 0;
  markup::ItemType type{};
  kf::Text raw;
  // A hash of the item's content, used in place of a comparison part by part. A mismatch here with
  // equal `raw` means the same text was read into different inline content.
  uint64_t inlineContent = 0;
  bool removed = false;
  bool ignored = false;
  bool completed = false;
  std::optional<kf::Text> sectionHeading;
  std::optional<int64_t> sectionHeadingLine;
  // Only whether a parent block id exists; the id itself would differ between two engines over the
  // same text.
  bool inBlock = false;
  std::optional<kf::Text> blockGroup;
  std::optional<kf::Text> blockName;
  std::optional<kf::Text> blockLanguage;
  std::optional<kf::Text> ownLanguage;
  int64_t indent = 0;
  std::optional<kf::Text> callout;
  std::optional<kf::Text> display;
  std::optional<int64_t> removedBy;
  std::optional<int64_t> completedBy;

  // Compares every member, so a new field counts at once. It also needs its line in viewsOf, or
  // both sides hold the default and compare equal, and one in differingFields, or the failure
  // message won't name it.
  bool operator==(const ItemView&) const = default;
};

std::vector<ItemView> viewsOf(const SyncResult& result) {
  std::vector<ItemView> views;
  for (const auto& item : result.nodes) {
    // A new hasher for each item keeps the hash free of the items before it, so one changed item
    // doesn't mark all later ones.
    kf::Hasher hasher;
    formatting::hashInto(hasher, item->content());
    views.push_back(ItemView{.line = item->range().start.line,
                             .type = item->type(),
                             .raw = item->content().rawText,
                             .inlineContent = hasher.finish(),
                             .removed = item->isRemoved(),
                             .ignored = item->isIgnored(),
                             .completed = item->isCompleted(),
                             .sectionHeading = item->cachedSectionHeading(),
                             .sectionHeadingLine = item->cachedSectionHeadingLine(),
                             .inBlock = item->parentBlockId().has_value(),
                             .blockGroup = item->parentBlockGroupId(),
                             .blockName = item->parentBlockName(),
                             .blockLanguage = item->parentBlockLanguageHint(),
                             .ownLanguage = item->ownLanguageHint(),
                             .indent = item->indentLevel(),
                             .callout = item->calloutId(),
                             .display = item->displayContent(),
                             .removedBy = item->removedByLine(),
                             .completedBy = item->completedByLine()});
  }
  return views;
}

// Which fields of two views differ, by name.
std::string differingFields(const ItemView& a, const ItemView& b) {
  // Each name brings its own leading space, so the result goes straight after "differs in": a
  // changed line and raw text give " line raw", equal views an empty string.
  std::string names;
  const auto note = [&](bool same, const char* name) {
    if (!same) names += std::string(" ") + name;
  };
  note(a.line == b.line, "line");
  note(a.type == b.type, "type");
  note(a.raw == b.raw, "raw");
  note(a.inlineContent == b.inlineContent, "inlineContent");
  note(a.removed == b.removed, "removed");
  note(a.ignored == b.ignored, "ignored");
  note(a.completed == b.completed, "completed");
  note(a.sectionHeading == b.sectionHeading, "sectionHeading");
  note(a.sectionHeadingLine == b.sectionHeadingLine, "sectionHeadingLine");
  note(a.inBlock == b.inBlock, "inBlock");
  note(a.blockGroup == b.blockGroup, "blockGroup");
  note(a.blockName == b.blockName, "blockName");
  note(a.blockLanguage == b.blockLanguage, "blockLanguage");
  note(a.ownLanguage == b.ownLanguage, "ownLanguage");
  note(a.indent == b.indent, "indent");
  note(a.callout == b.callout, "callout");
  note(a.display == b.display, "display");
  note(a.removedBy == b.removedBy, "removedBy");
  note(a.completedBy == b.completedBy, "completedBy");
  return names;
}

// The overload for processed items. It leaves out the line number and the content, because
// expectSameProcessedItems prints those for both sides; a difference in them shows in the message
// itself, not in this list.
std::string differingFields(const markup::ProcessedItem& a, const markup::ProcessedItem& b) {
  std::string names;
  const auto note = [&](bool same, const char* name) {
    if (!same) names += std::string(" ") + name;
  };
  note(a.type == b.type, "type");
  note(a.completionTarget == b.completionTarget, "completionTarget");
  note(a.directiveScope == b.directiveScope, "directiveScope");
  note(a.isEscaped == b.isEscaped, "isEscaped");
  note(a.isBlock == b.isBlock, "isBlock");
  note(a.blockGroupId() == b.blockGroupId(), "blockGroupId");
  note(a.isBlockDelimiter == b.isBlockDelimiter, "isBlockDelimiter");
  note(a.blockName() == b.blockName(), "blockName");
  note(a.languageHint() == b.languageHint(), "languageHint");
  note(a.moveDestination() == b.moveDestination(), "moveDestination");
  note(a.scopeLocation() == b.scopeLocation(), "scopeLocation");
  note(a.indentLevel == b.indentLevel, "indentLevel");
  note(a.calloutId() == b.calloutId(), "calloutId");
  note(a.inlineSentinels() == b.inlineSentinels(), "inlineSentinels");
  note(a.foldedWords == b.foldedWords, "foldedWords");
  note(a.removedByLine() == b.removedByLine(), "removedByLine");
  note(a.completedByLine() == b.completedByLine(), "completedByLine");
  return names;
}

}  // namespace

void expectSameProcessedItems(const std::vector<markup::ProcessedItem>& applied,
                              const std::vector<markup::ProcessedItem>& expected) {
  // Non-fatal, so the shared prefix is still compared: with 5 items against 7, the loop below runs
  // over the first 5 and can show where the lists part.
  EXPECT_EQ(applied.size(), expected.size());
  for (std::size_t i = 0; i < std::min(applied.size(), expected.size()); ++i) {
    // The folded words are a cache the resolver fills: an edit clears them and a reused
    // resolution leaves them unfilled, which readers take as "fold the text yourself". Words
    // that are there must be the right ones.
    markup::ProcessedItem item = applied[i];
    if (!item.foldedWords) item.foldedWords = expected[i].foldedWords;
    if (item == expected[i]) continue;
    ADD_FAILURE() << "processed item " << i << " differs: line " << applied[i].lineNumber << " \""
                  << kf::toUtf8(applied[i].content) << "\" against line " << expected[i].lineNumber
                  << " \"" << kf::toUtf8(expected[i].content) << "\" in"
                  << differingFields(applied[i], expected[i]);
    // Stops at the first difference: one extra or missing item shifts those after it, and each
    // would be reported.
    return;
  }
}

void expectSameResult(const SyncResult& applied, const SyncResult& fresh, bool parsed) {
  EXPECT_EQ(applied.completionResults, fresh.completionResults);
  EXPECT_EQ(applied.actionLineStates, fresh.actionLineStates);
  EXPECT_EQ(applied.clauseAsPayloadLines, fresh.clauseAsPayloadLines);
  EXPECT_EQ(applied.moveMatches, fresh.moveMatches);
  const std::vector<ItemView> appliedViews = viewsOf(applied);
  const std::vector<ItemView> freshViews = viewsOf(fresh);
  EXPECT_EQ(appliedViews.size(), freshViews.size());
  for (std::size_t i = 0; i < std::min(appliedViews.size(), freshViews.size()); ++i) {
    const ItemView& a = appliedViews[i];
    const ItemView& f = freshViews[i];
    if (a == f) continue;
    ADD_FAILURE() << "item " << i << " on line " << a.line << " \"" << kf::toUtf8(a.raw)
                  << "\" differs in" << differingFields(a, f);
    // A break, not a return, so the processed items and the footnote pairs are still checked after
    // a differing item.
    break;
  }
  expectSameProcessedItems(
      applied.processedItems,
      parsed ? fresh.processedItems.get() : SyncEngine::deriveProcessedItems(*fresh.document));
  EXPECT_EQ(applied.footnotePairs, fresh.footnotePairs);
}

void expectKeptSubhashesFresh(const SyncEngine& engine, const kf::Text& path,
                              const SyncResult& result) {
  const std::vector<uint64_t> content = contentSubhashesOf(result.nodes.get());
  const std::vector<uint64_t> render = renderSubhashesOf(result.nodes.get());
  // Fatal, because this pointer is dereferenced further down. It ends the whole function, unlike
  // the assertion inside the lambda.
  ASSERT_NE(engine.perNodeSubhash(path), nullptr);
  const auto expectKept = [&](const std::vector<uint64_t>& kept, const std::vector<uint64_t>& fresh,
                              const char* name) {
    // The sizes must match before the loop, which uses one index for both arrays and for the
    // result's nodes. A failed ASSERT returns from the lambda alone, so after a content failure
    // the render array is still checked.
    ASSERT_EQ(kept.size(), fresh.size()) << name;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (kept[i] == fresh[i]) continue;
      const auto& item = *result.nodes[i];
      ADD_FAILURE() << "kept " << name << " subhash " << i << " is stale (section "
                    << kf::toUtf8(item.cachedSectionHeading().value_or(u"-")) << "): line "
                    << item.range().start.line << " type "
                    << kf::toUtf8(markup::rawValue(item.type())) << " \""
                    << kf::toUtf8(item.content().rawText) << "\"";
      return;
    }
  };
  expectKept(*engine.perNodeSubhash(path), content, "content");
  expectKept(*engine.perNodeRenderSubhash(path), render, "render");
  // The folds are taken from the recomputed arrays, so these two lines check the result's own
  // stored hashes, even when a kept array above was stale.
  EXPECT_EQ(result.nodesHash, foldContentSubhashes(content));
  EXPECT_EQ(result.renderStructureFold, foldRenderSubhashes(render));
  // These subhashes are recomputed from the document rather than from the rows, and the arrays are
  // compared whole, so a failure names no item.
  EXPECT_EQ(*engine.perNodeResolutionSubhash(path),
            resolution::resolutionSubhashes(*result.document).subhashes);
}

}  // namespace kestrow::sync::synctest
