#include <map>
#include <unordered_map>
#include <utility>

#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/SyncEngine.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/resolution/tree/NoteLinkResolutionPass.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/MainThread.h"
#include "platform/base/PerfRecorder.h"

namespace kestrow::sync {

namespace {

std::vector<NoteRenderEditEvent> toEditEvents(
    const std::vector<resolution::ResolverEditEvent>& events) {
  kf::assertMain();
  std::vector<NoteRenderEditEvent> converted;
  converted.reserve(events.size());
  for (const auto& event : events) {
    converted.push_back(
        NoteRenderEditEvent{.triggerLine = event.triggerLine, .primaryLine = event.primaryLine});
  }
  return converted;
}

// The processed item of `item`, with the block fields of `block` when it lies in one.
markup::ProcessedItem processedItemIn(const document::ItemNode& item,
                                      const document::BlockNode* block) {
  markup::ProcessedItem processed{
      .type = item.type(),
      .content = item.content().rawText,
      .lineNumber = item.range().start.line,
      .completionTarget = item.completionTarget(),
      .directiveScope = item.directiveScope(),
      .isEscaped = item.isEscaped(),
      .moveDestination = item.destinationText(),
      .scopeLocation = item.scopeLocationText(),
      .indentLevel = item.indentLevel(),
      .calloutId = item.calloutId(),
      .inlineSentinels = item.contentSentinels(),
      .foldedWords = item.cachedFuzzyWords(),
      .removedByLine = item.removedByLine(),
      .completedByLine = item.completedByLine(),
  };
  if (block != nullptr) {
    processed.isBlock = true;
    processed.blockGroupId = block->groupId();
    processed.blockName = block->name();
    processed.languageHint = block->languageHint();
  }
  return processed;
}

}  // namespace

SyncEngine::ItemList SyncEngine::flattenedItems(const document::DocumentNode& document) {
  ItemList items;
  for (const document::Node& node : document.children()) {
    if (const auto* item = node.itemPointer()) {
      items.push_back(*item);
    } else if (const document::BlockNode* block = node.block()) {
      items.insert(items.end(), block->innerItems().begin(), block->innerItems().end());
    }
  }
  return items;
}

SyncResult SyncEngine::project(const std::shared_ptr<document::DocumentNode>& document,
                               const kf::Text& path, ProjectInput input) {
  kf::assertMain();
  recordResolve(document, path, input);
  const LinkPhase links = resolveNoteLinks(*document, path, input.recorder);

  ItemList projected = kf::timePhase(input.recorder, "Project", [&] {
    return projectNodes(*document, input.resolverOutput, nullptr);
  });
  lastProjectedNodes_.insert(projected, path);

  std::vector<search::FootnotePair> pairs =
      footnotes_.pairs(path, projected, input.touched.touchedLines, false, input.recorder);
  const Digests digests = recordDigests(path, projected);

  const ResolverOutput& output = input.resolverOutput;
  SyncResult result{
      .completionResults = output.completionResults,
      .actionLineStates = output.actionLineStates,
      .clauseAsPayloadLines = output.clauseAsPayloadLines,
      .moveMatches = output.moveMatches,
      .nodes = std::move(projected),
      .nodesChanged = digests.nodesChanged,
      .processedItems = {},
      .editEvents = toEditEvents(output.editEvents),
      .footnotePairs = std::move(pairs),
      .document = document,
      .nodesHash = digests.nodesHash,
      .renderStructureFold = digests.renderStructureFold,
      .touched = std::move(input.touched),
      .noteLinkStateUnchanged = links.noteLinkStateUnchanged,
  };
  result.processedItems =
      processedItemsPhase(path, *document, std::move(input.parsedProcessedItems));
  return result;
}

void SyncEngine::recordResolve(const std::shared_ptr<document::DocumentNode>& document,
                               const kf::Text& path, const ProjectInput& input) {
  lastResolverOutput_.insert(input.resolverOutput, path);
  if (input.resolveState) lastCoreResult_.insert(*input.resolveState, path);
  lastResolvedDoc_.insert(std::weak_ptr<const document::DocumentNode>(document), path);
  lastResolveConfig_.insert(input.resolveConfig, path);
  resolution::ResolutionFingerprint fingerprint = resolution::resolutionSubhashes(*document);
  perNodeResolutionSubhash_.insert(std::move(fingerprint.subhashes), path);
  perNodeResolutionCtx_.insert(std::move(fingerprint.contexts), path);
}

SyncEngine::LinkPhase SyncEngine::resolveNoteLinks(document::DocumentNode& document,
                                                   const kf::Text& path,
                                                   kf::PerfRecorder* recorder) {
  resolution::NoteLinkResolving* resolver =
      noteLinkResolverProvider_ ? noteLinkResolverProvider_() : nullptr;
  if (resolver == nullptr) return {};
  const resolution::NoteLinkResolutionPass::Outcome outcome = kf::timePhase(
      recorder, "NoteLinkResolve",
      [&] { return resolution::NoteLinkResolutionPass::resolve(document, path, *resolver); });
  lastNoteLinkLines_.insert(outcome.linkLines, path);
  return LinkPhase{.linkLines = outcome.linkLines, .noteLinkStateUnchanged = false};
}

SyncEngine::Digests SyncEngine::recordDigests(const kf::Text& path, const ItemList& projected) {
  std::vector<uint64_t> content;
  std::vector<uint64_t> render;
  content.reserve(projected.size());
  render.reserve(projected.size());
  for (const auto& item : projected) {
    content.push_back(nodeContentSubhash(*item));
    render.push_back(nodeRenderSubhash(*item));
  }
  Digests digests{.nodesHash = foldContentSubhashes(content),
                  .renderStructureFold = foldRenderSubhashes(render)};
  perNodeSubhash_.insert(std::move(content), path);
  perNodeRenderSubhash_.insert(std::move(render), path);
  lastRenderStructureFold_.insert(digests.renderStructureFold, path);
  const int64_t* previous = lastSyncHashes_.peek(path);
  digests.nodesChanged = previous == nullptr || *previous != digests.nodesHash;
  if (digests.nodesChanged) lastSyncHashes_.insert(digests.nodesHash, path);
  return digests;
}

std::vector<markup::ProcessedItem> SyncEngine::processedItemsPhase(
    const kf::Text& path, const document::DocumentNode& document,
    std::vector<markup::ProcessedItem> parsedProcessedItems) {
  if (!parsedProcessedItems.empty()) {
    lastDerivedProcessedItems_.removeValue(path);
    return stampResolutionState(std::move(parsedProcessedItems), document);
  }
  std::vector<markup::ProcessedItem> derived = deriveProcessedItems(document);
  lastDerivedProcessedItems_.insert(derived, path);
  return derived;
}

SyncEngine::ItemList SyncEngine::projectNodes(const document::DocumentNode& document,
                                              const ResolverOutput& output, const ItemList* pool) {
  const ItemList items = flattenedItems(document);
  std::unordered_map<document::NodeID, std::shared_ptr<document::ItemNode>> poolByID;
  if (pool != nullptr) {
    for (const auto& item : *pool) poolByID.insert_or_assign(item->id(), item);
  }
  ItemList projected;
  projected.reserve(items.size());
  for (const auto& item : items) {
    const auto writeTo = output.writeToResolutions.find(item->id());
    const auto section = output.sectionOverrides.find(item->id());
    const bool hasWriteTo = writeTo != output.writeToResolutions.end();
    const bool hasSection = section != output.sectionOverrides.end();
    if (!hasWriteTo && !hasSection) {
      projected.push_back(item);
      continue;
    }
    document::ItemNode::CloneOverrides overrides;
    if (hasSection) {
      overrides.cachedSectionHeading = section->second.heading;
      overrides.cachedSectionHeadingLine = section->second.line;
    } else {
      overrides.cachedSectionHeading = writeTo->second.destinationHeading;
      overrides.cachedSectionHeadingLine = writeTo->second.destinationHeadingLine;
    }
    if (hasWriteTo && writeTo->second.matched) {
      overrides.type = writeTo->second.resolvedType;
      overrides.isIgnored = false;
      overrides.parentBlockLanguageHint = std::optional<kf::Text>(u"writeTo");
    }
    std::shared_ptr<document::ItemNode> copy = item->clone(overrides);
    const auto pooled = poolByID.find(item->id());
    if (pooled != poolByID.end() && pooled->second != copy &&
        nodeRenderSubhash(*pooled->second) == nodeRenderSubhash(*copy)) {
      copy = pooled->second;
    }
    projected.push_back(std::move(copy));
  }
  return projected;
}

std::vector<markup::ProcessedItem> SyncEngine::stampResolutionState(
    std::vector<markup::ProcessedItem> processedItems, const document::DocumentNode& document) {
  kf::assertMain();
  std::unordered_map<int64_t, std::pair<std::optional<int64_t>, std::optional<int64_t>>> byLine;
  document.forEachItem([&](document::ItemNode& item) {
    if (item.removedByLine() || item.completedByLine()) {
      byLine.insert_or_assign(item.range().start.line,
                              std::pair(item.removedByLine(), item.completedByLine()));
    }
  });
  if (byLine.empty()) return processedItems;
  for (markup::ProcessedItem& processed : processedItems) {
    const auto found = byLine.find(processed.lineNumber);
    if (found == byLine.end()) continue;
    processed = processed.withResolution(found->second.first, found->second.second);
  }
  return processedItems;
}

markup::ProcessedItem SyncEngine::processedItem(const document::ItemNode& item,
                                                const document::DocumentNode& document) {
  const document::BlockNode* enclosing = nullptr;
  if (const auto& groupID = item.parentBlockGroupId()) {
    for (const document::Node& node : document.children()) {
      const document::BlockNode* block = node.block();
      if (block != nullptr && block->groupId() == *groupID) {
        enclosing = block;
        break;
      }
    }
  }
  return processedItemIn(item, enclosing);
}

std::vector<markup::ProcessedItem> SyncEngine::deriveProcessedItems(
    const document::DocumentNode& document) {
  std::vector<markup::ProcessedItem> derived;
  for (const document::Node& node : document.children()) {
    if (const document::ItemNode* item = node.item()) {
      derived.push_back(processedItemIn(*item, nullptr));
    } else if (const document::BlockNode* block = node.block()) {
      for (const auto& inner : block->innerItems())
        derived.push_back(processedItemIn(*inner, block));
    }
  }
  return derived;
}

SyncResult SyncEngine::cachedSyncResult(const std::shared_ptr<document::DocumentNode>& document,
                                        const kf::Text& path,
                                        document::TouchedCategories touched) const {
  SyncResult result;
  if (const ResolverOutput* output = lastResolverOutput_.peek(path)) {
    result.completionResults = output->completionResults;
    result.actionLineStates = output->actionLineStates;
    result.clauseAsPayloadLines = output->clauseAsPayloadLines;
  }
  const ItemList* projected = lastProjectedNodes_.peek(path);
  result.nodes = projected != nullptr ? *projected : flattenedItems(*document);
  if (const auto* derived = lastDerivedProcessedItems_.peek(path)) result.processedItems = *derived;
  if (const auto* pairs = footnotes_.lastFootnotePairs().peek(path)) result.footnotePairs = *pairs;
  result.document = document;
  if (const int64_t* hash = lastSyncHashes_.peek(path)) result.nodesHash = *hash;
  if (const int64_t* fold = lastRenderStructureFold_.peek(path)) result.renderStructureFold = *fold;
  result.touched = std::move(touched);
  return result;
}

}  // namespace kestrow::sync
