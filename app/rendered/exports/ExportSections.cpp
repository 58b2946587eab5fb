/*
 * Chooses the section list that a copy or export walks. Where no footnotes need lowering it hands
 * out the instance's current sections, or rebuilds them from the full node list while the note is
 * windowed. Otherwise it flattens the last document, resolves the find directives, lowers the
 * footnotes and groups the result with the instance's own category lists and table format.
 */
#include "app/rendered/exports/ExportSections.h"

#include <map>
#include <variant>

#include "app/rendered/FindDirectives.h"
#include "app/rendered/SectionBuilder.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/interchange/FootnoteLowering.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

// Whether the shown list holds only part of the note: a first build of a long note stands far
// sections in as stubs until the later rebuilds complete it.
bool isWindowed(const NoteRenderInstance& instance) {
  return instance.windowedDeferredNodes.has_value() || instance.windowedStubDescriptors.has_value();
}

std::vector<RenderedSectionPtr> wholeNoteSections(const NoteRenderInstance& instance,
                                                  const markup::PrefixMapping& mapping) {
  // Nodes and footnote pairs must come from the same source, so this one flag picks both. Without
  // deferred nodes the last nodes serve, and without those the list is empty.
  const bool deferred = instance.windowedDeferredNodes.has_value();
  const std::vector<ItemNodePtr> nodes = deferred ? instance.windowedDeferredNodes->get()
                                         : instance.lastNodes ? instance.lastNodes->get()
                                                              : std::vector<ItemNodePtr>{};
  const std::vector<search::FootnotePair>& pairs =
      deferred ? instance.windowedDeferredFootnotePairs : instance.lastFootnotePairs;
  const DisplayNodes display =
      resolveFindDirectives(nodes, mapping, inlineFormattingDisabledOf(instance));
  return makeSections(display.nodes, instance.categoryLists(), pairs, instance.tableFormat());
}

}  // namespace

bool inlineFormattingDisabledOf(const NoteRenderInstance& instance) {
  // Missing dependencies or an unset callback count as formatting being on.
  return instance.deps && instance.deps->inlineFormattingDisabled &&
         instance.deps->inlineFormattingDisabled();
}

std::vector<RenderedSectionPtr> exportSections(const NoteRenderInstance& instance,
                                               const interchange::FootnoteLoweringPolicy& policy,
                                               const markup::PrefixMapping& mapping) {
  kf::assertMain();
  const bool passthrough =
      std::holds_alternative<interchange::FootnoteLoweringPolicy::Passthrough>(policy.value);
  // Any one of these makes lowering pointless or impossible: the policy leaves footnotes alone,
  // there are none, or no document has been parsed to lower them in.
  if (passthrough || instance.lastFootnotePairs.empty() || !instance.lastDocument) {
    if (isWindowed(instance)) return wholeNoteSections(instance, mapping);
    return instance.sections.get();
  }

  const std::vector<ItemNodePtr> items = sync::SyncEngine::flattenedItems(*instance.lastDocument);
  const DisplayNodes display =
      resolveFindDirectives(items, mapping, inlineFormattingDisabledOf(instance));
  const std::vector<ItemNodePtr> lowered =
      interchange::FootnoteLowering::lower(display.nodes, instance.lastFootnotePairs, policy);
  // Lets makeSections find the lowered item by its line number. emplace keeps the first entry, so
  // if two lowered items share a line number, the earlier one stands.
  std::map<int64_t, ItemNodePtr> replacements;
  for (const ItemNodePtr& item : lowered) replacements.emplace(item->lineNumber(), item);
  // The footnotes are lowered already: no pairs, so no footnote display texts apply again.
  return makeSections(lowered, instance.categoryLists(), {}, instance.tableFormat(),
                      std::move(replacements));
}

}  // namespace kestrow::rendered
