/*
 * Turns a note's stored text into the last few rows the capture bar shows. A throwaway sync engine
 * parses the text, a second parse adds the comment lines, find directives are resolved, and the
 * result is laid out in sections and flattened into one list of chunks. That list is cut from its
 * end by a row budget, and a separate step turns the picked chunks into rows. The budget and the
 * rows rely on the same helpers for a chunk's items and title, so a change to those affects both.
 */
#include "app/capture/snippet/SnippetWindow.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "app/rendered/FindDirectives.h"
#include "app/rendered/NumberedListOrdinals.h"
#include "app/rendered/RenderedSection.h"
#include "app/sync/SyncEngine.h"
#include "core/document/ItemNode.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/MainThread.h"
#include "platform/base/Unicode.h"

namespace kestrow::capture {

namespace {

using rendered::ChunkItems;
using rendered::ChunkValue;
using rendered::ItemNodePtr;
using Kind = ChunkValue::Kind;

// The build's own note path: never a real note, nothing else is kept under it.
constexpr char16_t baselinePath[] = u"__preview/baseline";

// Written as an exclusion, so a kind added to the enumeration counts as a block until it is listed
// here.
bool isBlock(Kind kind) { return kind != Kind::loose && kind != Kind::linkPreview && kind != Kind::notePreview; }

// The title a block's row shows: its name, for a code block else its language.
std::optional<kf::Text> blockTitleOf(const ChunkValue& chunk) {
  // Gives none for a code block with neither name nor language. Whether a title row exists at all
  // is decided by snippetHeaderRowCount, so the two have to be changed together.
  if (chunk.kind == Kind::codeBlock && !chunk.name()) return chunk.language();
  return chunk.name();
}

// The vault's resolver, asked only: the snippet's build runs under a path of its own, which
// must not enter the vault's record of which note links to which.
class ResolveOnlyNoteLinks final : public resolution::NoteLinkResolving {
 public:
  explicit ResolveOnlyNoteLinks(resolution::NoteLinkResolving& resolver) : resolver_(resolver) {}
  [[nodiscard]] formatting::NoteLinkResolution resolve(kf::TextView target) override {
    return resolver_.resolve(target);
  }
  void recordOutgoing(kf::TextView /*sourcePath*/, const std::set<kf::Text>& /*targets*/) override {
  }
  [[nodiscard]] int64_t generation() const override { return resolver_.generation(); }

 private:
  // Borrowed: it must outlive this wrapper, which lives for one computeSnippetWindow call.
  resolution::NoteLinkResolving& resolver_;
};

}  // namespace

// Parses the text apart from the engine's run. `prefixMapping` and `blocksDisabled` have to be the
// ones the engine gets, or the two parses could disagree on which lines are comments. A comment
// line without content gives no item.
std::vector<ItemNodePtr> snippetCommentItems(kf::TextView noteText,
                                             const markup::PrefixMapping& prefixMapping,
                                             bool blocksDisabled) {
  const auto parser = markup::MarkupParser::create(prefixMapping);
  std::vector<ItemNodePtr> items;
  for (const markup::ParsedLine& line : parser->parseText(noteText, {}, blocksDisabled)) {
    if (line.type != markup::ItemType::comment || line.content.empty()) continue;
    formatting::InlineContent content{
        .rawText = line.content, .segments = {{formatting::InlineSegment::Literal{line.content}}}};
    items.push_back(document::ItemNode::make(
        {.id = document::NodeID{~static_cast<uint64_t>(line.lineNumber)},
         .type = markup::ItemType::comment,
         .content = std::move(content),
         .range = document::SourceRange::onLine(line.lineNumber, 0, kf::charCount(line.content)),
         .indentLevel = line.indentLevel}));
  }
  return items;
}

WindowOutcome computeSnippetWindow(kf::TextView noteText,
                                   const markup::PrefixMapping& prefixMapping, int64_t windowSize,
                                   const CaptureBarSyncOptions& options,
                                   const SnippetLayoutInputs& layout,
                                   resolution::NoteLinkResolving* noteLinks) {
  kf::assertMain();
  // Declared before the engine, so it is destroyed after it: the engine's callback returns a
  // pointer into this object.
  std::optional<ResolveOnlyNoteLinks> resolveOnly;
  if (noteLinks != nullptr) resolveOnly.emplace(*noteLinks);
  sync::SyncEngine engine(
      prefixMapping, [] { return static_cast<sync::ParsedNoteSource*>(nullptr); },
      [&resolveOnly]() -> resolution::NoteLinkResolving* {
        return resolveOnly ? &*resolveOnly : nullptr;
      });
  const sync::SyncResult result = engine.syncSynchronous(
      kf::Text(baselinePath), noteText, options.lockedTypes,
      markup::ParseFlags{.blocksDisabled = options.blocksDisabled,
                         .inlineFormattingDisabled = options.inlineFormattingDisabled,
                         .completionDeletesTask = options.completionDeletesTask},
      std::nullopt);

  std::vector<ItemNodePtr> items;
  for (const ItemNodePtr& node : result.nodes.get()) {
    if (!node) continue;
    const markup::ItemType type = node->type();
    // Ignored nodes are dropped, except find and metadata lines. The find lines have to stay,
    // because the directives are resolved from this very list.
    if (!node->isIgnored() || type == markup::ItemType::find ||
        type == markup::ItemType::metadata) {
      items.push_back(node);
    }
  }
  std::vector<ItemNodePtr> comments =
      snippetCommentItems(noteText, prefixMapping, options.blocksDisabled);
  // The comments go behind all other items, so from here on the list need not be in line order.
  items.insert(items.end(), std::make_move_iterator(comments.begin()),
               std::make_move_iterator(comments.end()));

  rendered::DisplayNodes display =
      rendered::resolveFindDirectives(items, prefixMapping, options.inlineFormattingDisabled);
  return snippetWindowOf(display.nodes, std::move(display.directives), windowSize, layout);
}

WindowOutcome snippetWindowOf(const std::vector<ItemNodePtr>& displayNodes,
                              std::vector<markup::FindDirective> findDirectives,
                              int64_t windowSize, const SnippetLayoutInputs& layout) {
  // Headings by line, to find the node for a section that is known only by its line number. If two
  // headings had the same line, the later one would win.
  std::map<int64_t, ItemNodePtr> headings;
  for (const ItemNodePtr& node : displayNodes) {
    if (node && node->type() == markup::ItemType::heading) headings[node->lineNumber()] = node;
  }

  std::vector<ChunkValue> chunks;
  std::vector<bool> downcast;
  const std::vector<rendered::SectionDescriptor> descriptors =
      rendered::makeSectionDescriptors(displayNodes, layout.categories.hidden, {});
  for (const rendered::SectionDescriptor& descriptor : descriptors) {
    const rendered::RenderedSectionPtr section =
        rendered::buildSection(descriptor, layout.categories, layout.tableFormat);
    if (!section) continue;
    if (const auto& line = section->sectionLineNumber()) {
      if (const auto heading = headings.find(*line); heading != headings.end()) {
        // The heading goes in ahead of its section's groups and never counts as downcast, so it
        // also stops the cut of trailing downcast chunks below.
        chunks.push_back(ChunkValue::makeLoose(heading->second));
        downcast.push_back(false);
      }
    }
    for (const rendered::CategoryGroupPtr& group : section->categoryGroups()) {
      const bool isDowncast = group->sortTier() == rendered::SortTier::downcast;
      for (const ChunkValue& chunk : group->chunkNodes()) {
        chunks.push_back(chunk);
        downcast.push_back(isDowncast);
      }
    }
  }
  // Without chunks the outcome is empty and the find directives are not passed on.
  if (chunks.empty()) return WindowOutcome::empty();

  std::size_t end = chunks.size();
  // Searching backwards for the last chunk that is not downcast gives the end of the window. With
  // flags {false, true, false, true, true} the match is the third chunk and `end` is 3: the last
  // two go, while the downcast chunk in the middle stays. If every chunk is downcast, nothing is
  // found and all of them stay.
  if (const auto last = std::find(downcast.rbegin(), downcast.rend(), false);
      last != downcast.rend()) {
    end = static_cast<std::size_t>(downcast.rend() - last);
  }

  std::vector<ChunkValue> picked;
  int64_t budget = windowSize;
  // Walks from the end and takes whole chunks while they fit. A preview counts 0 rows, so it comes
  // along without using any budget, as long as some is left when it is reached. A window size of 0
  // or less picks nothing, but the outcome is still ok.
  for (std::size_t index = end; index > 0 && budget > 0; --index) {
    const ChunkValue& chunk = chunks[index - 1];
    const int64_t count = snippetRowCount(chunk);
    if (budget >= count) {
      picked.push_back(chunk);
      budget -= count;
      continue;
    }
    // The first chunk that does not fit is cut to its last items, which become loose chunks, so
    // its title is lost. With 3 rows left, a named block of 6 items (7 rows) gives its last 3
    // items. With 4 left, a named block of 4 items (5 rows) gives all 4, without the title.
    const ChunkItems& items = snippetChunkItems(chunk);
    const auto keep = static_cast<std::ptrdiff_t>(std::min<int64_t>(budget, std::ssize(items)));
    for (auto item = items.rbegin(); item != items.rbegin() + keep; ++item) {
      picked.push_back(ChunkValue::makeLoose(*item));
    }
    budget = 0;
  }
  // Both loops above push the last entry first, so one reversal restores the order of the chunks
  // and of the items from a cut block.
  std::reverse(picked.begin(), picked.end());
  return WindowOutcome::ok({.chunkNodes = std::move(picked),
                            .findDirectives = std::move(findDirectives)});
}

// Returns a reference, so the empty case needs a static list to refer to. Otherwise the result is
// valid only as long as `chunk` is.
const ChunkItems& snippetChunkItems(const ChunkValue& chunk) {
  static const ChunkItems none;
  if (chunk.kind == Kind::linkPreview || chunk.kind == Kind::notePreview) return none;
  return chunk.items;
}

int64_t snippetHeaderRowCount(const ChunkValue& chunk) {
  switch (chunk.kind) {
    case Kind::namedBlock: return 1;
    case Kind::codeBlock:
      // Any name gives a title, but a language only if it is not empty.
      return chunk.name() || (chunk.language() && !chunk.language()->empty()) ? 1 : 0;
    case Kind::tableBlock:
    case Kind::mathBlock:
    case Kind::footnoteBlock:
    case Kind::mediaGallery:
      return chunk.name() ? 1 : 0;
    case Kind::loose:
    case Kind::calloutBlock:
    case Kind::linkPreview:
    case Kind::notePreview: return 0;
  }
  return 0;
}

int64_t snippetRowCount(const ChunkValue& chunk) {
  return std::ssize(snippetChunkItems(chunk)) + snippetHeaderRowCount(chunk);
}

std::map<int64_t, int64_t> snippetDisplayNumbers(const std::vector<ItemNodePtr>& items) {
  const std::vector<int64_t> ordinals = rendered::computeNumberedListOrdinals(items);
  std::map<int64_t, int64_t> numbers;
  // Keyed by start line, because callers look numbers up by an item's line rather than by its
  // index.
  for (std::size_t index = 0; index < items.size() && index < ordinals.size(); ++index) {
    numbers[items[index]->lineNumber()] = ordinals[index];
  }
  return numbers;
}

std::vector<SnippetRow> snippetRows(const std::vector<ChunkValue>& chunks) {
  std::map<int64_t, kf::Text> links;
  std::map<int64_t, kf::Text> notes;
  std::vector<ItemNodePtr> looseItems;
  // The previews are gathered in a pass of their own, so a loose item finds its preview wherever
  // that stands in the list. A note preview without a link is left out, and its line then shows as
  // a plain item.
  for (const ChunkValue& chunk : chunks) {
    if (chunk.kind == Kind::linkPreview) links[chunk.lineNumber] = chunk.url();
    if (chunk.kind == Kind::notePreview && chunk.noteLink()) {
      notes[chunk.lineNumber] = chunk.noteLink()->path;
    }
    if (chunk.kind == Kind::loose && !chunk.items.empty()) looseItems.push_back(chunk.items.front());
  }
  // Ordinals are computed over the loose items of the given chunks alone; items outside the window
  // have no part in them.
  const std::map<int64_t, int64_t> looseNumbers = snippetDisplayNumbers(looseItems);
  const auto numberOf = [](const std::map<int64_t, int64_t>& numbers, int64_t line) {
    const auto found = numbers.find(line);
    return found == numbers.end() ? int64_t{1} : found->second;
  };

  std::vector<SnippetRow> rows;
  for (const ChunkValue& chunk : chunks) {
    if (chunk.kind == Kind::loose) {
      if (chunk.items.empty()) continue;
      const ItemNodePtr& item = chunk.items.front();
      const int64_t line = item->lineNumber();
      if (const auto link = links.find(line); link != links.end()) {
        rows.push_back(SnippetRow::linkCard(link->second, line));
      } else if (const auto note = notes.find(line); note != notes.end()) {
        rows.push_back(SnippetRow::noteCard(note->second, line));
      } else {
        rows.push_back(SnippetRow::item(item, numberOf(looseNumbers, line), line));
      }
      continue;
    }
    // Previews make no row of their own, so one whose line is not among the loose items shows
    // nothing.
    if (!isBlock(chunk.kind)) continue;
    const ChunkItems& items = snippetChunkItems(chunk);
    if (items.empty()) continue;
    if (snippetHeaderRowCount(chunk) == 1) {
      // A named block gets a title row whether or not its name is set, hence the fallback to an
      // empty text.
      rows.push_back(SnippetRow::blockTitle(blockTitleOf(chunk).value_or(kf::Text()),
                                            items.front()->type(), items.front()->lineNumber()));
    }
    // Each block is numbered by itself, apart from other blocks and from the loose items.
    const std::map<int64_t, int64_t> numbers = snippetDisplayNumbers(items);
    for (const ItemNodePtr& item : items) {
      rows.push_back(SnippetRow::item(item, numberOf(numbers, item->lineNumber()),
                                      item->lineNumber()));
    }
  }
  return rows;
}

}  // namespace kestrow::capture
