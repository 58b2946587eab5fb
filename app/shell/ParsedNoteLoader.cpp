#include "app/shell/ParsedNoteLoader.h"

#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "app/editor/services/CodeBlockHighlightDispatcher.h"
#include "app/sync/ColdLoadEngine.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NotePath.h"
#include "app/vault/VaultManager.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemFootnotes.h"
#include "core/highlighting/CodeHighlightEngine.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/tree/NoteLinkResolutionPass.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Date.h"
#include "platform/base/Defaults.h"
#include "platform/base/Exec.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Lines.h"
#include "platform/base/TurnAfterEvents.h"

namespace kestrow::shell {

namespace {

// The build steps after the parse, shared by the cold load (which yields between them) and the
// synchronous build of a note whose new text is already in hand.
std::shared_ptr<document::DocumentNode> buildParsedDocument(
    const markup::MarkupParser& parser, const kf::Text& text,
    const std::vector<markup::ProcessedItem>& items, const kf::Text& vaultPath,
    document::ParseOptions options) {
  // The tree is built with a parser of its own: the engine's parser serves the background
  // parses, and the builder keeps the one it is given.
  const document::DocumentBuilder builder(markup::MarkupParser::create(parser.prefixMapping()));
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  return std::shared_ptr<document::DocumentNode>(builder.build(
      std::span<const kf::TextView>(lines), items, document::DocumentID{vaultPath}, options));
}

// The grammars of the note's hinted code are compiled on a worker while the document is built
// (the items are looked through on the parse's worker, once it has parsed them):
// compiling a grammar's queries takes tens of milliseconds, and the editor's first highlighting
// pass would otherwise hold back each unit it meets until its grammar is built. The registry
// builds each grammar once, so whichever thread comes first builds it and the other finds it
// ready. Only the code a first screen may show counts: a grammar's tables take a megabyte or
// more once compiled, and the code further down has its grammar built as the viewport comes
// near it.
void prepareCodeGrammars(const std::vector<markup::ProcessedItem>& items) {
  std::set<kf::Text> hints;
  for (const markup::ProcessedItem& item : items) {
    if (item.lineNumber >= editor::CodeBlockHighlightDispatcher::openingReachLines) break;
    if (item.type == markup::ItemType::code && item.languageHint()) {
      hints.insert(*item.languageHint());
    }
  }
  if (hints.empty()) return;
  kf::Executor::shared().submit(kf::TaskPriority::utility, [hints = std::move(hints)] {
    for (const kf::Text& hint : hints) {
      (void)highlighting::CodeHighlightEngine::shared().supports(hint);
    }
  });
}

resolution::ResolveSettings resolveSettings(const markup::MarkupParser& parser,
                                            markup::ParseFlags flags) {
  return resolution::ResolveSettings{.completionDeletesTask = flags.completionDeletesTask,
                                     .inlineFormattingDisabled = flags.inlineFormattingDisabled,
                                     .prefixMapping = parser.prefixMapping()};
}

resolution::FinishedResolve resolveParsedDocument(document::DocumentNode& document,
                                                  const markup::MarkupParser& parser,
                                                  markup::ParseFlags flags) {
  return resolution::resolve(document, resolveSettings(parser, flags));
}

std::vector<search::FootnotePair> pairParsedFootnotes(
    const document::DocumentNode& document, const resolution::FinishedResolve& finished) {
  const sync::SyncEngine::ItemList projected =
      sync::SyncEngine::projectNodes(document, finished.output, nullptr);
  std::vector<document::ItemNode*> items;
  items.reserve(projected.size());
  for (const auto& item : projected) items.push_back(item.get());
  return document::FootnotePairing::pairsOnly(items);
}

}  // namespace

kf::Task<ParsedNoteLoadResult> loadParsedNote(ParsedNoteLoadContext context, kf::Text vaultPath) {
  const vault::SplitPath split = vault::splitRelativePath(vaultPath);
  auto loaded =
      context.coldLoadEngine->load(context.vaultManager->fileURL(split.name, split.folder));
  if (!loaded) co_return kf::unexpected(loaded.error());

  std::shared_ptr<const markup::MarkupParser> engineParser = context.coldLoadEngine->parser();
  // The parse and the look for code hints run on a worker, as one step. The work is a named
  // object, not a temporary inside the co_await expression: the compiler mishandles the lifetime
  // of init-captures in such temporaries.
  auto parse = [text = loaded->text, parser = engineParser,
                disabledPrefixes = context.disabledPrefixes, flags = context.flags] {
    sync::ColdLoadEngine::Parsed parsed =
        sync::ColdLoadEngine::parseNow(text, nullptr, *parser, disabledPrefixes, flags);
    prepareCodeGrammars(parsed.processedItems);
    return parsed;
  };
  sync::ColdLoadEngine::Parsed parsed =
      co_await kf::onBackground(kf::TaskPriority::userInitiated, std::move(parse));

  std::shared_ptr<document::DocumentNode> document = buildParsedDocument(
      *engineParser, loaded->text, parsed.processedItems, vaultPath,
      {.lockedTypes = context.disabledPrefixes, .blocksDisabled = context.flags.blocksDisabled});
  co_await kf::nextTurn();

  // The resolve's run goes to a worker between its reading of the tree and its writing back,
  // which only this load touches meanwhile: the main thread is free for the editor page loading
  // beside it and for the window's frames.
  resolution::StartedResolve started =
      resolution::startResolve(*document, resolveSettings(*engineParser, context.flags));
  auto run = [input = std::make_shared<resolution::OffMainResolveInput>(
                  std::move(started.input))] { return resolution::runPipeline(std::move(*input)); };
  resolution::OffMainResolveResult resolved =
      co_await kf::onBackground(kf::TaskPriority::userInitiated, std::move(run));
  resolution::FinishedResolve finished =
      resolution::finishResolve(std::move(resolved), *document, nullptr, {}, &started.items);
  co_await kf::nextTurn();

  if (const auto index = context.noteLinkIndex.lock()) {
    (void)resolution::NoteLinkResolutionPass::resolve(*document, vaultPath, *index);
    co_await kf::nextTurn();
  }

  std::vector<search::FootnotePair> footnotePairs = pairParsedFootnotes(*document, finished);
  // Rows that read as the resolved tree are adopted by the editor's sync as they are, not copied.
  std::vector<markup::ProcessedItem> processedItems =
      sync::SyncEngine::rowsOfTree(std::move(parsed.processedItems), *document);
  // What waits on the note (the editor's first sync, the rendered pane's build) goes on in steps
  // of its own once it is back: the editor page's messages waiting meanwhile come first.
  co_await kf::nextTurnAfterEvents();

  co_return sync::ParsedNote{.document = std::move(document),
                             .processedItems = std::move(processedItems),
                             .footnotePairs = std::move(footnotePairs),
                             .rawText = std::move(loaded->text),
                             .mtime = loaded->modificationDate,
                             .parsedAt = kf::Date::now(),
                             .resolverOutput = std::move(finished.output),
                             .resolveState = std::make_shared<sync::ParsedNote::ResolveStateSlot>(
                                 sync::ParsedNote::ResolveStateSlot{
                                     .state = std::make_shared<resolution::IncrementalResolveState>(
                                         std::move(finished.state))})};
}

sync::ParsedNote parsedNoteFromText(const ParsedNoteTextContext& context,
                                    const kf::Text& vaultPath, const kf::Text& text,
                                    kf::Date mtime) {
  const auto parser = markup::MarkupParser::create(context.prefixMapping);
  sync::ColdLoadEngine::Parsed parsed = sync::ColdLoadEngine::parseNow(
      text, nullptr, *parser, context.disabledPrefixes, context.flags);
  std::shared_ptr<document::DocumentNode> document = buildParsedDocument(
      *parser, text, parsed.processedItems, vaultPath,
      {.lockedTypes = context.disabledPrefixes, .blocksDisabled = context.flags.blocksDisabled});
  const resolution::FinishedResolve finished =
      resolveParsedDocument(*document, *parser, context.flags);
  if (const auto index = context.noteLinkIndex.lock()) {
    (void)resolution::NoteLinkResolutionPass::resolve(*document, vaultPath, *index);
  }
  std::vector<search::FootnotePair> footnotePairs = pairParsedFootnotes(*document, finished);
  // No resolver output: the note was parsed for the cache, not for an editor.
  return sync::ParsedNote{.document = std::move(document),
                          .processedItems = std::move(parsed.processedItems),
                          .footnotePairs = std::move(footnotePairs),
                          .rawText = text,
                          .mtime = mtime,
                          .parsedAt = kf::Date::now(),
                          .resolverOutput = std::nullopt};
}

}  // namespace kestrow::shell
