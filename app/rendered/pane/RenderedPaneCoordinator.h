#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "app/rendered/pane/AnchorFrameSink.h"
#include "app/rendered/pane/CollectionPort.h"
#include "app/rendered/pane/PaneEnvironment.h"
#include "app/rendered/pane/PaneLineMaps.h"
#include "app/rendered/pane/RenderedListLayout.h"
#include "app/rendered/pane/RenderedViewCache.h"
#include "app/rendered/pane/SectionSlicePlanner.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Date.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Observable.h"

namespace kestrow::rendered {

class NoteRenderInstance;
class RenderedPaneCoordinator;

// What the pane's cell at an item can do when a line it shows was edited.
enum class CellRequery : uint8_t {
  noCell,     // nothing on screen at that item (or not a section cell)
  busy,       // the cell is applying its body or already asks again
  ready,      // the cell forgot its measured size and will be asked again
  unchanged,  // the cell draws what it drew when last measured: nothing to ask
};

// A built section, heading or slice body as the view cache keeps it, with the height its cell
// measured last; a dirty height is measured again by the next taker.
class HostedBody {
 public:
  virtual ~HostedBody() = default;
  double cachedMeasuredHeight = 0;
  bool isCachedDirty = false;
};

// What the metadata row shows; the pane's update reloads that row when it changes.
struct MetadataChromeSignature {
  std::optional<kf::Date> createdAt;
  markup::MetadataValues metadata;
  [[nodiscard]] bool hasContent() const { return createdAt || !metadata.isEmpty(); }
  bool operator==(const MetadataChromeSignature&) const = default;
};

// How a new unit list reached the list view.
enum class PlanApplyOutcome : uint8_t { fullReload, itemReloads, batchUpdate, unchanged };

// What the pane's update found changed since the last one.
struct PlanChanges {
  bool sectionsChanged = false;  // another list of section ids
  bool collapseChanged = false;  // another set of collapsed keys
  bool collapseOnly = false;     // nothing but the collapse state: animated
  bool converging = false;       // the instance converges a windowed load
};

// Pure steps of applying a unit list, on the units' ids.
// The one changed index when only the metadata row's id changed.
[[nodiscard]] std::optional<int64_t> metadataRowOnlyChange(
    const PlanIDs& oldIDs, const PlanIDs& newIDs, const std::vector<RenderedFlatUnit>& plan);
// The changed indices when every change keeps its unit's kind (never a stub).
[[nodiscard]] std::optional<std::vector<int64_t>> kindPreservingChanges(const PlanIDs& oldIDs,
                                                                        const PlanIDs& newIDs);
struct PlanDiff {
  ItemRange deletes;
  ItemRange inserts;
  bool operator==(const PlanDiff&) const = default;
};
// One run deleted and one run inserted between a common prefix and suffix; none when nothing
// changed or when an id moved (the two middles share an id).
[[nodiscard]] std::optional<PlanDiff> contiguousPlanDiff(const PlanIDs& oldIDs,
                                                         const PlanIDs& newIDs);

// The coordinator as the layout's data source: the unit count, gaps and heading flags of its
// unit list, the estimates installed in `unitEstimates` (80 without them) and the section
// serial of each section unit.
class CoordinatorLayoutSource final : public ListLayoutDataSource {
 public:
  explicit CoordinatorLayoutSource(const RenderedPaneCoordinator& coordinator)
      : coordinator_(coordinator) {}
  [[nodiscard]] int64_t unitCount() const override;
  [[nodiscard]] double spacingBeforeItem(int64_t index) const override;
  [[nodiscard]] double estimatedHeightForItem(int64_t index) const override;
  [[nodiscard]] bool itemStartsWithSectionHeading(int64_t index) const override;
  [[nodiscard]] std::optional<uint64_t> sectionOfItem(int64_t index) const override;

 private:
  const RenderedPaneCoordinator& coordinator_;
};

// The copy flash drawn over a copied section: its frame in the list's coordinates and how it is
// filled. Each flash has its own generation; it ends 0.4 s after it was shown unless a newer
// flash or a cancel replaced it first.
struct CopyFlashOverlay {
  LayoutRect frame;
  themes::PlatformColor fillColor;
  double fillAlpha = 0.25;
  double cornerRadius = 6;
  int64_t generation = 0;

  bool operator==(const CopyFlashOverlay&) const = default;
};

// The data source of one rendered pane: turns the render instance's sections into the pane's
// flat unit list, applies a new list to the list view with the least disruptive update that is
// correct, and gives the layout the gaps between units. It owns the pane's view cache, anchor
// sink and metrics. Main thread.
class RenderedPaneCoordinator {
 public:
  // Installs the anchor sink's callbacks into the instance (both hold it weakly).
  explicit RenderedPaneCoordinator(std::shared_ptr<NoteRenderInstance> instance);
  ~RenderedPaneCoordinator();
  RenderedPaneCoordinator(const RenderedPaneCoordinator&) = delete;
  RenderedPaneCoordinator& operator=(const RenderedPaneCoordinator&) = delete;

  [[nodiscard]] NoteRenderInstance& instance() const { return *instance_; }
  [[nodiscard]] AnchorFrameSink& anchorSink() { return anchorSink_; }
  [[nodiscard]] RenderedViewCache<HostedBody>& viewCache() { return viewCache_; }
  [[nodiscard]] RenderedPaneMetrics& paneMetrics() { return paneMetrics_; }
  [[nodiscard]] const std::vector<RenderedFlatUnit>& slicePlan() const { return slicePlan_; }
  // How many plans kept the units of the sections a spliced rebuild did not reach.
  [[nodiscard]] int64_t keptPlans() const { return keptPlans_; }
  // Counts the plans made: a new value means a new unit list.
  [[nodiscard]] uint64_t planRevision() const { return planRevision_; }
  // The runs of units this plan kept from the one before it, when it was made by keeping the
  // units of the sections a splice did not reach from the plan of `planRevision`, which had
  // `unitCount` units, through a splice that started with `chunkAssignments` chunk assignments,
  // and no group's chunks were assigned since: each unit of a run is the unit it was and its
  // section and groups show what they showed. None otherwise. The view stays valid until the
  // next plan.
  [[nodiscard]] std::optional<std::span<const MovedUnits>> unitsKeptFrom(uint64_t planRevision,
                                                                         uint64_t chunkAssignments,
                                                                         size_t unitCount) const;
  // After edits of `lines`: the units showing them are measured again. Their cached views
  // turn dirty; off screen or while inactive they wait in the layout's pending set, on screen
  // `requeryCell` resets the cell and the layout asks for that one item again.
  void remeasureUnits(const std::set<int64_t>& lines, RenderedListLayout& layout,
                      const std::function<CellRequery(int64_t)>& requeryCell);
  // The same on the attached layout; nothing while none is attached.
  void remeasureUnits(const std::set<int64_t>& lines,
                      const std::function<CellRequery(int64_t)>& requeryCell);
  // Which unit shows each source line; rebuilt with the unit list.
  [[nodiscard]] const PaneLineMaps& lineMaps() const { return lineMaps_; }
  [[nodiscard]] const PlanIDs& lastAppliedPlanIDs() const { return lastAppliedPlanIDs_; }
  [[nodiscard]] const std::set<kf::Text>& collapsedSectionIDs() const {
    return collapsedSectionIDs_;
  }
  // The key a collapse of the section `sectionID` is kept under: for a collapsed section the
  // key that collapsed it, for any other one made from the shown sections' headings; none for a
  // section without a heading or not shown.
  [[nodiscard]] std::optional<kf::Text> collapseKeyFor(const kf::Text& sectionID) const;
  // The pane's visible top moved. While the pane shows the active note, the instance saves the
  // scroll position once the moves have been quiet for its capture delay, so that a later
  // restore (a relaunch, the pane shown again, another window) lands where the pane was; one
  // capture per settled scroll, nothing else per move.
  void scrollBoundsDidChange();

  // ---- Set by the pane's update
  std::optional<EnvironmentBag> envBag;
  int64_t viewCacheEnvGeneration = 0;
  std::optional<int64_t> lastCacheWidthBucket;
  bool isActiveState = false;
  bool isInstanceActiveForLayout = true;
  int64_t leadingChromeCount = 1;
  std::optional<MetadataChromeSignature> lastMetadataChromeSignature;
  uint64_t metadataChromeRevision = 0;
  // The layout's section decoration; cards and bordered sheets widen the gaps.
  std::optional<RenderedSectionDecorationKind> sectionSheetKind;
  // Removes the copy flash shown now; every application that changes something calls it.
  std::function<void()> copyFlashCanceller;
  int64_t copyFlashGeneration = 0;

  // 2 when the note has metadata (a creation date or its own) and its row is expanded, else 1.
  [[nodiscard]] int64_t leadingChromeCountFor(const EnvironmentBag& bag) const;
  [[nodiscard]] bool isMetadataExpanded(const EnvironmentBag& bag) const;

  void refreshCollapseMapping();
  // The title row, the metadata row when expanded, the planned sections and stubs, the footer.
  void rebuildSlicePlan();

  PlanApplyOutcome applySlicePlan(CollectionPort& collection, const PlanChanges& changes);
  // While sections above the viewport are built: the first visible unit stays where it is.
  PlanApplyOutcome applySlicePlanKeepingTopAnchor(CollectionPort& collection, bool sectionsChanged);
  struct TopAnchor {
    kf::Text id;
    double offset = 0;
    bool operator==(const TopAnchor&) const = default;
  };
  [[nodiscard]] std::optional<TopAnchor> captureTopAnchor(CollectionPort& collection) const;
  void restoreTopAnchor(const TopAnchor& anchor, CollectionPort& collection) const;
  void cancelCopyFlash();

  // ---- The layout, geometry and line positions
  // Borrowed: the pane's layout, set with `attachLayout`, which also makes this coordinator its
  // data source. The destructor detaches it; a pane that drops its layout first calls
  // `attachLayout(nullptr)`.
  [[nodiscard]] RenderedListLayout* layout() const { return layout_; }
  void attachLayout(RenderedListLayout* layout);
  [[nodiscard]] const ListLayoutDataSource& layoutDataSource() const { return layoutSource_; }
  // The estimated top and height of a unit, installed by the code that builds the bodies;
  // without them, positions of units the layout has not laid out are unknown.
  UnitEstimates unitEstimates;
  // The list's visible rectangle in its own coordinates (the clip view's bounds); none while
  // the pane has no scroll view.
  std::function<std::optional<LayoutRect>()> visibleRectProvider;
  // A media sizing change seen while inactive, for the next active geometry refresh.
  bool hasDeferredMediaSizingReset = false;
  // One layout invalidation for a changed section sheet is queued.
  bool sectionSheetInvalidationScheduled = false;

  // The y of a source line in the list; none when no unit shows it and there is nothing to
  // interpolate in.
  [[nodiscard]] std::optional<double> yOffset(int64_t line) const;
  [[nodiscard]] std::optional<int64_t> firstSectionIndex() const;
  [[nodiscard]] std::optional<double> firstSectionTop() const;

  // At the end of a live resize: the bag takes the pane's geometry; while active the metrics
  // follow it and stored heights are dropped when media sizing changed (now or while inactive).
  void refreshPaneGeometry();
  // `bag` with the padding and media heights of the visible rectangle's size, or unchanged
  // when there is none or it is empty.
  [[nodiscard]] EnvironmentBag environmentWithPaneGeometry(EnvironmentBag bag) const;

  // Hands the sheet configuration to the layout, copies its kind into `sectionSheetKind` and,
  // when it changed, schedules the layout invalidation. Answers whether it changed.
  bool applySectionSheetConfiguration(std::optional<RenderedSectionSheetConfiguration> config);
  // Invalidates the layout on a later main-loop turn; several requests before then cost one.
  void scheduleSectionSheetInvalidation();

  // Flashes the frame of every laid-out unit of that section, inset by the content padding and
  // kept to the visible area grown by half its height. Nothing when none of it is near.
  void flashCopiedSection(const kf::Text& sectionID);
  // Ends the flash of `generation`; a later flash or a cancel already ended it.
  void endCopyFlash(int64_t generation);
  // The flash shown now; the widget draws it and follows its changes.
  kf::Property<std::optional<CopyFlashOverlay>> copyFlashOverlay;

  // From hosted rows: collapse or expand the section with that key; show or hide the note's
  // metadata row (remembered per note in the session state).
  void toggleSectionCollapse(const std::optional<kf::Text>& key);
  void toggleMetadataExpanded(const EnvironmentBag& bag);

  // The serial of the section a section unit shows; none for chrome, stubs and other indices.
  [[nodiscard]] std::optional<uint64_t> sectionSerialOfItem(int64_t index) const;

  // The layout's data source.
  [[nodiscard]] int64_t unitCount() const { return static_cast<int64_t>(slicePlan_.size()); }
  [[nodiscard]] double spacingBeforeItem(int64_t index) const;
  [[nodiscard]] bool itemStartsWithSectionHeading(int64_t index) const;

 private:
  [[nodiscard]] PlanIDs planIDs() const;
  // The plan's ids when it kept the units of the one they were applied for: the units not read
  // take the ids they had. None when the plan was not kept so.
  [[nodiscard]] std::optional<PlanIDs> keptPlanIDs() const;
  // Whether the applied ids are those of the plan as it stands: written from it, or found equal
  // to it, with no plan made and no group's chunks assigned since (a slice's id names its first
  // chunk). Then the plan is told unchanged without writing an id.
  [[nodiscard]] bool appliedIDsCurrent() const;
  // Whether the plan's ids are the applied ones, when the plan kept the units of the one they
  // were applied for: the kept units stand where they stood and name what they named, so only
  // the units planned again are read. None when the plan was not kept so.
  [[nodiscard]] std::optional<bool> keptUnitsKeepAppliedIDs() const;
  // Whether the plan's ids are the applied ones, read no further than needed.
  [[nodiscard]] bool planIDsUnchanged() const;
  void markAppliedIDsCurrent();
  void setAppliedIDs(PlanIDs ids);
  void retainCurrentSections();
  void appendLeadingChrome(std::vector<RenderedFlatUnit>& plan) const;
  // After a spliced rebuild of the sections this plan was made from, in place: the units of the
  // sections it kept stay, those of the rebuilt ones are planned again, and the line maps move.
  // False, with nothing changed, when the splice does not follow this plan.
  bool planKeepingUnsplicedSections();
  // The ranges of the sections' units in the plan, when it was made from them without stubs,
  // and the slices named by their line.
  void recordSectionUnits();
  // Whether `namedByLine_` lists the slices whose first chunk has no node now (checked in debug
  // builds after each kept plan).
  [[nodiscard]] bool namedByLineIndexHolds() const;
  // These take the new ids to keep as the applied ones.
  PlanApplyOutcome batch(CollectionPort& collection, const PlanChanges& changes, PlanIDs newIDs);
  PlanApplyOutcome reloadChanged(CollectionPort& collection, const PlanChanges& changes,
                                 PlanIDs newIDs);
  PlanApplyOutcome full(CollectionPort& collection, PlanIDs newIDs);
  void reloadVisibleSectionUnits(CollectionPort& collection) const;

  std::shared_ptr<NoteRenderInstance> instance_;
  AnchorFrameSink anchorSink_;
  RenderedViewCache<HostedBody> viewCache_;
  RenderedPaneMetrics paneMetrics_;
  std::vector<RenderedFlatUnit> slicePlan_;
  PaneLineMaps lineMaps_;
  PlanIDs lastAppliedPlanIDs_;
  // Counts the plans made; with the group chunk assignments, what the applied ids were current
  // under.
  uint64_t planRevision_ = 0;
  struct AppliedUnder {
    uint64_t planRevision = 0;
    uint64_t chunkAssignments = 0;
    bool operator==(const AppliedUnder&) const = default;
  };
  std::optional<AppliedUnder> appliedUnder_;
  // What the plan was made from: the instance's section stamp, the collapsed ids and, per
  // section, the range of its units (empty when stubs were planned).
  std::optional<NoteRenderInstance::SectionSplice::Stamp> plannedUnder_;
  std::set<kf::Text> plannedCollapsed_;
  struct UnitRange {
    size_t begin = 0;
    size_t end = 0;
  };
  std::vector<UnitRange> sectionUnits_;
  // The plan's slices named by their kind and line (whose first chunk had no node when they
  // were planned), ascending: after a splice, those a shift moved are the kept units whose ids
  // changed.
  std::vector<size_t> namedByLine_;
  // A plan made by keeping units: its revision, the chunk assignments the splice started and
  // ended under, whether each kept unit has the index it had, and the units whose ids must be
  // read (chrome, the rebuilt sections' units, and kept slices whose first chunk is named by
  // its line), ascending.
  struct KeptPlan {
    uint64_t planRevision = 0;
    uint64_t chunksBefore = 0;
    uint64_t chunksAfter = 0;
    bool keptInPlace = true;
    std::vector<UnitRange> read;
    // The length of the plan kept from, and the runs of its units kept.
    size_t unitsBefore = 0;
    std::vector<MovedUnits> moved;
  };
  std::optional<KeptPlan> keptPlan_;
  // The plans that kept the units of sections a splice did not reach.
  int64_t keptPlans_ = 0;
  std::set<kf::Text> collapsedSectionIDs_;
  // The collapsed sections' keys as the last mapping made them: a heading edited since keeps
  // its section collapsed under the key it had.
  std::unordered_map<kf::Text, kf::Text> collapsedKeyBySectionID_;
  RenderedListLayout* layout_ = nullptr;
  CoordinatorLayoutSource layoutSource_{*this};
  kf::MainTimer copyFlashTimer_;
  // Completions handed to the list view check it: the coordinator may be gone when they run.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::rendered
