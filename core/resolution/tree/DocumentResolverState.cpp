/*
 * Reports phase timings to an optional callback, packs an extracted spine with its settings into
 * the input of a full run, and derives an item's block context from the block around it.
 */
#include "core/resolution/tree/DocumentResolverState.h"

#include <utility>

#include "core/document/BlockNode.h"
#include "platform/base/Clock.h"

namespace kestrow::resolution {

ResolvePhaseClock::ResolvePhaseClock(const ResolvePhaseTimer& timer) : timer_(timer) {
  // Without a timer `start_` stays 0, which `report` never reads because it returns first. The
  // timer is held by reference, so it must outlive this clock.
  if (timer_) start_ = kf::uptimeNanoseconds();
}

void ResolvePhaseClock::report(ResolvePhase phase) {
  if (!timer_) return;
  // One reading ends this phase and starts the next, so time spent inside the callback counts
  // toward the next phase. From 5,000,000 to 7,500,000 ns reports 2.5 ms.
  const int64_t now = kf::uptimeNanoseconds();
  timer_(static_cast<double>(static_cast<uint64_t>(now - start_)) / 1'000'000.0, phase);
  start_ = now;
}

ResolutionCore::PhaseTimer corePhaseTimer(const ResolvePhaseTimer& timer) {
  if (!timer) return {};
  // The captured copy lets the callback outlive the argument.
  return [timer](double milliseconds, ResolutionCore::RunPhase phase) {
    timer(milliseconds, phase == ResolutionCore::RunPhase::match ? ResolvePhase::coreMatch
                                                                 : ResolvePhase::coreSetup);
  };
}

OffMainResolveInput makeFullResolveInput(ExtractedSpine spine, ResolveSettings settings,
                                         std::optional<StructuralFlags> flags) {
  // Fields not named here keep their defaults, so the optional ones stay absent. Designated
  // initializers must follow declaration order.
  return {.entries = std::move(spine.entries),
          .findClauseAsPayloadLines = std::move(spine.findClauseAsPayloadLines),
          .completionDeletesTask = settings.completionDeletesTask,
          .inlineFormattingDisabled = settings.inlineFormattingDisabled,
          .prefixMapping = std::move(settings.prefixMapping),
          .structuralFlags = std::move(flags),
          .extractRoute = ExtractRoute::full};
}

ResolutionInputNodeContext ResolutionInputNodeContext::of(const document::BlockNode* block) {
  if (block == nullptr) return {};
  return {.blockName = block->name(),
          .compositeBlockInner = isCompositeBlockType(block->type()),
          .blockGroupId = block->groupId()};
}

bool isCompositeBlockType(markup::ItemType type) {
  using markup::ItemType;
  switch (type) {
    case ItemType::highlight:
    case ItemType::quotation:
    case ItemType::code:
    case ItemType::media:
    case ItemType::math:
    case ItemType::timer:
    case ItemType::table:
    case ItemType::comment:
    case ItemType::footnoteDefinition:
    case ItemType::callout:
    case ItemType::escape:
    case ItemType::plainText:
      return true;
    // A newly added item type lands here without a compiler warning about the switch.
    default:
      return false;
  }
}

}  // namespace kestrow::resolution
