#include "app/rendered/pane/PaneUpdate.h"

#include <cmath>
#include <utility>

#include <glib.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/CollectionPort.h"
#include "app/rendered/pane/RenderedListLayout.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

void invalidateWholeLayout(RenderedListLayout& layout) {
  layout.resetSelfSizedHeights();
  if (layout.invalidate) layout.invalidate({.all = true});
}

namespace {

void postToDefaultContext(std::function<void()> work) {
  auto* held = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::vector<kf::Text> sectionIdsOf(const NoteRenderInstance& instance) {
  std::vector<kf::Text> ids;
  ids.reserve(instance.sections.get().size());
  for (const auto& section : instance.sections.get()) ids.push_back(section->id());
  return ids;
}

// Whether the instance's sections have the ids `ids`, in order; read in place, since most
// updates find them so and a long note has thousands.
bool hasSectionIds(const NoteRenderInstance& instance, const std::vector<kf::Text>& ids) {
  const auto& sections = instance.sections.get();
  if (sections.size() != ids.size()) return false;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (sections[i]->id() != ids[i]) return false;
  }
  return true;
}

}  // namespace

RenderedPaneUpdater::RenderedPaneUpdater(RenderedPaneCoordinator& coordinator,
                                         RenderedListLayout& layout)
    : coordinator_(coordinator), layout_(layout) {}

RenderedPaneUpdater::~RenderedPaneUpdater() { *alive_ = false; }

void RenderedPaneUpdater::post(std::function<void()> work) {
  auto guarded = [alive = alive_, work = std::move(work)] {
    if (*alive) work();
  };
  if (postToMain) {
    postToMain(std::move(guarded));
  } else {
    postToDefaultContext(std::move(guarded));
  }
}

PaneUpdateReport RenderedPaneUpdater::applyUpdate(
    CollectionPort* collection, bool isActive, const EnvironmentBag& bag,
    std::optional<RenderedSectionSheetConfiguration> sheet, int64_t mediaRefreshGeneration) {
  kf::assertMain();
  PaneUpdateReport report;
  auto& coordinator = coordinator_;
  auto& layout = layout_;
  NoteRenderInstance& instance = coordinator.instance();

  coordinator.envBag = bag;
  const bool wasActive = coordinator.isActiveState;
  const bool liveResizing = layout.isLiveResizing();
  const bool metricsChanged = syncPaneMetrics(
      bag, liveResizing ? ExactGeometry::defer : ExactGeometry::apply, coordinator.paneMetrics());
  // The coordinator keeps the sheet's kind and queues one layout invalidation per turn.
  coordinator.applySectionSheetConfiguration(std::move(sheet));
  coordinator.isActiveState = isActive;
  coordinator.isInstanceActiveForLayout = isActive;

  // The metadata row: a changed signature gives the row a new identity.
  const MetadataChromeSignature signature{.createdAt = bag.noteCreatedAt,
                                          .metadata = instance.userMetadata.get()};
  const auto& previousSignature = coordinator.lastMetadataChromeSignature;
  const bool signatureChanged = previousSignature && *previousSignature != signature;
  const bool metadataPresenceChanged =
      previousSignature && previousSignature->hasContent() != signature.hasContent();
  if (signatureChanged) ++coordinator.metadataChromeRevision;

  const int64_t newChromeCount = coordinator.leadingChromeCountFor(bag);
  const bool sectionIdsChanged = !hasSectionIds(instance, lastAppliedSectionIds);
  const int64_t generation = instance.rebuildGeneration.get();
  const bool rebuildChanged = generation != lastSeenRebuildGeneration;
  const bool chromeCountChanged = newChromeCount != coordinator.leadingChromeCount;
  const bool mediaRefreshChanged =
      lastSeenMediaRefreshGeneration && *lastSeenMediaRefreshGeneration != mediaRefreshGeneration;
  const int64_t displaySettings = instance.displaySettingsGeneration.get();
  // The sections drawn under other display settings keep their ids, and their units the heights
  // measured before: a cell made for one later would be held to its old height.
  const bool displaySettingsChanged =
      lastSeenDisplaySettingsGeneration && *lastSeenDisplaySettingsGeneration != displaySettings;
  const auto& collapse = instance.collapsedSections.get();
  const bool collapseChanged = collapse != lastSeenCollapse;

  coordinator.leadingChromeCount = newChromeCount;
  if (sectionIdsChanged) lastAppliedSectionIds = sectionIdsOf(instance);
  lastSeenRebuildGeneration = generation;
  lastSeenMediaRefreshGeneration = mediaRefreshGeneration;
  lastSeenDisplaySettingsGeneration = displaySettings;
  lastSeenCollapse = collapse;
  coordinator.lastMetadataChromeSignature = signature;

  if (sectionIdsChanged || collapseChanged) coordinator.refreshCollapseMapping();

  const bool bagChanged = !lastBoundEnv || !(*lastBoundEnv == bag);
  report.findLinesMoved = bagChanged && lastBoundEnv && hostFollowsMovedFindLines &&
                          lastBoundEnv->equalsApartFromFindLines(bag);
  const bool envChanged = (bagChanged && !report.findLinesMoved) || mediaRefreshChanged;
  // With no previous bag the old inset counts as not-a-number: the first update changes it.
  const bool bottomInsetChanged = !lastBoundEnv || lastBoundEnv->bottomInset != bag.bottomInset;
  const bool titleChanged = lastBoundEnv && lastBoundEnv->displayTitle != bag.displayTitle;
  lastBoundEnv = bag;
  if (envChanged) {
    ++coordinator.viewCacheEnvGeneration;
    report.envGenerationBumped = true;
  }

  // Media sizing: measured heights are thrown away only when the pane's geometry or the display
  // settings changed, and never in the middle of a live resize (the reset waits) or while
  // inactive.
  const bool heightsStale = metricsChanged || displaySettingsChanged;
  // The geometry itself waits for the end of a live resize; the display settings do not.
  if ((heightsStale && !isActive) || (displaySettingsChanged && liveResizing)) {
    coordinator.hasDeferredMediaSizingReset = true;
  }
  const bool sizingReset = heightsStale || coordinator.hasDeferredMediaSizingReset;
  bool invalidate = bottomInsetChanged;
  if (isActive && sizingReset && !liveResizing) {
    coordinator.hasDeferredMediaSizingReset = false;
    invalidate = true;
  }
  if (invalidate) {
    invalidateWholeLayout(layout);
    report.layoutInvalidated = true;
  }

  if (!isActive) {
    if (wasActive) {
      coordinator.viewCache().removeAll();
      report.viewCacheEmptied = true;
    }
    return report;
  }

  if (!wasActive && !layout.isFitDeferralActive()) {
    // Read both before settling: settling itself sets `needsRebuild`.
    const bool stale = layout.heightsMeasuredAtStaleWidth;
    const bool rebuildWasDue = layout.needsRebuild;
    layout.settleAfterDeferral();
    if (stale && rebuildWasDue && collection && hasScrollView && hasScrollView()) {
      layout.rebuildLayout();
      report.ranStaleWidthRebuild = true;
    }
  }

  if (!collection) {
    return report;
  }

  layout.aboveViewportPinActive = instance.deepRestorePinActive;

  bool collapseOnly = !sectionIdsChanged;
  const auto rebuild = [&] {
    coordinator.rebuildSlicePlan();
    report.planRebuilt = true;
  };
  if (!rebuildChanged && !chromeCountChanged && !signatureChanged) {
    if (collapseChanged) {
      rebuild();
    } else if (wasActive && !coordinator.slicePlan().empty()) {
      collapseOnly = false;
    } else {
      rebuild();
      collapseOnly = false;
    }
  } else {
    rebuild();
    collapseOnly = false;
  }

  using Convergence = NoteRenderInstance::ConvergenceKind;
  const Convergence kind = std::exchange(instance.convergenceKind, Convergence::none);
  PlanApplyOutcome outcome{};
  if (kind == Convergence::deepAbove) {
    outcome = coordinator.applySlicePlanKeepingTopAnchor(*collection, sectionIdsChanged);
  } else {
    outcome = coordinator.applySlicePlan(*collection,
                                         PlanChanges{.sectionsChanged = sectionIdsChanged,
                                                     .collapseChanged = collapseChanged,
                                                     .collapseOnly = collapseOnly,
                                                     .converging = kind != Convergence::none});
    if (kind == Convergence::deepBelow && continueDeferredWindow) {
      post([this] {
        if (continueDeferredWindow) continueDeferredWindow();
      });
    }
  }
  report.outcome = outcome;

  if (outcome != PlanApplyOutcome::fullReload) {
    std::set<int64_t> items;
    // Coming back with the same environment: the cells that still show their item's content
    // (nothing changed while the pane was hidden) are kept.
    bool onlyStale = false;
    if (envChanged) {
      coordinator.viewCache().removeAll();
      report.viewCacheEmptied = true;
      for (int64_t i : collection->visibleItems()) items.insert(i);
    } else if (!wasActive) {
      for (int64_t i : collection->visibleItems()) items.insert(i);
      onlyStale = true;
    }
    if (titleChanged || metadataPresenceChanged) items.insert(0);
    if (!items.empty()) {
      report.reloadedItems.assign(items.begin(), items.end());
      if (onlyStale && !titleChanged && !metadataPresenceChanged) {
        collection->reloadStaleItems(report.reloadedItems);
      } else {
        collection->reloadItems(report.reloadedItems);
      }
    }
  }
  return report;
}

}  // namespace kestrow::rendered
