#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/rendered/pane/PaneLineMaps.h"
#include "app/rendered/pane/RenderedListLayout.h"
#include "app/rendered/pane/RenderedViewCache.h"
#include "app/rendered/pane/SectionHeightEstimator.h"
#include "app/rendered/pane/SectionSlicePlanner.h"
#include "platform/base/TextHash.h"

namespace kestrow::rendered {

class RenderedPaneCoordinator;
class TableMeasurer;

// Whether a unit's built body may go back to the view cache, and what it costs there. Only
// heavy units are admitted: a slice holding a block chunk or run items weighing 20 or more, a
// whole section that would be sliced.
struct CacheAdmission {
  bool admit = false;
  int64_t estimatedBytes = 0;
  bool operator==(const CacheAdmission&) const = default;
};
[[nodiscard]] int64_t chunkCacheBytes(const ChunkValue& chunk);
[[nodiscard]] CacheAdmission cacheAdmission(const RenderedFlatUnit& unit);

// The identity a section unit's body is built under and the line it anchors (a slice
// anchors none: its chunks publish their own lines).
struct UnitAnchorIdentity {
  kf::Text identity;
  std::optional<int64_t> line;
  bool operator==(const UnitAnchorIdentity&) const = default;
};
[[nodiscard]] std::optional<UnitAnchorIdentity> unitAnchorIdentity(const RenderedFlatUnit& unit);

// The cache key of a section unit; none for other units and while the layout has no width.
[[nodiscard]] std::optional<ViewCacheKey> viewCacheKeyFor(
    const RenderedFlatUnit& unit, const std::set<kf::Text>& collapsedSectionIDs, double layoutWidth,
    int64_t envGeneration);

// Width and height of a local image, read from its file header without decoding it.
class ImageSizeProbe {
 public:
  virtual ~ImageSizeProbe() = default;
  [[nodiscard]] virtual std::optional<std::pair<int, int>> imageSize(
      const std::filesystem::path& file) = 0;
};

// The probe over gdk-pixbuf's header reader, memoised per path and modification time: the
// layout path asks for the same pictures on every estimate.
class FileHeaderImageSizeProbe : public ImageSizeProbe {
 public:
  [[nodiscard]] std::optional<std::pair<int, int>> imageSize(
      const std::filesystem::path& file) override;
  [[nodiscard]] int64_t headerReads() const { return headerReads_; }

 private:
  struct Entry {
    std::filesystem::file_time_type modified;
    std::optional<std::pair<int, int>> size;
  };
  std::unordered_map<std::string, Entry> memo_;
  int64_t headerReads_ = 0;
};

// The local file a media reference names when the media kinds would take it for a local picture
// (quotes and whitespace trimmed; no web address, no video), found as the media folders' search
// finds it; none for a file that is not there. The file is not decoded.
[[nodiscard]] std::optional<std::filesystem::path> localImageFile(
    kf::TextView reference, const std::optional<std::filesystem::path>& vault);

// The heights the layout believes before cells measure: per unit kind, from the chunk
// estimates of each unit's content; stub heights are memoised until the next plan rebuild.
// Each unit's estimate is kept by its index until the unit list, any group's chunks, any
// heading or the inputs the estimates read (font size, width, padding, media limits, whether
// tables are measured, the vault, the vault's media changes) change: every rebuild of the layout
// asks for all of them, and a long note has thousands. A unit list that kept the units of the
// sections a splice did not reach (a Return, a paste) keeps their estimates too, moved with
// them, so only the units planned again are estimated. A unit holding pictures keeps its
// estimate while each picture's item has the aspect the estimate read. Units whose estimate
// reads what changes without those (a table's measuring grant, a picture whose aspect the
// inactive pane does not look up) are estimated each time. Main thread.
class UnitEstimator {
 public:
  UnitEstimator(RenderedPaneCoordinator& coordinator, RenderedListLayout& layout,
                ImageSizeProbe* images);

  const TableMeasurer* tableMeasurer = nullptr;  // borrowed, nullable

  [[nodiscard]] double estimatedHeightForItem(int64_t index);
  // The estimated y of an item from estimates only (never the measured heights): the sum
  // from the first unit, kept from one call to the next while the estimates it added hold.
  [[nodiscard]] double estimatedTop(int64_t index);
  [[nodiscard]] double estimateStubHeight(const StubDescriptor& stub);
  [[nodiscard]] double metadataRowEstimate(double fontSize);
  [[nodiscard]] double wholeSectionEstimate(double fontSize, const RenderedSection& section,
                                            bool* changing = nullptr);
  [[nodiscard]] std::optional<double> metadataImageAspect(const kf::Text& value);
  // Stores the aspect ratio of local images in media items that have none (active pane only).
  void primeMediaAspects(std::span<const ChunkValue> chunks);
  // The instance's count of media changes the vault's watcher saw: a new count has the
  // references that gave no picture looked up again. Called before each pane update.
  void followMediaGeneration(int64_t generation) {
    if (generation == imagelessMediaGeneration_) return;
    imagelessMediaGeneration_ = generation;
    imagelessReferences_.clear();
  }
  // Also done by the estimates themselves once the coordinator planned a new unit list, so
  // that the layout built right after the plan reads no stub height or table grant of the last.
  void clearStubHeights() {
    stubHeightCache_.clear();
    tableBudget_.granted.clear();
    estimatesUnder_.reset();
    estimatesCheckedInBuild_.reset();
  }
  // How many tables of one unit list are measured for their estimates: the first ones asked
  // for from one viewport's height above the visible top to two below it (those the pane opens
  // on; a window's height holds no more), except those of units starting on screen, which the
  // same layout pass shows and measures. The others are estimated from their rows until they are shown and
  // measure themselves, so that a note of many tables reaches its first frame, and a note
  // switched to is drawn, without laying out each of them.
  static constexpr std::size_t tablesMeasuredPerPlan = 12;
  // The view jumped far from where the tables of the current unit list were measured: the
  // tables met around the new place take the count's grants, as they do when a unit list is
  // planned.
  void forgetTableGrants() { tableBudget_.granted.clear(); }
  // Where a table must lie to take a grant it does not hold yet. `aboveViewport` is for a
  // build that must place the rows in view and nothing more: a table below them moves none
  // of them, and its grant waits for a later build.
  enum class TableGrants { nearViewport, aboveViewport };
  void setTableGrants(TableGrants grants) { tableBudget_.grants = grants; }
  // How many tables below the visible area one build of the lists may grant that no earlier
  // unit list granted. A table measured for the first time costs a millisecond or more (the
  // measurer's cache answers the others), and those below move no row in view, so the rest of
  // the count waits for later builds (`grantsWaitBelow`).
  static constexpr std::size_t tablesGrantedBelowPerBuild = 3;
  // Whether the last build of the lists left a table below the visible area without the grant
  // the count still had for it: a build made again when the main loop is idle grants it.
  [[nodiscard]] bool grantsWaitBelow() const {
    return tableBudget_.waitingBuild == layout_.rebuildCount();
  }
  [[nodiscard]] size_t stubHeightCount() const { return stubHeightCache_.size(); }
  // How many estimates of units were worked out rather than read from the kept ones.
  [[nodiscard]] int64_t unitEstimatesMade() const { return unitEstimatesMade_; }

  [[nodiscard]] double fontSize() const;
  [[nodiscard]] double lineHeight() const { return 1.6 * fontSize(); }
  [[nodiscard]] NodeHeightInputs nodeInputs() const;

 private:
  // The sum of the chunks' estimates, in one pass that first gives each picture without an
  // aspect the aspect of its local file (active pane only). `changing` is set when a chunk's
  // estimate read a table's grant or a picture whose aspect may still come.
  [[nodiscard]] double chunksEstimate(std::span<const ChunkValue> chunks,
                                      const NodeHeightInputs& inputs, bool* changing = nullptr);
  // The estimate of a section unit (heading, whole section, slice, stub); `keep` is cleared
  // when it read a table's grant or a picture whose aspect may still come.
  [[nodiscard]] double sectionUnitEstimate(const RenderedFlatUnit& unit, bool& keep);
  // A picture chunk's item given the aspect of its local picture when it has none (active pane
  // only), noted in `picturesRead_` with the aspect its estimate reads. Answers whether that
  // aspect may still come without the item's changing: a picture the inactive pane did not
  // look up. False for other chunks.
  bool readPicture(const ChunkValue& chunk);
  // A measured table's estimate depends on its grant, which depends on where the layout places
  // it.
  [[nodiscard]] bool readsTableGrant(const ChunkValue& chunk) const;
  // What the kept estimates were made under, beside the units' content.
  struct EstimatesUnder {
    uint64_t planRevision = 0;
    uint64_t chunkAssignments = 0;
    uint64_t headingChanges = 0;
    double fontSize = 0;
    double layoutWidth = 0;
    double padding = 0;
    double leadingExtra = 0;
    double mediaMaxHeight = 0;
    std::optional<double> mediaPaneHeight;
    bool measuresTables = false;
    int64_t mediaGeneration = 0;
    bool operator==(const EstimatesUnder&) const = default;
  };
  // The aspect a kept estimate of unit `unit` read from a picture's item.
  struct PictureRead {
    int64_t unit = 0;
    document::WeakConstItemPtr item;
    std::optional<double> aspect;
  };
  // Forgets the kept estimates of the units whose pictures' items no longer have the aspects
  // those read (an item edited in place loses its aspect), once for each build of the lists,
  // each rebuild of the note and each aspect given since.
  void checkPicturesRead();
  struct PicturesCheck {
    int64_t build = 0;
    int64_t noteRebuild = 0;
    uint64_t aspectsGiven = 0;
    bool operator==(const PicturesCheck&) const = default;
  };
  // Moves the pictures read to where their units stand after a splice; those of units planned
  // again go.
  void carryPicturesRead(std::span<const MovedUnits> moved);
  // Forgets the kept estimates when what they were made under changed, except those of the
  // units a plan kept through a splice.
  void followEstimateInputs(size_t unitCount);
  // Moves the kept estimates to where the units the plan kept stand now, when nothing but the
  // plan, the chunks and the headings the splice built again changed since they were made.
  // False, with nothing changed, when the plan was not kept from theirs.
  bool carryAcrossKeptUnits(const EstimatesUnder& now, size_t unitCount);
  [[nodiscard]] std::optional<double> localImageAspect(kf::TextView reference);
  // Clears the memos of the last unit list when the coordinator has planned another.
  void followPlan();
  // Brings the kept estimates up to what they were made under (once a build of the lists).
  void followKeptEstimates(size_t unitCount);
  // Forgets the sums of `estimatedTop` from unit `unit` on.
  void cutTops(int64_t unit);
  // `nodeInputs` kept in a member and brought up to date in place: the layout asks for them on
  // every estimate, and a fresh copy would copy the vault's path each time.
  [[nodiscard]] const NodeHeightInputs& currentInputs() const;
  void fillInputs(NodeHeightInputs& inputs) const;

  RenderedPaneCoordinator& coordinator_;
  RenderedListLayout& layout_;
  ImageSizeProbe* images_;
  std::unordered_map<std::string, double> stubHeightCache_;
  // By unit index; NaN where none is kept. `carried_` is where they are moved to after a
  // splice, kept for its room.
  std::vector<double> unitEstimates_;
  std::vector<double> carried_;
  std::optional<EstimatesUnder> estimatesUnder_;
  // The build of the layout's lists (its `rebuildCount`) that `estimatesUnder_` was checked in:
  // what the estimates read holds until the build ends, so it is checked once a build and not
  // for each of its thousands of units.
  std::optional<int64_t> estimatesCheckedInBuild_;
  // The pictures the kept estimates read, and those the unit being estimated reads.
  std::vector<PictureRead> picturesKept_;
  std::vector<PictureRead> picturesRead_;
  std::optional<PicturesCheck> picturesCheckedUnder_;
  // For `estimatedTop`: the bottom of each unit from the first on, as estimated, under the unit
  // count and sheets they were summed under; and the estimates not kept among them (chrome, a
  // measured table's), each with the height it added, by unit.
  std::vector<double> bottoms_;
  std::vector<std::pair<int64_t, double>> unsettledHeights_;
  std::optional<std::pair<size_t, std::optional<RenderedSectionDecorationKind>>> topsUnder_;
  std::optional<std::filesystem::path> estimatesVault_;
  int64_t unitEstimatesMade_ = 0;
  uint64_t memoPlanRevision_ = 0;
  std::optional<std::pair<kf::Text, std::optional<double>>> metadataImageAspectMemo_;
  mutable NodeHeightInputs inputsMemo_;
  // The media references whose local picture gave no aspect (no such file, an unreadable
  // header) in `imagelessVault_` under `imagelessMediaGeneration_`: each rebuild of the layout
  // would search the media folders for them again. Looked up by view: each rebuild asks for
  // every picture of the note that has no aspect yet, and a copy of each reference would be
  // made only to look it up.
  std::unordered_set<kf::Text, kf::TextViewHash, std::equal_to<>> imagelessReferences_;
  std::optional<std::filesystem::path> imagelessVault_;
  int64_t imagelessMediaGeneration_ = 0;
  // `tableMeasurer` for as many tables as the plan's budget grants, each keeping its grant
  // (by its first item) until the unit list is rebuilt, so its estimate holds from one layout
  // to the next.
  class BudgetedTableMeasurer : public TableMeasurer {
   public:
    const TableMeasurer* measurer = nullptr;
    const RenderedListLayout* layout = nullptr;  // where the table lies; borrowed
    mutable std::unordered_set<const void*> granted;
    TableGrants grants = TableGrants::nearViewport;
    // The build of the lists `grantedBelow` counts the grants below the visible area of, and
    // the last build that left a table below it waiting (by the layout's `rebuildCount`).
    mutable int64_t countedBuild = -1;
    mutable std::size_t grantedBelow = 0;
    mutable int64_t waitingBuild = -1;
    // The first items' ids of the tables granted under this or earlier unit lists; emptied
    // once it holds a few counts' worth.
    mutable std::unordered_set<uint64_t> grantedBefore;
    [[nodiscard]] std::optional<double> measureTableHeight(
        const ChunkValue& chunk, double contentWidth, std::optional<double> tableMediaCap,
        const std::optional<std::filesystem::path>& vaultURL, double fontSize) const override;
  };
  mutable BudgetedTableMeasurer tableBudget_;
};

// Measures up to six units just beyond the visible ones while the pane scrolls, so that they
// have their true heights before they appear; never during motion. Past those six, only units
// starting within a viewport's height of the visible area. Main thread.
class PrewarmPlanner {
 public:
  static constexpr int64_t unitsPerPass = 6;

  bool prewarmScheduled = false;
  bool prewarmHeldOff = false;
  double lastPrewarmY = 0;

  // Measures the unit at an index at the layout width: its fitting height, or none for units
  // that are not measured ahead (chrome and stubs).
  using MeasureUnit = std::function<std::optional<double>(int64_t index)>;

  // Answers whether a pass should be scheduled now (the caller posts `prewarm`).
  bool scrollBoundsDidChange(bool isActive);
  bool resumePrewarm();
  // One pass: `visible` are the visible items, `y` the top of the visible area. Answers the
  // items it stored heights for.
  std::vector<int64_t> prewarm(RenderedListLayout& layout, int64_t unitCount,
                               const std::vector<int64_t>& visible, double y,
                               const MeasureUnit& measure);
};

}  // namespace kestrow::rendered
