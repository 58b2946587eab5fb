#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "app/rendered/pane/PaneEnvironment.h"
#include "app/rendered/pane/RenderedPaneCoordinator.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"

namespace kestrow::rendered {

class CollectionPort;
class RenderedListLayout;

// What one update of the pane did, for the widget and for tests.
struct PaneUpdateReport {
  bool planRebuilt = false;
  std::optional<PlanApplyOutcome> outcome;  // none when the items were not touched
  std::vector<int64_t> reloadedItems;       // the host's own reload of visible/title items
  bool layoutInvalidated = false;           // measured heights reset and the layout redone
  bool envGenerationBumped = false;
  bool viewCacheEmptied = false;
  bool ranStaleWidthRebuild = false;
  // The environment differed from the last one only in the lines of its find directives, and
  // the host checks its bodies against the new lines itself (see `hostFollowsMovedFindLines`).
  bool findLinesMoved = false;
};

// Throws away every measured height and asks the list view to lay everything out again.
void invalidateWholeLayout(RenderedListLayout& layout);

// The pane's reaction to a change of its inputs or of the render instance: decides between
// doing nothing, reloading some items, dropping the view cache, invalidating the layout and
// rebuilding the unit plan. It keeps what the previous update saw; the section sheet and the
// deferred media sizing reset are the coordinator's, which must have `layout` attached. Main
// thread.
class RenderedPaneUpdater {
 public:
  RenderedPaneUpdater(RenderedPaneCoordinator& coordinator, RenderedListLayout& layout);
  ~RenderedPaneUpdater();
  RenderedPaneUpdater(const RenderedPaneUpdater&) = delete;
  RenderedPaneUpdater& operator=(const RenderedPaneUpdater&) = delete;

  // Runs deferred work on a later turn of the main loop (the default posts to the GLib main
  // context); work posted after the updater is gone does nothing.
  std::function<void(std::function<void()>)> postToMain;
  // After a plan was applied under a below-the-viewport convergence: lets the instance go on
  // with the band above the viewport (one main-loop turn later).
  std::function<void()> continueDeferredWindow;
  // Whether the list view still sits in a scroll view (a stale-width rebuild needs one).
  std::function<bool()> hasScrollView;
  // Set by a host that keeps each body it can show under directives that only moved and builds
  // again those whose items a moved directive reaches differently: such an environment then
  // neither bumps the view cache's generation nor reloads the visible items.
  bool hostFollowsMovedFindLines = false;

  // `collection` is null once the list view is gone.
  PaneUpdateReport applyUpdate(CollectionPort* collection, bool isActive, const EnvironmentBag& bag,
                               std::optional<RenderedSectionSheetConfiguration> sheet,
                               int64_t mediaRefreshGeneration);

  // What the previous update saw.
  std::vector<kf::Text> lastAppliedSectionIds;
  int64_t lastSeenRebuildGeneration = -1;
  std::optional<int64_t> lastSeenMediaRefreshGeneration;
  std::optional<int64_t> lastSeenDisplaySettingsGeneration;
  std::set<kf::Text> lastSeenCollapse;
  std::optional<EnvironmentBag> lastBoundEnv;

 private:
  void post(std::function<void()> work);

  RenderedPaneCoordinator& coordinator_;
  RenderedListLayout& layout_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::rendered
