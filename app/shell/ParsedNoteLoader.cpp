#include "app/shell/ParsedNoteLoader.h"

#include <span>
#include <utility>
#include <vector>

#include "app/sync/ColdLoadEngine.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NotePath.h"
#include "app/vault/VaultManager.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemFootnotes.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/tree/NoteLinkResolutionPass.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Date.h"
#include "platform/base/Defaults.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Lines.h"

namespace kestrow::shell {

kf::Task<ParsedNoteLoadResult> loadParsedNote(ParsedNoteLoadContext context, kf::Text vaultPath) {
  const vault::SplitPath split = vault::splitRelativePath(vaultPath);
  auto loaded =
      context.coldLoadEngine->load(context.vaultManager->fileURL(split.name, split.folder));
  if (!loaded) co_return kf::unexpected(loaded.error());

  std::shared_ptr<const markup::MarkupParser> engineParser = context.coldLoadEngine->parser();
  sync::ColdLoadEngine::Parsed parsed = co_await sync::ColdLoadEngine::parse(
      loaded->text, nullptr, engineParser, context.disabledPrefixes, context.flags);

  // The tree is built with a parser of its own: the engine's parser serves the background
  // parses, and the builder keeps the one it is given.
  const document::DocumentBuilder builder(
      markup::MarkupParser::create(engineParser->prefixMapping()));
  const std::vector<kf::TextView> lines = kf::splitLinesLf(loaded->text);
  std::shared_ptr<document::DocumentNode> document(
      builder.build(std::span<const kf::TextView>(lines), parsed.processedItems,
                    document::DocumentID{vaultPath}));
  co_await kf::nextTurn();

  const resolution::ResolveSettings settings{
      .completionDeletesTask = context.flags.completionDeletesTask,
      .inlineFormattingDisabled = context.flags.inlineFormattingDisabled,
      .prefixMapping = engineParser->prefixMapping()};
  resolution::FinishedResolve finished = resolution::resolve(*document, settings);
  co_await kf::nextTurn();

  if (const auto index = context.noteLinkIndex.lock()) {
    (void)resolution::NoteLinkResolutionPass::resolve(*document, vaultPath, *index);
    co_await kf::nextTurn();
  }

  const sync::SyncEngine::ItemList projected =
      sync::SyncEngine::projectNodes(*document, finished.output, nullptr);
  std::vector<document::ItemNode*> items;
  items.reserve(projected.size());
  for (const auto& item : projected) items.push_back(item.get());
  std::vector<search::FootnotePair> footnotePairs = document::FootnotePairing::pairsOnly(items);
  co_await kf::nextTurn();

  co_return sync::ParsedNote{.document = std::move(document),
                             .processedItems = std::move(parsed.processedItems),
                             .footnotePairs = std::move(footnotePairs),
                             .rawText = std::move(loaded->text),
                             .mtime = loaded->modificationDate,
                             .parsedAt = kf::Date::now(),
                             .resolverOutput = std::move(finished.output)};
}

markup::ItemTypeSet loadDisabledPrefixes(const kf::Defaults& defaults) {
  markup::ItemTypeSet disabled;
  const std::optional<std::string> stored = defaults.stringForKey("disabledPrefixes");
  if (!stored) return disabled;
  const auto json = kf::parseJson(*stored);
  if (!json || !json->isArray()) return disabled;
  for (const kf::Json& element : *json->ifArray()) {
    const std::string* name = element.ifString();
    if (name == nullptr) continue;
    if (const auto type = markup::itemTypeFromRawValue(kf::toUtf16(*name))) disabled.insert(*type);
  }
  return disabled;
}

}  // namespace kestrow::shell
