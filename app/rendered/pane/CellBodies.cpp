/*
 * Prices and keys the units of the rendered pane for a view cache, estimates the height of units
 * not measured yet, and measures some of them ahead of the scroll. A height request first follows
 * the coordinator's plan, then checks that the kept estimates still hold, and computes one when
 * none is kept. The tops of units are running sums over those same estimates, so whatever drops an
 * estimate also cuts the sums from that unit on. Estimates that read a table grant or a picture
 * still to be found are returned but not kept. The prewarm pass writes real measurements into the
 * layout's own height map.
 */
#include "app/rendered/pane/CellBodies.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "app/media/ImageHeader.h"
#include "app/media/ImageProperties.h"
#include "app/media/MediaImageCache.h"
#include "app/media/MediaKind.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/CellSizing.h"
#include "app/rendered/pane/PaneLineMaps.h"
#include "app/rendered/pane/RenderedPaneCoordinator.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/ItemNode.h"

namespace kestrow::rendered {

namespace {

using Kind = ChunkValue::Kind;

// Charged once for a whole section or a slice, on top of what its chunks cost.
constexpr int64_t baseCacheBytes = 65536;

// How many picture aspects the estimators gave items, in every pane: a kept estimate of one
// pane may have read a picture another pane's estimator gives its aspect.
uint64_t aspectsGiven = 0;
constexpr double fallbackAspect = 16.0 / 9.0;

bool isMediaItem(const ItemNodePtr& item) {
  return item && item->type() == markup::ItemType::media;
}

// Compares the paths as they are spelled, without touching the disk: two spellings of one folder
// count as different vaults, and two unset vaults as the same.
bool sameVault(const std::optional<std::filesystem::path>& a,
               const std::optional<std::filesystem::path>& b) {
  return a.has_value() == b.has_value() && (!a || a->native() == b->native());
}

// Returns a reference, so a missing bag needs an object that outlives the call: the static empty
// path. Otherwise the reference is into the bag and lives no longer than it.
template <typename Bag>
const std::optional<std::filesystem::path>& vaultOf(const Bag& bag) {
  static const std::optional<std::filesystem::path> none;
  return bag ? bag->vaultURL : none;
}

int64_t itemCount(const ChunkValue& chunk) { return static_cast<int64_t>(chunk.items.size()); }

// The slicing rule over a range of chunks: a block chunk, or run items weighing 20 or more.
bool rangeIsHeavy(const std::vector<ChunkValue>& chunks, int64_t start, int64_t end) {
  int64_t weight = 0;
  for (int64_t i = start; i < end; ++i) {
    const auto& chunk = chunks[static_cast<size_t>(i)];
    if (isBlockChunk(chunk)) return true;
    // A named block weighs as much as its items, any other run chunk one: a named block of 18
    // items beside two loose chunks weighs 20 and makes the range heavy.
    weight += chunk.kind == Kind::namedBlock ? itemCount(chunk) : 1;
  }
  return weight > 19;
}

// The base is included: one loose text chunk and one code block come to 65536 + 8192 + 262144 =
// 335872 bytes.
int64_t rangeBytes(const std::vector<ChunkValue>& chunks, int64_t start, int64_t end) {
  int64_t bytes = baseCacheBytes;
  for (int64_t i = start; i < end; ++i) bytes += chunkCacheBytes(chunks[static_cast<size_t>(i)]);
  return bytes;
}

const RenderedSection* sectionOfUnit(const RenderedFlatUnit& unit) {
  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) return whole->section.get();
  if (const auto* heading = std::get_if<SectionHeadingUnit>(&unit)) return heading->section.get();
  if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) return slice->section.get();
  // Chrome and stub units carry no built section; viewCacheKeyFor takes the null as having no key.
  return nullptr;
}

// Strips outer white space, then one matching pair of quotes. Space inside the quotes stays, and a
// lone quote character is left alone by the size check.
std::string trimQuotes(std::string text) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
  if (text.size() >= 2 && ((text.front() == '"' && text.back() == '"') ||
                           (text.front() == '\'' && text.back() == '\''))) {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// Numbers of the stub key are truncated toward zero.
std::string truncated(double value) { return std::to_string(static_cast<int64_t>(value)); }

}  // namespace

// Fixed weights by kind, not measured sizes. Named blocks and galleries grow with their items, so
// a named block of three costs 12288, and an empty one nothing. A loose chunk is judged by its
// first item alone.
int64_t chunkCacheBytes(const ChunkValue& chunk) {
  switch (chunk.kind) {
    case Kind::loose:
      return !chunk.items.empty() && isMediaItem(chunk.items.front()) ? 4194304 : 8192;
    case Kind::namedBlock:
      return 4096 * itemCount(chunk);
    case Kind::codeBlock:
      return 262144;
    case Kind::tableBlock:
      return 524288;
    case Kind::mathBlock:
      return 131072;
    case Kind::calloutBlock:
      return 524288;
    case Kind::footnoteBlock:
      return 262144;
    case Kind::mediaGallery:
      return 4194304 * itemCount(chunk);
    case Kind::linkPreview:
    case Kind::notePreview:
      return 131072;
  }
  return 0;
}

CacheAdmission cacheAdmission(const RenderedFlatUnit& unit) {
  if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) {
    const auto& chunks = slice->group->chunkNodes();
    const auto count = static_cast<int64_t>(chunks.size());
    const int64_t start = slice->chunkStart;
    const int64_t end = start + slice->chunkCount;
    // A range that does not fit the group's chunks must not reach the loops below, which index
    // without checks; it is charged the base alone.
    if (start < 0 || end > count || end <= start) return {.estimatedBytes = baseCacheBytes};
    return {.admit = rangeIsHeavy(chunks, start, end),
            .estimatedBytes = rangeBytes(chunks, start, end)};
  }
  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) {
    const auto& groups = whole->section->categoryGroups();
    int64_t bytes = baseCacheBytes;
    for (const auto& group : groups) {
      const auto& chunks = group->chunkNodes();
      // rangeBytes adds the base for every group, so it is taken off again to count once per
      // section: two groups of one loose text chunk each cost 65536 + 2 * 8192 = 81920.
      bytes += rangeBytes(chunks, 0, static_cast<int64_t>(chunks.size())) - baseCacheBytes;
    }
    return {.admit = sectionNeedsSlicing(groups), .estimatedBytes = bytes};
  }
  return {};
}

// The prefixes keep a section's heading and its slices apart from the whole section, which uses
// the bare id. A slice is named by its first chunk and has no line number; chrome and stubs have
// no identity.
std::optional<UnitAnchorIdentity> unitAnchorIdentity(const RenderedFlatUnit& unit) {
  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) {
    return UnitAnchorIdentity{whole->section->id(), whole->section->sectionLineNumber()};
  }
  if (const auto* heading = std::get_if<SectionHeadingUnit>(&unit)) {
    return UnitAnchorIdentity{u"head-" + heading->section->id(),
                              heading->section->sectionLineNumber()};
  }
  if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) {
    return UnitAnchorIdentity{u"slice-" + chunkKeyAt(*slice->group, slice->chunkStart),
                              std::nullopt};
  }
  return std::nullopt;
}

std::optional<ViewCacheKey> viewCacheKeyFor(const RenderedFlatUnit& unit,
                                            const std::set<kf::Text>& collapsedSectionIDs,
                                            double layoutWidth, int64_t envGeneration) {
  const RenderedSection* section = sectionOfUnit(unit);
  // Written as a negated comparison so that a NaN width is refused along with zero and negative
  // ones.
  if (!section || !(layoutWidth > 0)) return std::nullopt;
  ViewCacheKey key{.section = section->serial(),
                   .isCollapsed = collapsedSectionIDs.contains(section->id()),
                   .widthBucket = viewCacheWidthBucket(layoutWidth),
                   .envGeneration = envGeneration};
  if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) {
    // The count belongs to the key: after a new slicing, a slice may start at the same chunk and
    // yet hold more or fewer of them.
    key.unit = SliceUnitKey{chunkKeyAt(*slice->group, slice->chunkStart), slice->chunkCount};
  } else if (std::holds_alternative<SectionHeadingUnit>(unit)) {
    key.unit = HeadingUnitKey{};
  } else {
    key.unit = WholeUnitKey{};
  }
  return key;
}

// The memo is keyed by path and holds for as long as the file's modification time stays the same.
// A file whose time cannot be read gives none and leaves the memo as it was.
std::optional<std::pair<int, int>> FileHeaderImageSizeProbe::imageSize(
    const std::filesystem::path& file) {
  std::error_code error;
  const auto modified = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  const std::string key = file.string();
  if (const auto it = memo_.find(key); it != memo_.end() && it->second.modified == modified) {
    return it->second.size;
  }
  ++headerReads_;
  // Our own header reader: a loader's header probe may allocate whatever a header declares. A
  // picture turned by its orientation is laid out upright.
  std::optional<std::pair<int, int>> size;
  if (const auto properties = media::readImageFileProperties(file)) {
    const media::ImageHeader& header = properties->header;
    // Both sides are checked against the int range before the narrowing casts; a header with a
    // zero or larger side counts as having no size.
    if (header.width > 0 && header.height > 0 && header.width <= INT32_MAX &&
        header.height <= INT32_MAX) {
      size = std::pair{static_cast<int>(header.width), static_cast<int>(header.height)};
      // A 4000 by 3000 picture stored with a quarter turn is reported as 3000 by 4000, so its
      // aspect becomes 0.75 and not 1.33.
      if (media::isQuarterTurnOrientation(properties->orientation)) {
        std::swap(size->first, size->second);
      }
    }
  }
  // Failures are stored too, so an unreadable header is not read again until the file changes.
  memo_[key] = Entry{modified, size};
  return size;
}

std::optional<std::filesystem::path> localImageFile(
    kf::TextView reference, const std::optional<std::filesystem::path>& vault) {
  const std::string text = trimQuotes(kf::toUtf8(reference));
  if (text.empty()) return std::nullopt;
  // The kinds the views draw as a local picture, without decoding it here: web references and
  // local videos are not, and a name is looked up in the media folders as the views do.
  const media::MediaKind::Rough kind = media::MediaKind::roughKind(text);
  if (kind != media::MediaKind::Rough::local) return std::nullopt;
  const std::filesystem::path file = media::mediaImageCacheKey(text, vault);
  std::error_code error;
  // The error code overload does not throw: a missing or unreachable file is simply no local
  // image.
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

UnitEstimator::UnitEstimator(RenderedPaneCoordinator& coordinator, RenderedListLayout& layout,
                             ImageSizeProbe* images)
    : coordinator_(coordinator), layout_(layout), images_(images) {
  // The table budget asks the layout where the unit being estimated lies, so it needs the layout
  // before the first estimate.
  tableBudget_.layout = &layout_;
}

double UnitEstimator::fontSize() const {
  const auto& bag = coordinator_.envBag;
  if (bag && bag->settings) return bag->settings->renderedFontSize.get();
  return 16;
}

NodeHeightInputs UnitEstimator::nodeInputs() const {
  NodeHeightInputs inputs;
  fillInputs(inputs);
  return inputs;
}

// Refills one shared object and returns a reference to it, so the next call overwrites what an
// earlier caller still holds. nodeInputs gives a copy instead.
const NodeHeightInputs& UnitEstimator::currentInputs() const {
  fillInputs(inputsMemo_);
  return inputsMemo_;
}

void UnitEstimator::fillInputs(NodeHeightInputs& inputs) const {
  const auto& bag = coordinator_.envBag;
  // Section bodies stand in the metrics column, a spine's leading extra beside the padding.
  const double padding = bag ? bag->horizontalContentPadding : 0;
  const double leadingExtra = bag ? bag->sectionContentLeadingExtra : 0;
  const double width = layout_.layoutWidth();
  // The object may be the reused memo, so each optional is reset before it is perhaps set;
  // otherwise a width or cap from an earlier call would linger.
  inputs.contentWidth = std::nullopt;
  // With a width of 800, a padding of 20 and a leading extra of 10, the content is 750 wide. It
  // stays unset while the layout has no width.
  if (width > 0) inputs.contentWidth = std::max(0.0, width - 2 * padding - leadingExtra);
  inputs.mediaMaxHeight = bag ? bag->mediaMaxHeight : 400;
  inputs.tableMediaCap = std::nullopt;
  if (bag && bag->mediaPaneHeight) inputs.tableMediaCap = inputs.mediaMaxHeight;
  const auto& vault = vaultOf(bag);
  if (!sameVault(inputs.vaultURL, vault)) inputs.vaultURL = vault;
  inputs.fontSize = fontSize();
  inputs.lineHeight = 1.6 * inputs.fontSize;
  inputs.tableMeasurer = nullptr;
  if (tableMeasurer != nullptr) {
    tableBudget_.measurer = tableMeasurer;
    inputs.tableMeasurer = &tableBudget_;
  }
}

// Decides whether a table may be measured for real; none means it was not. A table once granted is
// measured freely until the next plan, as followPlan clears the grants. A new one needs room under
// the plan's cap and a place near the viewport but not inside it, and below the viewport also a
// share of the build's allowance.
std::optional<double> UnitEstimator::BudgetedTableMeasurer::measureTableHeight(
    const ChunkValue& chunk, double contentWidth, std::optional<double> tableMediaCap,
    const std::optional<std::filesystem::path>& vaultURL, double fontSize) const {
  if (measurer == nullptr || chunk.items.empty()) return std::nullopt;
  // The address identifies the table within one plan; the id recognises it again in later plans,
  // when it no longer draws on the allowance for tables below the viewport.
  const void* table = chunk.items.front().get();
  const uint64_t id = chunk.items.front()->id().raw;
  if (!granted.contains(table)) {
    if (granted.size() >= tablesMeasuredPerPlan) return std::nullopt;
    if (layout != nullptr && !layout->estimatingNearViewport()) return std::nullopt;
    // A table whose unit starts on screen is measured with its cell in this very pass.
    if (layout != nullptr && layout->estimatingInsideViewport()) return std::nullopt;
    if (layout != nullptr && layout->estimatingBelowViewport() && !grantedBefore.contains(id)) {
      const int64_t build = layout->rebuildCount();
      // The allowance below the viewport is counted per list build, so the first request under a
      // new build count starts it at zero.
      if (build != countedBuild) {
        countedBuild = build;
        grantedBelow = 0;
      }
      if (grants == TableGrants::aboveViewport || grantedBelow >= tablesGrantedBelowPerBuild) {
        // Notes in which build a table was turned away for want of allowance.
        waitingBuild = build;
        return std::nullopt;
      }
      ++grantedBelow;
    }
    granted.insert(table);
    // Bounds the set of remembered ids by emptying it whole. The cost is that tables granted
    // earlier draw on the allowance below the viewport once more.
    if (grantedBefore.size() >= 8 * tablesMeasuredPerPlan) grantedBefore.clear();
    grantedBefore.insert(id);
  }
  return measurer->measureTableHeight(chunk, contentWidth, tableMediaCap, vaultURL, fontSize);
}

// Sums the chunks with 8 points after each one. The flag is only ever raised, never lowered, so a
// caller may pass the same one for several groups.
double UnitEstimator::chunksEstimate(std::span<const ChunkValue> chunks,
                                     const NodeHeightInputs& inputs, bool* changing) {
  double sum = 0;
  for (const ChunkValue& chunk : chunks) {
    // Comes before the estimate, because it may give the item its aspect ratio just now.
    const bool aspectMayCome = readPicture(chunk);
    if (changing != nullptr && (aspectMayCome || readsTableGrant(chunk))) *changing = true;
    sum += estimateNodeHeight(chunk, inputs) + 8;
  }
  return sum;
}

// Has to run before anything reads the stub heights or the table grants, as both are valid for one
// plan revision only. The ids in grantedBefore are left in place on purpose of the budget: they
// span plans.
void UnitEstimator::followPlan() {
  const uint64_t revision = coordinator_.planRevision();
  if (revision == memoPlanRevision_) return;
  memoPlanRevision_ = revision;
  // The kept unit estimates follow the plan themselves: a plan that kept units keeps theirs.
  stubHeightCache_.clear();
  tableBudget_.granted.clear();
}

// Chrome is computed afresh at each call, while the other units go through unitEstimates_, where
// NaN marks a unit without a kept estimate. An index outside the plan gets a flat 80.
double UnitEstimator::estimatedHeightForItem(int64_t index) {
  followPlan();
  const auto& plan = coordinator_.slicePlan();
  if (index < 0 || index >= static_cast<int64_t>(plan.size())) return 80;
  const auto& unit = plan[static_cast<size_t>(index)];
  const auto& bag = coordinator_.envBag;
  if (const auto* chrome = std::get_if<LeadingChromeUnit>(&unit)) {
    const double font = fontSize();
    // At a font size of 16 this is 47.872 + 32 = 79.872, plus the title inset if there is a bag.
    if (chrome->index == 0) return font * 1.87 * 1.6 + 32 + (bag ? bag->titleTopInset : 0);
    return metadataRowEstimate(font);
  }
  if (std::holds_alternative<TrailingChromeUnit>(unit)) return bag ? bag->bottomInset : 0;
  followKeptEstimates(plan.size());
  // This reference is written after the estimate is made, so nothing called in between may resize
  // unitEstimates_.
  double& kept = unitEstimates_[static_cast<size_t>(index)];
  if (!std::isnan(kept)) return kept;
  bool keep = true;
  picturesRead_.clear();
  const double estimate = sectionUnitEstimate(unit, keep);
  ++unitEstimatesMade_;
  if (keep) {
    kept = estimate;
    // The pictures behind a kept estimate are filed under its unit, so that checkPicturesRead can
    // drop the estimate once one of them changes its aspect. For an estimate that is not kept
    // there is nothing to drop.
    for (PictureRead& read : picturesRead_) {
      read.unit = index;
      picturesKept_.push_back(std::move(read));
    }
  }
  return estimate;
}

// Within one list build the inputs are compared just once, since a build asks for many units;
// outside a build they are compared at each call. The empty optional makes the next build compare
// again.
void UnitEstimator::followKeptEstimates(size_t unitCount) {
  if (!layout_.isBuildingLists() || estimatesCheckedInBuild_ != layout_.rebuildCount()) {
    followEstimateInputs(unitCount);
    estimatesCheckedInBuild_ =
        layout_.isBuildingLists() ? std::optional(layout_.rebuildCount()) : std::nullopt;
  }
  // Comes after the inputs are followed, because the kept pictures name units by index and must
  // first have been moved or cleared together with the estimates.
  checkPicturesRead();
}

// Clears `keep` when the result rests on something the kept inputs do not track, such as a table
// grant. The caller then returns the value but asks again next time.
double UnitEstimator::sectionUnitEstimate(const RenderedFlatUnit& unit, bool& keep) {
  const double font = fontSize();
  if (std::holds_alternative<SectionHeadingUnit>(unit)) return 2.5 * font;
  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) {
    bool changing = false;
    const double estimate = wholeSectionEstimate(font, *whole->section, &changing);
    if (changing) keep = false;
    return estimate;
  }
  if (const auto* slice = std::get_if<RenderedSectionSlice>(&unit)) {
    const auto& chunks = slice->group->chunkNodes();
    const auto count = static_cast<int64_t>(chunks.size());
    const int64_t start = std::clamp<int64_t>(slice->chunkStart, 0, count);
    // The range is cut to the chunks there are: a slice of 5 from chunk 8 in a group of 10 covers
    // chunks 8 and 9. An empty range still takes one line.
    const int64_t end = std::clamp<int64_t>(slice->chunkStart + slice->chunkCount, start, count);
    if (start == end) return lineHeight();
    const auto range =
        std::span(chunks).subspan(static_cast<size_t>(start), static_cast<size_t>(end - start));
    bool changing = false;
    const double sum = chunksEstimate(range, currentInputs(), &changing);
    if (changing) keep = false;
    return std::max(lineHeight(), sum);
  }
  // A stub's height is memoised for the unit list already, under the same inputs.
  if (const auto* stub = std::get_if<SectionStubUnit>(&unit)) {
    return estimateStubHeight(*stub->stub);
  }
  keep = false;
  return coordinator_.envBag ? coordinator_.envBag->bottomInset : 0;
}

bool UnitEstimator::readsTableGrant(const ChunkValue& chunk) const {
  return chunk.kind == Kind::tableBlock && tableMeasurer != nullptr;
}

// Records the picture a loose media chunk shows and, in an active pane, looks up its aspect if the
// item has none. True means an aspect may still come, so the estimate must not be kept.
bool UnitEstimator::readPicture(const ChunkValue& chunk) {
  if (chunk.kind != Kind::loose || chunk.items.empty()) return false;
  const ItemNodePtr& item = chunk.items.front();
  if (!isMediaItem(item)) return false;
  const bool active = layout_.isInstanceActive();
  if (active && !item->cachedMediaAspectRatio()) {
    if (const auto aspect = localImageAspect(item->contentRawText())) {
      item->setCachedMediaAspectRatio(aspect);
      // The count is shared by all estimators and is part of their check stamp, so each of them
      // looks through its kept pictures again after this.
      ++aspectsGiven;
    }
  }
  const std::optional<double>& aspect = item->cachedMediaAspectRatio();
  // Recorded even without an aspect, so that one given later shows up as a difference.
  picturesRead_.push_back({.item = item, .aspect = aspect});
  // A picture the active pane found no file for is looked up again only under a new count of
  // the vault's media changes, which the kept estimates follow.
  return !aspect && !active;
}

void UnitEstimator::checkPicturesRead() {
  const PicturesCheck now{.build = layout_.rebuildCount(),
                          .noteRebuild = coordinator_.instance().rebuildGeneration.get(),
                          .aspectsGiven = aspectsGiven};
  // The pass over all pictures is skipped while the build, the note's rebuild and the count of
  // given aspects are what they were at the last pass.
  if (picturesCheckedUnder_ == now) return;
  picturesCheckedUnder_ = now;
  std::erase_if(picturesKept_, [this](const PictureRead& read) {
    // An item that is gone counts as changed. Its unit's estimate and the sums from that unit on
    // are dropped, and so is the record, which the next kept estimate makes anew.
    const auto item = read.item.lock();
    if (item && item->cachedMediaAspectRatio() == read.aspect) return false;
    unitEstimates_[static_cast<size_t>(read.unit)] = std::numeric_limits<double>::quiet_NaN();
    cutTops(read.unit);
    return true;
  });
}

// Compares a snapshot of everything the estimates were made under with the present one. On a
// difference it first tries to carry the estimates to their new indexes and otherwise starts over
// with all of them unset.
void UnitEstimator::followEstimateInputs(size_t unitCount) {
  const auto& bag = coordinator_.envBag;
  const EstimatesUnder under{.planRevision = coordinator_.planRevision(),
                             .chunkAssignments = CategoryGroup::chunkAssignments(),
                             .headingChanges = RenderedSection::headingChanges(),
                             .fontSize = fontSize(),
                             .layoutWidth = layout_.layoutWidth(),
                             .padding = bag ? bag->horizontalContentPadding : 0,
                             .leadingExtra = bag ? bag->sectionContentLeadingExtra : 0,
                             .mediaMaxHeight = bag ? bag->mediaMaxHeight : 400,
                             .mediaPaneHeight = bag ? bag->mediaPaneHeight : std::nullopt,
                             .measuresTables = tableMeasurer != nullptr,
                             .mediaGeneration = imagelessMediaGeneration_};
  const auto& vault = vaultOf(bag);
  if (estimatesUnder_ == under && sameVault(estimatesVault_, vault) &&
      unitEstimates_.size() == unitCount) {
    return;
  }
  // The order of the tests matters: carrying reads the old snapshot, so there must be one, and it
  // is replaced only afterwards.
  const bool carried = estimatesUnder_ && sameVault(estimatesVault_, vault) &&
                       carryAcrossKeptUnits(under, unitCount);
  estimatesUnder_ = under;
  if (carried) return;
  if (!sameVault(estimatesVault_, vault)) estimatesVault_ = vault;
  unitEstimates_.assign(unitCount, std::numeric_limits<double>::quiet_NaN());
  picturesKept_.clear();
  cutTops(0);
}

bool UnitEstimator::carryAcrossKeptUnits(const EstimatesUnder& now, size_t unitCount) {
  // The headings may have moved with the chunks: a splice builds again the sections whose
  // headings it changes, and those are planned again, while no build ran between the kept
  // estimates and the splice (each build assigns chunks). The units of a kept section show what
  // they showed, and a unit's estimate reads nothing else of the note.
  const EstimatesUnder& was = *estimatesUnder_;
  // The three counters are set back to their old values, so any difference left, such as a new
  // width or font size, means the old heights are wrong even for units that were kept.
  EstimatesUnder unchanged = now;
  unchanged.planRevision = was.planRevision;
  unchanged.chunkAssignments = was.chunkAssignments;
  unchanged.headingChanges = was.headingChanges;
  if (unchanged != was) return false;
  const auto moved =
      coordinator_.unitsKeptFrom(was.planRevision, was.chunkAssignments, unitEstimates_.size());
  if (!moved) return false;
  // Units outside the kept runs stay NaN and are estimated when asked for.
  carried_.assign(unitCount, std::numeric_limits<double>::quiet_NaN());
  for (const MovedUnits& run : *moved) {
    assert(run.begin + run.indexDelta >= 0 &&
           static_cast<size_t>(run.end + run.indexDelta) <= unitCount);
    const auto from = unitEstimates_.begin() + run.begin;
    // A run from 5 up to 9 with a delta of 2 copies the estimates of units 5 to 8 to places 7 to
    // 10.
    std::copy(from, from + (run.end - run.begin), carried_.begin() + run.begin + run.indexDelta);
  }
  unitEstimates_.swap(carried_);
  carryPicturesRead(*moved);
  // The heights survive but their positions do not, so all sums are made again from the carried
  // estimates.
  cutTops(0);
  return true;
}

void UnitEstimator::carryPicturesRead(std::span<const MovedUnits> moved) {
  // The runs ascend; the pictures are put in the order of their units to meet them in one pass.
  std::sort(picturesKept_.begin(), picturesKept_.end(),
            [](const PictureRead& a, const PictureRead& b) { return a.unit < b.unit; });
  size_t run = 0;
  std::erase_if(picturesKept_, [&](PictureRead& read) {
    while (run < moved.size() && moved[run].end <= read.unit) ++run;
    // With runs of 0 to 3 and 5 to 9 (ends excluded), the second moved by 2, a picture of unit 4
    // is dropped along with its estimate and one of unit 6 now belongs to unit 8.
    if (run == moved.size() || read.unit < moved[run].begin) return true;
    read.unit += moved[run].indexDelta;
    return false;
  });
}

// Gives the y at which a unit would start if every unit above it had its estimated height.
// bottoms_[i] holds the bottom of unit i, and the sums are extended only as far as `index` needs.
double UnitEstimator::estimatedTop(int64_t index) {
  if (index < 1) return 0;
  followPlan();
  const size_t unitCount = coordinator_.slicePlan().size();
  followKeptEstimates(unitCount);
  if (topsUnder_ != std::pair{unitCount, coordinator_.sectionSheetKind}) {
    topsUnder_ = std::pair{unitCount, coordinator_.sectionSheetKind};
    cutTops(0);
  }
  // The units above `index` whose estimate is not kept are asked again, in order, as a walk
  // from the first unit would ask them (and no unit below it); the sums hold up to the first
  // whose estimate moved.
  for (size_t k = 0; k < unsettledHeights_.size(); ++k) {
    // Copied out rather than referenced, since the estimate asked for below may itself cut
    // unsettledHeights_.
    const auto [unit, height] = unsettledHeights_[k];
    if (unit >= std::min(static_cast<int64_t>(bottoms_.size()), index)) break;
    if (estimatedHeightForItem(unit) != height) {
      cutTops(unit);
      break;
    }
  }
  // Each sum adds to the one before it as a walk from the first unit adds. A unit estimated
  // here may have the sums cut (a picture given its aspect): they go on from the cut.
  while (static_cast<int64_t>(bottoms_.size()) < index) {
    const auto i = static_cast<int64_t>(bottoms_.size());
    const double height = estimatedHeightForItem(i);
    if (static_cast<int64_t>(bottoms_.size()) != i) continue;
    // With heights of 80 and 40 and a spacing of 12 before the second unit, the bottoms are 80 and
    // 132, and the second unit's top is 80 + 12 = 92.
    bottoms_.push_back(i == 0 ? height
                              : bottoms_.back() + (coordinator_.spacingBeforeItem(i) + height));
    const bool kept = static_cast<size_t>(i) < unitEstimates_.size() &&
                      !std::isnan(unitEstimates_[static_cast<size_t>(i)]);
    // A height that is not kept, chrome included, is noted with the value used, so that a later
    // call can tell whether the sum built on it still holds.
    if (!kept) unsettledHeights_.emplace_back(i, height);
  }
  return bottoms_[static_cast<size_t>(index - 1)] + coordinator_.spacingBeforeItem(index);
}

// Drops the bottoms of `unit` and all units after it. The unsettled heights are appended in walk
// order and so ascend by unit, which the binary search relies on; none can lie beyond the last
// bottom.
void UnitEstimator::cutTops(int64_t unit) {
  if (static_cast<int64_t>(bottoms_.size()) <= unit) return;
  bottoms_.resize(static_cast<size_t>(unit));
  const auto from = std::lower_bound(
      unsettledHeights_.begin(), unsettledHeights_.end(), unit,
      [](const std::pair<int64_t, double>& entry, int64_t index) { return entry.first < index; });
  unsettledHeights_.erase(from, unsettledHeights_.end());
}

// A section takes at least one line, plus 2.5 font sizes for a heading: at a font size of 16, an
// empty section with a heading is 25.6 + 40 = 65.6 high.
double UnitEstimator::wholeSectionEstimate(double font, const RenderedSection& section,
                                           bool* changing) {
  const auto& groups = section.categoryGroups();
  const double line = 1.6 * font;
  double h = std::max(0.0, line);
  if (!groups.empty()) {
    const auto& inputs = currentInputs();
    double sum = 0;
    for (const auto& group : groups) sum += chunksEstimate(group->chunkNodes(), inputs, changing);
    h = std::max(line, sum);
  }
  if (section.heading()) h += 2.5 * font;
  return h;
}

double UnitEstimator::metadataRowEstimate(double font) {
  const double base = 1.4 * font + 16;
  const auto image = coordinator_.instance().userMetadata.get().image();
  if (!image || image->empty()) return base;
  const auto aspect = metadataImageAspect(*image);
  // Stands while the layout has no usable width to derive a height from.
  double imageHeight = 300;
  const double width = layout_.layoutWidth();
  if (width > 0) {
    const auto& bag = coordinator_.envBag;
    const double padding = bag ? bag->horizontalContentPadding : 0;
    const double available = std::max(0.0, std::max(0.0, width - 2 * padding) - (font + 6));
    if (available > 0) {
      const double ratio =
          aspect && std::isfinite(*aspect) && *aspect > 0 ? *aspect : fallbackAspect;
      // At a font size of 16, a width of 800 and a padding of 20, the picture has 760 - 22 = 738
      // points. Without a known aspect that gives about 415, which a maximum of 400 caps.
      imageHeight = std::min(bag ? bag->mediaMaxHeight : 400, available / ratio);
    }
  }
  return base + imageHeight;
}

std::optional<double> UnitEstimator::localImageAspect(kf::TextView reference) {
  if (!images_) return std::nullopt;
  const auto& vault = vaultOf(coordinator_.envBag);
  // A reference that led to no picture in one vault may lead to one in another, so the list of
  // failures goes when the vault changes.
  if (!sameVault(imagelessVault_, vault)) {
    imagelessReferences_.clear();
    imagelessVault_ = vault;
  }
  const auto aspect = [&]() -> std::optional<double> {
    if (imagelessReferences_.contains(reference)) return std::nullopt;
    const auto file = localImageFile(reference, vault);
    if (!file) return std::nullopt;
    const auto size = images_->imageSize(*file);
    if (!size || size->second <= 0) return std::nullopt;
    const double ratio = static_cast<double>(size->first) / size->second;
    if (!std::isfinite(ratio) || ratio <= 0) return std::nullopt;
    return ratio;
  }();
  // Every kind of failure is remembered, from a web reference to an unreadable size, which spares
  // the disk lookup at the next estimate.
  if (!aspect) imagelessReferences_.emplace(reference);
  return aspect;
}

// Remembers the last value alone, with its result even when that is none.
std::optional<double> UnitEstimator::metadataImageAspect(const kf::Text& value) {
  if (metadataImageAspectMemo_ && metadataImageAspectMemo_->first == value) {
    return metadataImageAspectMemo_->second;
  }
  const auto aspect = localImageAspect(value);
  metadataImageAspectMemo_ = std::pair{value, aspect};
  return aspect;
}

void UnitEstimator::primeMediaAspects(std::span<const ChunkValue> chunks) {
  if (!layout_.isInstanceActive()) return;
  for (const auto& chunk : chunks) (void)readPicture(chunk);
  // These reads belong to no unit's estimate. Since estimatedHeightForItem collects in the same
  // list, this must not be called while an estimate is being made.
  picturesRead_.clear();
}

double UnitEstimator::estimateStubHeight(const StubDescriptor& stub) {
  followPlan();
  const auto& bag = coordinator_.envBag;
  const double font = fontSize();
  const auto inputs = nodeInputs();
  // Numbers enter the key without their fractions, so widths of 750.2 and 750.9 share one height;
  // -1 stands for an unset value.
  const std::string key =
      kf::toUtf8(stub.sectionID) + "|" + truncated(font) + "|" +
      (inputs.contentWidth ? truncated(*inputs.contentWidth) : std::string("-1")) + "|" +
      truncated(inputs.mediaMaxHeight) + "|" +
      (bag && bag->mediaPaneHeight ? truncated(*bag->mediaPaneHeight) : std::string("-1")) + "|" +
      (bag && bag->vaultURL ? bag->vaultURL->string() : std::string());
  if (const auto it = stubHeightCache_.find(key); it != stubHeightCache_.end()) return it->second;

  std::vector<ItemNodePtr> nodes;
  for (const auto& node : stub.rawNodes) {
    // Empty plain text is left out before chunking, so that it adds neither a chunk nor its
    // spacing.
    if (node->type() == markup::ItemType::plainText && node->contentRawText().empty()) continue;
    nodes.push_back(node);
  }
  const auto& instance = coordinator_.instance();
  const auto format =
      instance.tableFormatSource ? instance.tableFormatSource() : markup::TableFormat{};
  const auto chunks = makeChunks(nodes, format);
  const double line = 1.6 * font;
  double h = std::max(0.0, line);
  if (!chunks.empty()) {
    double sum = 0;
    for (const auto& chunk : chunks) {
      // Each chunk is followed by 8 points, and any kind but a loose one by 8 more.
      sum += estimateNodeHeight(chunk, inputs) + 8 + (chunk.kind == Kind::loose ? 0 : 8);
    }
    h = std::max(line, sum);
  }
  if (stub.hasHeading) h += 2.5 * font;
  stubHeightCache_[key] = h;
  return h;
}

// True asks the caller to schedule a pass; until the flag is cleared, further scrolling answers
// false. The prewarm pass does not clear it, so the caller has to.
bool PrewarmPlanner::scrollBoundsDidChange(bool isActive) {
  if (!isActive || prewarmScheduled) return false;
  prewarmScheduled = true;
  return true;
}

// Answers true only if a pass was held off by scrolling and none is scheduled already. The held
// off mark is used up in either case.
bool PrewarmPlanner::resumePrewarm() {
  if (!prewarmHeldOff) return false;
  prewarmHeldOff = false;
  if (prewarmScheduled) return false;
  prewarmScheduled = true;
  return true;
}

// Walks away from the visible units in the direction of the scroll, stores up to unitsPerPass
// measured heights in the layout and returns their indexes. Nothing is measured without a layout
// width.
std::vector<int64_t> PrewarmPlanner::prewarm(RenderedListLayout& layout, int64_t unitCount,
                                             const std::vector<int64_t>& visible, double y,
                                             const MeasureUnit& measure) {
  std::vector<int64_t> stored;
  if (!(layout.layoutWidth() > 0)) return stored;
  const auto answers = [](const auto& provider) { return provider && provider(); };
  if (answers(layout.glideAnimatingProvider) || answers(layout.liveScrollingProvider) ||
      answers(layout.wheelScrollingProvider)) {
    // Leaves a mark for resumePrewarm, unlike the return below for a live resize or an empty view,
    // which simply drops the pass.
    prewarmHeldOff = true;
    return stored;
  }
  if (layout.isLiveResizing() || visible.empty()) return stored;

  // Scrolling up by less than half a point still counts as moving down.
  const bool down = y >= lastPrewarmY - 0.5;
  const auto [lo, hi] = std::minmax_element(visible.begin(), visible.end());
  // With units 4 to 9 visible, the walk starts at 10 when moving down and at 3 when moving up.
  int64_t index = down ? *hi + 1 : *lo - 1;
  const int64_t step = down ? 1 : -1;
  lastPrewarmY = y;

  // The six units just beyond the visible ones are always candidates; past them, known units
  // are skipped only for units starting within a viewport's height of the visible area (the
  // reach of the layout's own measured estimates). Without that bound every edit that moved
  // the view by a point would probe six more units ever further away. A layout that cannot
  // place the units (not hosted) has no bound.
  const int64_t edge = index;
  const double viewport = layout.viewportHeightProvider ? layout.viewportHeightProvider() : 0;
  const auto beyondReach = [&](int64_t unit) {
    if ((unit - edge) * step < unitsPerPass) return false;
    const auto attributes = layout.layoutAttributesForItem(0, unit);
    if (!(viewport > 0) || !attributes) return false;
    // For a y of 1000 and a viewport of 600, moving down stops at a unit that starts below 2200,
    // one viewport past the visible bottom; moving up stops at one that ends above 400.
    return down ? attributes->frame.y > y + 2 * viewport : attributes->frame.maxY() < y - viewport;
  };

  int64_t measured = 0;
  for (; index >= 0 && index < unitCount && measured < unitsPerPass; index += step) {
    if (beyondReach(index)) break;
    const bool known = layout.selfSizedHeights.contains(index);
    const bool pending = layout.isPendingRemeasure(index);
    // A known height is measured again only while it is marked as pending.
    if (known && !pending) continue;
    const auto height = measure ? measure(index) : std::nullopt;
    if (!height) continue;  // chrome and stubs are not measured ahead
    double value = 1;
    // A measurement that is not finite or is too tall is not stored. The unit keeps its current
    // height if that one is usable, and otherwise gets 1, so the layout never receives a bad value
    // from here.
    if (std::isfinite(*height) && *height <= maxCellHeight) {
      value = std::max(*height, 1.0);
    } else {
      const auto& heights = layout.itemHeights();
      const double current =
          index < static_cast<int64_t>(heights.size())
              ? heights[static_cast<size_t>(index)]
              : (layout.dataSource ? layout.dataSource->estimatedHeightForItem(index) : 0);
      if (current > 0 && std::isfinite(current) && current <= maxCellHeight) value = current;
    }
    layout.selfSizedHeights[index] = value;
    layout.pendingRemeasure.erase(index);
    stored.push_back(index);
    ++measured;
  }
  return stored;
}

}  // namespace kestrow::rendered
