#include "app/rendered/pane/RenderedPaneCoordinator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/SectionBuilder.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/RenderedListLayout.h"
#include "app/rendered/settings/PaneMetrics.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"

namespace kestrow::rendered {

namespace {

// Gaps between units, in points.
constexpr double gapAfterHeading = 12;
constexpr double gapWithinSection = 6;
constexpr double gapBetweenGroups = 16;
constexpr double gapBetweenCards = 34;
constexpr double gapBeforeFirstCard = 20;
constexpr double gapOtherwise = 28;

// The section a section unit shows; null for chrome and stubs.
const RenderedSection* sectionOf(const RenderedFlatUnit& unit) {
  if (const auto* u = std::get_if<SectionWholeUnit>(&unit)) return u->section.get();
  if (const auto* u = std::get_if<SectionHeadingUnit>(&unit)) return u->section.get();
  if (const auto* u = std::get_if<RenderedSectionSlice>(&unit)) return u->section.get();
  return nullptr;
}

// Whether the unit's id holds a line: a slice whose first chunk has no node is named by its
// kind and line. Other ids name sections, groups and nodes, which a shift leaves as they were.
// Read from the group's chunks as they are now.
[[maybe_unused]] bool isNamedByLine(const RenderedFlatUnit& unit) {
  const auto* slice = std::get_if<RenderedSectionSlice>(&unit);
  if (slice == nullptr) return false;
  const auto& chunks = slice->group->chunkNodes();
  return slice->chunkStart >= 0 && slice->chunkStart < static_cast<int64_t>(chunks.size()) &&
         !chunks[static_cast<size_t>(slice->chunkStart)].firstNode();
}

// The same, as the slice was planned: its first chunk had no node. A kept section's groups keep
// their chunks across a splice, so this holds for as long as the slice is kept.
bool namedByItsLine(const RenderedFlatUnit& unit) {
  const auto* slice = std::get_if<RenderedSectionSlice>(&unit);
  return slice != nullptr && slice->firstNode == 0;
}

// The one run of units that changed when nothing but the units of one section came and went in
// it (its runs cut again after an edit, or the section cut into slices once it grew): the units
// around it are the same. `plan` is the new unit list.
std::optional<PlanDiff> sectionRecutDiff(const PlanIDs& oldIDs, const PlanIDs& newIDs,
                                         const std::vector<RenderedFlatUnit>& plan) {
  auto diff = contiguousPlanDiff(oldIDs, newIDs);
  if (!diff || diff->inserts.isEmpty() || newIDs.size() != plan.size()) return std::nullopt;
  const RenderedSection* section = sectionOf(plan[static_cast<size_t>(diff->inserts.start)]);
  if (section == nullptr) return std::nullopt;
  const std::string whole = PlanID::encoded(u"whole-" + section->id());
  const std::string head = PlanID::encoded(u"head-" + section->id());
  const std::string slice = PlanID::encoded(u"slice-" + section->id() + u"|");
  auto ofSection = [&](const PlanIDs& ids, ItemRange range) {
    for (int64_t i = range.start; i < range.end; ++i) {
      const std::string_view id = ids[static_cast<size_t>(i)].code();
      if (id != whole && id != head && !id.starts_with(slice)) return false;
    }
    return true;
  };
  if (!ofSection(oldIDs, diff->deletes) || !ofSection(newIDs, diff->inserts)) return std::nullopt;
  return diff;
}

}  // namespace

std::optional<int64_t> metadataRowOnlyChange(const PlanIDs& oldIDs, const PlanIDs& newIDs,
                                             const std::vector<RenderedFlatUnit>& plan) {
  if (oldIDs.size() != newIDs.size() || newIDs.size() != plan.size()) return std::nullopt;
  std::optional<int64_t> changed;
  for (size_t i = 0; i < oldIDs.size(); ++i) {
    if (oldIDs[i] == newIDs[i]) continue;
    if (changed) return std::nullopt;
    changed = static_cast<int64_t>(i);
  }
  if (!changed) return std::nullopt;
  const auto* chrome = std::get_if<LeadingChromeUnit>(&plan[static_cast<size_t>(*changed)]);
  if (chrome == nullptr || chrome->index != 1) return std::nullopt;
  return changed;
}

std::optional<std::vector<int64_t>> kindPreservingChanges(const PlanIDs& oldIDs,
                                                          const PlanIDs& newIDs) {
  if (oldIDs.size() != newIDs.size() || oldIDs.empty()) return std::nullopt;
  std::vector<int64_t> indices;
  for (size_t i = 0; i < oldIDs.size(); ++i) {
    if (oldIDs[i] == newIDs[i]) continue;
    const std::string_view prefix = oldIDs[i].kindPrefix();
    if (prefix != newIDs[i].kindPrefix() || prefix == "stub-") return std::nullopt;
    indices.push_back(static_cast<int64_t>(i));
  }
  if (indices.empty()) return std::nullopt;
  return indices;
}

std::optional<PlanDiff> contiguousPlanDiff(const PlanIDs& oldIDs, const PlanIDs& newIDs) {
  const size_t oldCount = oldIDs.size();
  const size_t newCount = newIDs.size();
  size_t p = 0;
  while (p < oldCount && p < newCount && oldIDs[p] == newIDs[p]) ++p;
  const size_t suffixBound = std::min(oldCount - p, newCount - p);
  size_t s = 0;
  while (s < suffixBound && oldIDs[oldCount - 1 - s] == newIDs[newCount - 1 - s]) ++s;
  const size_t oldEnd = oldCount - s;
  const size_t newEnd = newCount - s;
  if (p == oldEnd && p == newEnd) return std::nullopt;
  if (p < oldEnd && p < newEnd) {
    std::unordered_set<std::string_view> oldMiddle;
    oldMiddle.reserve(oldEnd - p);
    for (size_t i = p; i < oldEnd; ++i) oldMiddle.insert(oldIDs[i].code());
    for (size_t i = p; i < newEnd; ++i) {
      if (oldMiddle.contains(newIDs[i].code())) return std::nullopt;
    }
  }
  return PlanDiff{
      .deletes = {static_cast<int64_t>(p), static_cast<int64_t>(oldEnd)},
      .inserts = {static_cast<int64_t>(p), static_cast<int64_t>(newEnd)},
  };
}

RenderedPaneCoordinator::RenderedPaneCoordinator(std::shared_ptr<NoteRenderInstance> instance)
    : instance_(std::move(instance)) {
  kf::assertMain();
  const std::weak_ptr<NoteRenderInstance> weak = instance_;
  anchorSink_.writeFrame = [weak](int64_t line, std::optional<double> y) {
    const auto target = weak.lock();
    if (!target) return;
    if (y) {
      target->anchorFrames[line] = *y;
    } else {
      target->anchorFrames.erase(line);
    }
  };
  anchorSink_.onPublish = [weak](int64_t line) {
    if (const auto target = weak.lock())
      target->handleAnchorPublished(line, std::nullopt, u"publish");
  };
}

RenderedPaneCoordinator::~RenderedPaneCoordinator() {
  *alive_ = false;
  attachLayout(nullptr);
}

bool RenderedPaneCoordinator::isMetadataExpanded(const EnvironmentBag& bag) const {
  const auto& path = instance_->vaultPath.get();
  if (!path || !bag.noteSessionState) return false;
  const auto& states = bag.noteSessionState->metadataExpandedStates.get();
  const auto it = states.find(kf::toUtf8(*path));
  return it != states.end() && it->second;
}

int64_t RenderedPaneCoordinator::leadingChromeCountFor(const EnvironmentBag& bag) const {
  const bool hasMetadata = bag.noteCreatedAt || !instance_->userMetadata.get().isEmpty();
  return hasMetadata && isMetadataExpanded(bag) ? 2 : 1;
}

void RenderedPaneCoordinator::refreshCollapseMapping() {
  kf::assertMain();
  const auto& keys = instance_->collapsedSections.get();
  // With no key collapsed no section is: the headings need not be read.
  collapsedKeyBySectionID_.clear();
  if (keys.empty()) {
    collapsedSectionIDs_.clear();
    return;
  }
  std::vector<std::pair<kf::Text, std::optional<kf::Text>>> pairs;
  pairs.reserve(instance_->sections.get().size());
  for (const auto& section : instance_->sections.get()) {
    pairs.emplace_back(section->id(), section->heading());
  }
  CollapsedSections mapping =
      rendered::collapsedSectionIDs(pairs, std::vector<kf::Text>(keys.begin(), keys.end()));
  for (const kf::Text& id : mapping.ids) {
    collapsedKeyBySectionID_.emplace(id, std::move(mapping.keyByID.at(id)));
  }
  collapsedSectionIDs_ = std::move(mapping.ids);
}

std::optional<kf::Text> RenderedPaneCoordinator::collapseKeyFor(const kf::Text& sectionID) const {
  kf::assertMain();
  const auto collapsed = collapsedKeyBySectionID_.find(sectionID);
  if (collapsed != collapsedKeyBySectionID_.end()) return collapsed->second;
  return collapseKeyOf(instance_->sections.get(), sectionID);
}

void RenderedPaneCoordinator::rebuildSlicePlan() {
  kf::assertMain();
  // The cuts of the plan shown so far are kept where they still fall: the slices an edit only
  // moved keep their ids, and with them their cells and cached bodies.
  if (planKeepingUnsplicedSections()) {
    ++planRevision_;
    plannedUnder_ = instance_->sectionStamp();
    return;
  }
  keptPlan_.reset();
  const auto& sections = instance_->sections.get();
  static const std::vector<NoteRenderInstance::StubDescriptorPtr> noStubs;
  const auto& stubs = instance_->windowedStubDescriptors.value_or(noStubs);
  // The plan is kept while the note is shown: it gets room for the last plan's units and a few
  // more, so that an edit that adds a unit does not double it, and a plan that grew past that is
  // trimmed to its length.
  const size_t previous = slicePlan_.size();
  std::vector<RenderedFlatUnit> plan;
  plan.reserve(
      std::max(static_cast<size_t>(leadingChromeCount) + sections.size() + stubs.size() + 1,
               previous + previous / 64 + 8));
  appendLeadingChrome(plan);
  const SliceCuts cuts = SliceCuts::of(slicePlan_);
  planSectionSlices(sections, stubs, collapsedSectionIDs_, plan, &cuts);
  plan.emplace_back(TrailingChromeUnit{});
  if (plan.capacity() - plan.size() > plan.size() / 32 + 8) plan.shrink_to_fit();
  slicePlan_ = std::move(plan);
  lineMaps_ = buildLineMaps(slicePlan_);
  ++planRevision_;
  plannedUnder_ = instance_->sectionStamp();
  plannedCollapsed_ = collapsedSectionIDs_;
  recordSectionUnits();
}

void RenderedPaneCoordinator::appendLeadingChrome(std::vector<RenderedFlatUnit>& plan) const {
  for (int64_t i = 0; i < leadingChromeCount; ++i) {
    plan.emplace_back(LeadingChromeUnit{
        .index = i,
        .contentRevision = i == 1 ? std::optional(metadataChromeRevision) : std::nullopt});
  }
}

bool RenderedPaneCoordinator::planKeepingUnsplicedSections() {
  const auto& splice = instance_->lastSectionSplice;
  const auto& sections = instance_->sections.get();
  if (!splice || plannedUnder_ != splice->from || instance_->sectionStamp() != splice->to ||
      plannedCollapsed_ != collapsedSectionIDs_ || sections.size() != sectionUnits_.size() ||
      splice->shifts.size() != sections.size() ||
      (instance_->windowedStubDescriptors && !instance_->windowedStubDescriptors->empty()))
    return false;
  // The plan ends with the sections' units and the footer, after its leading chrome.
  size_t leadingBefore = 0;
  while (leadingBefore < slicePlan_.size() &&
         std::holds_alternative<LeadingChromeUnit>(slicePlan_[leadingBefore]))
    ++leadingBefore;
  const size_t sectionsEnd = sectionUnits_.empty() ? leadingBefore : sectionUnits_.back().end;
  if (sectionsEnd + 1 != slicePlan_.size()) return false;
  // A kept section is the object it was; its units were recorded as one run of it.
  for (size_t i = 0; i < sections.size(); ++i) {
    const UnitRange range = sectionUnits_[i];
    if (splice->shifts[i] && range.begin < range.end &&
        sectionOf(slicePlan_[range.begin]) != sections[i].get())
      return false;
  }
  // Only the rebuilt sections are planned again: the cuts their units had are all they read.
  std::vector<PlanRange> rebuilt;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!splice->shifts[i]) rebuilt.push_back({sectionUnits_[i].begin, sectionUnits_[i].end});
  }
  const SliceCuts cuts = SliceCuts::of(slicePlan_, rebuilt);
  std::vector<UnitReplacement> replacements;
  replacements.push_back({.begin = 0, .end = leadingBefore});
  appendLeadingChrome(replacements.back().units);
  for (size_t i = 0; i < sections.size(); ++i) {
    if (splice->shifts[i]) continue;
    replacements.push_back({.begin = sectionUnits_[i].begin, .end = sectionUnits_[i].end});
    appendSectionUnits(sections[i], collapsedSectionIDs_, replacements.back().units, &cuts);
  }

  // Where everything goes: the kept runs and their shifts, the sections' new ranges, the units
  // whose ids are read (chrome, the rebuilt sections' units, kept slices named by a line that
  // moved), and the slices named by their line.
  KeptPlan made{.planRevision = planRevision_ + 1,
                .chunksBefore = splice->from.chunkAssignments,
                .chunksAfter = splice->to.chunkAssignments};
  const auto read = [&](size_t begin, size_t end) {
    if (begin == end) return;
    if (!made.read.empty() && made.read.back().end == begin) {
      made.read.back().end = end;
    } else {
      made.read.push_back({.begin = begin, .end = end});
    }
  };
  std::vector<MovedUnits> moved;
  std::vector<PlanRange> planned;
  std::vector<UnitRange> ranges(sections.size());
  std::vector<size_t> namedByLine;
  namedByLine.reserve(namedByLine_.size());
  size_t nextNamed = 0;
  size_t replaced = 0;
  int64_t offset = static_cast<int64_t>(leadingChromeCount) - static_cast<int64_t>(leadingBefore);
  read(0, static_cast<size_t>(leadingChromeCount));
  for (size_t i = 0; i < sections.size(); ++i) {
    const UnitRange range = sectionUnits_[i];
    const auto begin = static_cast<size_t>(static_cast<int64_t>(range.begin) + offset);
    while (nextNamed < namedByLine_.size() && namedByLine_[nextNamed] < range.begin) ++nextNamed;
    if (const auto shift = splice->shifts[i]) {
      ranges[i] = {.begin = begin, .end = begin + (range.end - range.begin)};
      if (range.begin == range.end) continue;
      made.keptInPlace = made.keptInPlace && offset == 0;
      if (!moved.empty() && moved.back().end == static_cast<int64_t>(range.begin) &&
          moved.back().indexDelta == offset && moved.back().lineShift == *shift) {
        moved.back().end = static_cast<int64_t>(range.end);
      } else {
        moved.push_back({.begin = static_cast<int64_t>(range.begin),
                         .end = static_cast<int64_t>(range.end),
                         .indexDelta = offset,
                         .lineShift = *shift});
      }
      for (; nextNamed < namedByLine_.size() && namedByLine_[nextNamed] < range.end; ++nextNamed) {
        const auto now =
            static_cast<size_t>(static_cast<int64_t>(namedByLine_[nextNamed]) + offset);
        namedByLine.push_back(now);
        if (*shift != 0) read(now, now + 1);
      }
    } else {
      // The replacements after the chrome's are the rebuilt sections', in order.
      const auto& units = replacements[++replaced].units;
      ranges[i] = {.begin = begin, .end = begin + units.size()};
      for (size_t u = 0; u < units.size(); ++u) {
        if (namedByItsLine(units[u])) namedByLine.push_back(begin + u);
      }
      planned.push_back({.begin = ranges[i].begin, .end = ranges[i].end});
      read(ranges[i].begin, ranges[i].end);
      offset += static_cast<int64_t>(units.size()) - static_cast<int64_t>(range.end - range.begin);
    }
  }
  const size_t unitsBefore = slicePlan_.size();
  // Where every kept unit stays in place, the rebuilt sections' units may show the lines theirs
  // showed where they stood (a letter in a heading): the entries the line maps hold for them let
  // the maps take the new units' places over without moving every line's entry.
  std::optional<LineUnitIndex> replacedEntries;
  if (allKeptInPlace(moved)) replacedEntries = lineMaps_.lineUnits.entriesOfUnits(rebuilt);
  replaceUnits(slicePlan_, replacements);
  read(slicePlan_.size() - 1, slicePlan_.size());
  moveLineMaps(lineMaps_, moved, planned, slicePlan_,
               replacedEntries ? &*replacedEntries : nullptr);
  made.unitsBefore = unitsBefore;
  made.moved = std::move(moved);
  sectionUnits_ = std::move(ranges);
  namedByLine_ = std::move(namedByLine);
  keptPlan_ = std::move(made);
  ++keptPlans_;
  assert(namedByLineIndexHolds());
  return true;
}

std::optional<std::span<const MovedUnits>> RenderedPaneCoordinator::unitsKeptFrom(
    uint64_t planRevision, uint64_t chunkAssignments, size_t unitCount) const {
  if (!keptPlan_ || keptPlan_->planRevision != planRevision_ || planRevision_ != planRevision + 1 ||
      keptPlan_->chunksBefore != chunkAssignments ||
      CategoryGroup::chunkAssignments() != keptPlan_->chunksAfter ||
      keptPlan_->unitsBefore != unitCount)
    return std::nullopt;
  return std::span<const MovedUnits>(keptPlan_->moved);
}

bool RenderedPaneCoordinator::namedByLineIndexHolds() const {
  std::vector<size_t> named;
  for (size_t u = 0; u < slicePlan_.size(); ++u) {
    if (isNamedByLine(slicePlan_[u])) named.push_back(u);
  }
  return named == namedByLine_;
}

void RenderedPaneCoordinator::recordSectionUnits() {
  namedByLine_.clear();
  for (size_t u = 0; u < slicePlan_.size(); ++u) {
    if (namedByItsLine(slicePlan_[u])) namedByLine_.push_back(u);
  }
  sectionUnits_.clear();
  const auto& sections = instance_->sections.get();
  // Without stubs each section's units follow one another in the sections' order; a section
  // may have none (collapsed without a heading).
  size_t u = 0;
  while (u < slicePlan_.size() && std::holds_alternative<LeadingChromeUnit>(slicePlan_[u])) ++u;
  sectionUnits_.reserve(sections.size());
  for (const auto& section : sections) {
    const size_t begin = u;
    while (u < slicePlan_.size() && sectionOf(slicePlan_[u]) == section.get()) ++u;
    sectionUnits_.push_back({.begin = begin, .end = u});
  }
  // Anything else left (a stub) before the footer: the ranges do not describe the plan.
  for (; u < slicePlan_.size(); ++u) {
    if (!std::holds_alternative<TrailingChromeUnit>(slicePlan_[u])) {
      sectionUnits_.clear();
      return;
    }
  }
}

void RenderedPaneCoordinator::remeasureUnits(
    const std::set<int64_t>& lines, RenderedListLayout& layout,
    const std::function<CellRequery(int64_t)>& requeryCell) {
  kf::assertMain();
  if (lines.empty()) return;
  for (int64_t index : unitsShowingLines(lineMaps_, lines)) {
    if (index < 0 || index >= unitCount()) continue;
    if (const auto* section = sectionOf(slicePlan_[static_cast<size_t>(index)])) {
      const uint64_t serial = section->serial();
      viewCache_.forEachStored([serial](const ViewCacheKey& key, HostedBody& body) {
        if (key.section == serial) body.isCachedDirty = true;
      });
    }
    const CellRequery cell =
        isActiveState && requeryCell ? requeryCell(index) : CellRequery::noCell;
    switch (cell) {
      case CellRequery::noCell:
        layout.pendingRemeasure.insert(index);
        break;
      case CellRequery::busy:
        layout.forgetSelfSizedHeight(index);
        break;
      case CellRequery::ready:
        layout.requestRemeasure(index);
        break;
      case CellRequery::unchanged:
        break;
    }
  }
}

void RenderedPaneCoordinator::remeasureUnits(
    const std::set<int64_t>& lines, const std::function<CellRequery(int64_t)>& requeryCell) {
  if (layout_ != nullptr) remeasureUnits(lines, *layout_, requeryCell);
}

bool RenderedPaneCoordinator::appliedIDsCurrent() const {
  return appliedUnder_ == AppliedUnder{.planRevision = planRevision_,
                                       .chunkAssignments = CategoryGroup::chunkAssignments()};
}

std::optional<bool> RenderedPaneCoordinator::keptUnitsKeepAppliedIDs() const {
  // The applied ids were those of the plan kept from, under the chunks the splice started from,
  // and no group's chunks were assigned since the splice: a kept unit names what it named.
  if (!keptPlan_ || keptPlan_->planRevision != planRevision_ || !keptPlan_->keptInPlace ||
      appliedUnder_ != AppliedUnder{.planRevision = planRevision_ - 1,
                                    .chunkAssignments = keptPlan_->chunksBefore} ||
      CategoryGroup::chunkAssignments() != keptPlan_->chunksAfter ||
      slicePlan_.size() != lastAppliedPlanIDs_.size())
    return std::nullopt;
  kf::Text scratch;
  for (const UnitRange range : keptPlan_->read) {
    for (size_t u = range.begin; u < range.end; ++u) {
      scratch.clear();
      appendStableID(scratch, slicePlan_[u]);
      if (!lastAppliedPlanIDs_[u].spells(scratch)) return false;
    }
  }
  return true;
}

bool RenderedPaneCoordinator::planIDsUnchanged() const {
  if (appliedIDsCurrent()) return true;
  if (const auto kept = keptUnitsKeepAppliedIDs()) return *kept;
  return hasStableIDs(slicePlan_, lastAppliedPlanIDs_);
}

void RenderedPaneCoordinator::markAppliedIDsCurrent() {
  appliedUnder_ = AppliedUnder{.planRevision = planRevision_,
                               .chunkAssignments = CategoryGroup::chunkAssignments()};
}

void RenderedPaneCoordinator::setAppliedIDs(PlanIDs ids) {
  lastAppliedPlanIDs_ = std::move(ids);
  markAppliedIDsCurrent();
}

PlanIDs RenderedPaneCoordinator::planIDs() const {
  if (auto kept = keptPlanIDs()) {
    assert(*kept == stableIDsOf(slicePlan_));
    return std::move(*kept);
  }
  return stableIDsOf(slicePlan_);
}

std::optional<PlanIDs> RenderedPaneCoordinator::keptPlanIDs() const {
  // The applied ids were those of the plan kept from, under the chunks the splice started from,
  // and no group's chunks were assigned since the splice: a kept unit that is not read names
  // what it named, and its id is copied from where the unit stood.
  if (!keptPlan_ || keptPlan_->planRevision != planRevision_ ||
      appliedUnder_ != AppliedUnder{.planRevision = planRevision_ - 1,
                                    .chunkAssignments = keptPlan_->chunksBefore} ||
      CategoryGroup::chunkAssignments() != keptPlan_->chunksAfter ||
      lastAppliedPlanIDs_.size() != keptPlan_->unitsBefore)
    return std::nullopt;
  PlanIDs ids;
  // About as much text as the ids applied: a splice changes a few units.
  const size_t codeSize = lastAppliedPlanIDs_.codeSize();
  ids.reserve(slicePlan_.size(), codeSize + codeSize / 64);
  auto read = keptPlan_->read.begin();
  auto run = keptPlan_->moved.begin();
  for (size_t u = 0; u < slicePlan_.size(); ++u) {
    while (read != keptPlan_->read.end() && read->end <= u) ++read;
    if (read != keptPlan_->read.end() && read->begin <= u) {
      appendStableID(ids, slicePlan_[u]);
      continue;
    }
    const auto at = static_cast<int64_t>(u);
    while (run != keptPlan_->moved.end() && run->end + run->indexDelta <= at) ++run;
    // Every unit is read or kept.
    if (run == keptPlan_->moved.end() || at < run->begin + run->indexDelta) return std::nullopt;
    ids.push_back(lastAppliedPlanIDs_[static_cast<size_t>(at - run->indexDelta)]);
  }
  ids.trim();
  return ids;
}

void RenderedPaneCoordinator::cancelCopyFlash() {
  ++copyFlashGeneration;
  copyFlashTimer_.cancel();
  copyFlashOverlay.set(std::nullopt);
  if (copyFlashCanceller) copyFlashCanceller();
}

void RenderedPaneCoordinator::retainCurrentSections() {
  std::set<uint64_t> serials;
  for (const auto& section : instance_->sections.get()) serials.insert(section->serial());
  viewCache_.retainOnly(serials);
}

PlanApplyOutcome RenderedPaneCoordinator::applySlicePlan(CollectionPort& collection,
                                                         const PlanChanges& changes) {
  kf::assertMain();
  // Most resyncs leave every unit as it was: that is told without a string for each, and a
  // second update of the same plan without reading the units at all.
  if (planIDsUnchanged()) {
    markAppliedIDsCurrent();
    if (changes.collapseChanged) {
      cancelCopyFlash();
      if (auto visible = collection.visibleItems(); !visible.empty()) {
        if (changes.collapseOnly) collection.animateNextHeightChange();
        collection.reloadItems(visible);
      }
    }
    return PlanApplyOutcome::unchanged;
  }
  PlanIDs newIDs = planIDs();
  cancelCopyFlash();
  const bool animateOrConverge = changes.collapseOnly || changes.converging;
  if (!changes.sectionsChanged && changes.collapseChanged) {
    return animateOrConverge ? batch(collection, changes, std::move(newIDs))
                             : full(collection, std::move(newIDs));
  }
  if (!changes.sectionsChanged) {
    if (auto row = metadataRowOnlyChange(lastAppliedPlanIDs_, newIDs, slicePlan_)) {
      collection.forgetSelfSizedHeight(*row);
      collection.reloadItems({*row});
      collection.layoutIfNeeded();
      setAppliedIDs(std::move(newIDs));
      return PlanApplyOutcome::itemReloads;
    }
    return animateOrConverge ? batch(collection, changes, std::move(newIDs))
                             : reloadChanged(collection, changes, std::move(newIDs));
  }
  retainCurrentSections();
  if (animateOrConverge) return batch(collection, changes, std::move(newIDs));
  return changes.collapseChanged ? full(collection, std::move(newIDs))
                                 : reloadChanged(collection, changes, std::move(newIDs));
}

PlanApplyOutcome RenderedPaneCoordinator::batch(CollectionPort& collection,
                                                const PlanChanges& changes, PlanIDs newIDs) {
  const auto diff = contiguousPlanDiff(lastAppliedPlanIDs_, newIDs);
  if (!diff) {
    if (changes.converging || changes.collapseChanged) return full(collection, std::move(newIDs));
    return reloadChanged(collection, changes, std::move(newIDs));
  }
  if (changes.collapseOnly) {
    collection.performBatchUpdate(diff->deletes, diff->inserts, BatchAnimation::collapse,
                                  [this, alive = std::weak_ptr<bool>(alive_), &collection] {
                                    if (const auto live = alive.lock(); live && *live)
                                      reloadVisibleSectionUnits(collection);
                                  });
  } else {
    collection.performBatchUpdate(diff->deletes, diff->inserts, BatchAnimation::none, {});
  }
  setAppliedIDs(std::move(newIDs));
  return PlanApplyOutcome::batchUpdate;
}

void RenderedPaneCoordinator::reloadVisibleSectionUnits(CollectionPort& collection) const {
  std::vector<int64_t> items;
  for (int64_t item : collection.visibleItems()) {
    if (item < 0 || item >= unitCount()) continue;
    const auto& unit = slicePlan_[static_cast<size_t>(item)];
    if (std::holds_alternative<SectionWholeUnit>(unit) ||
        std::holds_alternative<SectionHeadingUnit>(unit)) {
      items.push_back(item);
    }
  }
  if (!items.empty()) collection.reloadItems(items);
}

PlanApplyOutcome RenderedPaneCoordinator::reloadChanged(CollectionPort& collection,
                                                        const PlanChanges&, PlanIDs newIDs) {
  const auto indices = kindPreservingChanges(lastAppliedPlanIDs_, newIDs);
  if (!indices) {
    // One section's units that came or went between units that stayed: those keep their cells
    // and heights.
    if (const auto diff = sectionRecutDiff(lastAppliedPlanIDs_, newIDs, slicePlan_)) {
      collection.performBatchUpdate(diff->deletes, diff->inserts, BatchAnimation::none, {});
      setAppliedIDs(std::move(newIDs));
      return PlanApplyOutcome::batchUpdate;
    }
    return full(collection, std::move(newIDs));
  }
  for (int64_t item : *indices) collection.forgetSelfSizedHeight(item);
  collection.reloadItems(*indices);
  collection.layoutIfNeeded();
  setAppliedIDs(std::move(newIDs));
  return PlanApplyOutcome::itemReloads;
}

PlanApplyOutcome RenderedPaneCoordinator::full(CollectionPort& collection, PlanIDs newIDs) {
  collection.resetSelfSizedHeights();
  collection.reloadData();
  collection.layoutIfNeeded();
  setAppliedIDs(std::move(newIDs));
  return PlanApplyOutcome::fullReload;
}

PlanApplyOutcome RenderedPaneCoordinator::applySlicePlanKeepingTopAnchor(CollectionPort& collection,
                                                                         bool sectionsChanged) {
  kf::assertMain();
  if (planIDsUnchanged()) {
    markAppliedIDsCurrent();
    return PlanApplyOutcome::unchanged;
  }
  PlanIDs newIDs = planIDs();
  cancelCopyFlash();
  if (sectionsChanged) retainCurrentSections();
  const auto diff = contiguousPlanDiff(lastAppliedPlanIDs_, newIDs);
  if (!diff) return full(collection, std::move(newIDs));
  const auto anchor = captureTopAnchor(collection);
  if (!anchor) return full(collection, std::move(newIDs));
  collection.performBatchUpdate(
      diff->deletes, diff->inserts, BatchAnimation::none,
      [this, alive = std::weak_ptr<bool>(alive_), &collection, anchor = *anchor] {
        if (const auto live = alive.lock(); live && *live) restoreTopAnchor(anchor, collection);
      });
  setAppliedIDs(std::move(newIDs));
  return PlanApplyOutcome::batchUpdate;
}

std::optional<RenderedPaneCoordinator::TopAnchor> RenderedPaneCoordinator::captureTopAnchor(
    CollectionPort& collection) const {
  collection.layoutIfNeeded();
  const std::optional<double> y = collection.visibleTop();
  if (!y) return std::nullopt;
  const std::vector<double> tops = collection.itemTops();
  const std::vector<double> heights = collection.itemHeights();
  if (tops.empty() || tops.size() != heights.size()) return std::nullopt;
  // The first item whose bottom lies below the visible top, else the last one.
  size_t low = 0;
  size_t high = tops.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (tops[mid] + heights[mid] > *y) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  const size_t index = std::min(low, tops.size() - 1);
  // The tops are those of the list the view shows, which is the last applied one until the
  // batch update runs; a layout that has already re-read the count shows the new list. Reading
  // the id from the other list would name a unit that is not at the top whenever the update
  // changes the number of units above it.
  kf::Text id;
  if (tops.size() == lastAppliedPlanIDs_.size()) {
    id = lastAppliedPlanIDs_[index].text();
  } else if (tops.size() == slicePlan_.size()) {
    id = stableID(slicePlan_[index]);
  } else {
    return std::nullopt;
  }
  if (id.starts_with(u"stub-")) return std::nullopt;
  const std::optional<double> top = collection.itemFrameTop(static_cast<int64_t>(index));
  if (!top) return std::nullopt;
  return TopAnchor{.id = std::move(id), .offset = *y - *top};
}

void RenderedPaneCoordinator::restoreTopAnchor(const TopAnchor& anchor,
                                               CollectionPort& collection) const {
  const size_t at = lastAppliedPlanIDs_.find(anchor.id);
  if (at == lastAppliedPlanIDs_.size()) return;
  const auto top = collection.itemFrameTop(static_cast<int64_t>(at));
  if (top) collection.scrollTo(*top + anchor.offset);
}

double RenderedPaneCoordinator::spacingBeforeItem(int64_t index) const {
  if (index < 1 || index >= unitCount()) return 0;
  const auto& previous = slicePlan_[static_cast<size_t>(index - 1)];
  const auto& current = slicePlan_[static_cast<size_t>(index)];
  const RenderedSection* previousSection = sectionOf(previous);
  const RenderedSection* currentSection = sectionOf(current);
  if (currentSection != nullptr && previousSection == currentSection) {
    if (std::holds_alternative<SectionHeadingUnit>(previous)) return gapAfterHeading;
    const auto* a = std::get_if<RenderedSectionSlice>(&previous);
    const auto* b = std::get_if<RenderedSectionSlice>(&current);
    if (a != nullptr && b != nullptr) {
      return a->group == b->group ? gapWithinSection : gapBetweenGroups;
    }
    return gapWithinSection;
  }
  const bool cardsOn =
      sectionSheetKind && *sectionSheetKind != RenderedSectionDecorationKind::spine;
  if (cardsOn && currentSection != nullptr) {
    return previousSection != nullptr ? gapBetweenCards : gapBeforeFirstCard;
  }
  return gapOtherwise;
}

bool RenderedPaneCoordinator::itemStartsWithSectionHeading(int64_t index) const {
  if (index < 0 || index >= unitCount()) return false;
  const auto& unit = slicePlan_[static_cast<size_t>(index)];
  if (std::holds_alternative<SectionHeadingUnit>(unit)) return true;
  if (const auto* whole = std::get_if<SectionWholeUnit>(&unit)) {
    return whole->section->heading().has_value();
  }
  return false;
}

// ---- The layout's data source

int64_t CoordinatorLayoutSource::unitCount() const { return coordinator_.unitCount(); }

double CoordinatorLayoutSource::spacingBeforeItem(int64_t index) const {
  return coordinator_.spacingBeforeItem(index);
}

double CoordinatorLayoutSource::estimatedHeightForItem(int64_t index) const {
  if (!coordinator_.unitEstimates.estimatedHeight) return 80;
  return coordinator_.unitEstimates.estimatedHeight(index);
}

bool CoordinatorLayoutSource::itemStartsWithSectionHeading(int64_t index) const {
  return coordinator_.itemStartsWithSectionHeading(index);
}

std::optional<uint64_t> CoordinatorLayoutSource::sectionOfItem(int64_t index) const {
  return coordinator_.sectionSerialOfItem(index);
}

std::optional<uint64_t> RenderedPaneCoordinator::sectionSerialOfItem(int64_t index) const {
  if (index < 0 || index >= unitCount()) return std::nullopt;
  const RenderedSection* section = sectionOf(slicePlan_[static_cast<size_t>(index)]);
  if (section == nullptr) return std::nullopt;
  return section->serial();
}

void RenderedPaneCoordinator::attachLayout(RenderedListLayout* layout) {
  if (layout_ != nullptr && layout_->dataSource == &layoutSource_) layout_->dataSource = nullptr;
  layout_ = layout;
  if (layout_ == nullptr) return;
  layout_->dataSource = &layoutSource_;
  const auto& config = layout_->sectionSheetConfiguration();
  sectionSheetKind = config ? std::optional(config->kind) : std::nullopt;
}

// ---- Line positions

namespace {

// Answers for a pane that has no layout: nothing is laid out, so positions come from the
// estimates and lines no unit shows have nothing to be placed between.
const RenderedListLayout& emptyLayout() {
  static const RenderedListLayout layout;
  return layout;
}

}  // namespace

std::optional<double> RenderedPaneCoordinator::yOffset(int64_t line) const {
  const RenderedListLayout& laidOut = layout_ != nullptr ? *layout_ : emptyLayout();
  return lineYOffset(lineMaps_, line, unitCount(), laidOut, unitEstimates);
}

std::optional<int64_t> RenderedPaneCoordinator::firstSectionIndex() const {
  return rendered::firstSectionIndex(slicePlan_);
}

std::optional<double> RenderedPaneCoordinator::firstSectionTop() const {
  const RenderedListLayout& laidOut = layout_ != nullptr ? *layout_ : emptyLayout();
  return rendered::firstSectionTop(slicePlan_, laidOut, unitEstimates);
}

// ---- Pane geometry

EnvironmentBag RenderedPaneCoordinator::environmentWithPaneGeometry(EnvironmentBag bag) const {
  const auto visible = visibleRectProvider ? visibleRectProvider() : std::nullopt;
  if (!visible) return bag;
  const double width = visible->width;
  const double height = visible->height;
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) {
    return bag;
  }
  const double fontSize = bag.settings != nullptr ? bag.settings->renderedFontSize.get()
                                                  : RenderSettings::defaultFontSize;
  const double maxWidth = bag.settings != nullptr ? bag.settings->renderedContentMaxWidth.get() : 0;
  bag.horizontalContentPadding = horizontalContentPadding(width, fontSize, maxWidth);
  bag.mediaPaneHeight = height;
  bag.mediaMaxHeight = paneMediaMaxHeight(height);
  return bag;
}

void RenderedPaneCoordinator::refreshPaneGeometry() {
  kf::assertMain();
  if (!envBag) return;
  envBag = environmentWithPaneGeometry(*envBag);
  const EnvironmentBag& bag = *envBag;
  if (!isActiveState) {
    // Hidden panes keep their heights; the next active refresh drops them once.
    if (bag.mediaMaxHeight != paneMetrics_.mediaMaxHeight.get() ||
        bag.mediaPaneHeight.has_value() != paneMetrics_.mediaPaneHeight.get().has_value()) {
      hasDeferredMediaSizingReset = true;
    }
    return;
  }
  const bool mediaSizingChanged = paneMetrics_.flushPendingExactGeometry(
      bag.horizontalContentPadding, bag.mediaMaxHeight, bag.mediaPaneHeight);
  if (!mediaSizingChanged && !hasDeferredMediaSizingReset) return;
  // Without a layout the reset waits for the next refresh that has one.
  if (layout_ == nullptr) {
    hasDeferredMediaSizingReset = true;
    return;
  }
  hasDeferredMediaSizingReset = false;
  layout_->resetSelfSizedHeights();
  layout_->invalidateLayout();
}

// ---- Section sheet

bool RenderedPaneCoordinator::applySectionSheetConfiguration(
    std::optional<RenderedSectionSheetConfiguration> config) {
  kf::assertMain();
  sectionSheetKind = config ? std::optional(config->kind) : std::nullopt;
  if (layout_ == nullptr) return false;
  const bool changed = layout_->setSectionSheetConfiguration(std::move(config));
  if (changed) scheduleSectionSheetInvalidation();
  return changed;
}

void RenderedPaneCoordinator::scheduleSectionSheetInvalidation() {
  kf::assertMain();
  if (sectionSheetInvalidationScheduled) return;
  sectionSheetInvalidationScheduled = true;
  kf::spawnMain(std::weak_ptr<bool>(alive_), [this]() -> kf::Task<void> {
    sectionSheetInvalidationScheduled = false;
    if (layout_ != nullptr) layout_->invalidateLayout();
    co_return;
  });
}

void RenderedPaneCoordinator::scrollBoundsDidChange() {
  kf::assertMain();
  if (isActiveState) instance_->scheduleScrollAnchorCapture();
}

// ---- Copy flash

void RenderedPaneCoordinator::flashCopiedSection(const kf::Text& sectionID) {
  kf::assertMain();
  if (!envBag || layout_ == nullptr) return;
  const auto visible = visibleRectProvider ? visibleRectProvider() : std::nullopt;
  if (!visible) return;
  const auto& tops = layout_->cumulativeY();
  const auto& heights = layout_->itemHeights();
  std::optional<double> top;
  std::optional<double> bottom;
  for (size_t i = 0; i < slicePlan_.size() && i < tops.size() && i < heights.size(); ++i) {
    const RenderedSection* section = sectionOf(slicePlan_[i]);
    if (section == nullptr || section->id() != sectionID) continue;
    top = top ? std::min(*top, tops[i]) : tops[i];
    bottom = bottom ? std::max(*bottom, tops[i] + heights[i]) : tops[i] + heights[i];
  }
  if (!top) return;
  // Over the column the section bodies are drawn in (`inPaneMetricsColumn`).
  const double padding = paneMetrics_.horizontalContentPadding.get();
  const double left = padding;
  const double right = layout_->layoutWidth() - padding;
  if (!(right > left) || !(*bottom > *top)) return;
  // The visible area grown by half its height above and below (and as much on the sides).
  const double grow = visible->height / 2;
  const double nearLeft = std::max(left, visible->x - grow);
  const double nearRight = std::min(right, visible->x + visible->width + grow);
  const double nearTop = std::max(*top, visible->y - grow);
  const double nearBottom = std::min(*bottom, visible->maxY() + grow);
  if (!(nearRight > nearLeft) || !(nearBottom > nearTop)) return;

  const int64_t generation = ++copyFlashGeneration;
  copyFlashOverlay.set(CopyFlashOverlay{
      .frame = {.x = nearLeft,
                .y = nearTop,
                .width = nearRight - nearLeft,
                .height = nearBottom - nearTop},
      .fillColor = envBag->theme.copyFlash,
      .generation = generation,
  });
  copyFlashTimer_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(0.4),
                                  [this, alive = std::weak_ptr<bool>(alive_), generation] {
                                    if (const auto live = alive.lock(); live && *live) {
                                      endCopyFlash(generation);
                                    }
                                  });
}

void RenderedPaneCoordinator::endCopyFlash(int64_t generation) {
  if (generation != copyFlashGeneration) return;
  const auto& shown = copyFlashOverlay.get();
  if (shown && shown->generation != generation) return;
  copyFlashOverlay.set(std::nullopt);
}

// ---- Toggles from hosted rows

void RenderedPaneCoordinator::toggleSectionCollapse(const std::optional<kf::Text>& key) {
  kf::assertMain();
  if (key) instance_->toggleSectionCollapsed(*key);
}

void RenderedPaneCoordinator::toggleMetadataExpanded(const EnvironmentBag& bag) {
  kf::assertMain();
  const auto& path = instance_->vaultPath.get();
  if (!path || !bag.noteSessionState) return;
  bag.noteSessionState->setMetadataExpanded(!isMetadataExpanded(bag), kf::toUtf8(*path));
}

}  // namespace kestrow::rendered
