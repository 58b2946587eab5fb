/*
 * Turns a code block and its optional hint into a plan: a cache lookup first, then on a miss a
 * choice by table or, without a hint, by detection. Hint and content hash together form the cache
 * key, so the hint is normalised before the key is built. The same class maps a finished plan to
 * how often the editor redoes the block.
 */
#include "core/highlighting/HighlightRouter.h"

#include <memory>

#include "core/highlighting/HighlightJSRegistry.h"
#include "core/highlighting/LanguageDetector.h"
#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/RouterCache.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Whitespace.h"

namespace kestrow::highlighting {

HighlightRouter::HighlightRouter()
    : cache_(&RouterCache::shared()), detector_(&LanguageDetector::shared()) {}

HighlightRouter::HighlightRouter(RouterCache& cache, const LanguageDetector& detector)
    : cache_(&cache), detector_(&detector) {}

HighlightRouter& HighlightRouter::shared() {
  // The instance is released from its owner and never destroyed, so code still running during
  // static destruction can use it.
  static HighlightRouter& instance = *std::make_unique<HighlightRouter>().release();
  return instance;
}

std::optional<kf::Text> HighlightRouter::normalize(std::optional<kf::TextView> hint) {
  if (!hint) return std::nullopt;
  kf::Text normalized = kf::lowerDefault(kf::trimmedWhitespaceAndNewlines(*hint));
  if (normalized.empty()) return std::nullopt;
  return normalized;
}

Plan HighlightRouter::route(kf::TextView code, std::optional<kf::TextView> hint) const {
  auto normalized = normalize(hint);
  // Normalising first lets " Python" and "python" share one entry; a blank hint becomes no hint,
  // so such a block goes to detection.
  const RouteKey key{.contentHash = RouterCache::contentHash(code), .hint = normalized};
  if (auto plan = cache_->plan(key)) return std::move(*plan);
  Plan plan = decide(code, normalized);
  // Without a hint this is the detector's own key, but the detector stores nothing for code that
  // is too short, so that plain plan is recorded only here.
  cache_->setPlan(plan, key);
  return plan;
}

Plan HighlightRouter::decide(kf::TextView code, const std::optional<kf::Text>& hint) const {
  if (!hint) {
    const auto detected = detector_->detect(code);
    switch (detected.kind) {
      case DetectorResult::Kind::treeSitter:
        return Plan::tree(detected.canonicalID);
      case DetectorResult::Kind::highlightJS:
        return Plan::hljs(detected.canonicalID);
      case DetectorResult::Kind::none:
        return Plan::plain();
    }
  }
  // Whether the grammar's queries load is not asked here: a `tree` plan for a grammar without
  // queries simply yields no segments.
  if (auto id = LanguageRegistry::canonicalize(*hint)) return Plan::tree(std::move(*id));
  if (auto id = HighlightJSRegistry::canonicalize(*hint)) return Plan::hljs(std::move(*id));
  return Plan::plain();
}

BlockHighlightingMode HighlightRouter::blockHighlightingMode(const Plan& plan) {
  switch (plan.kind()) {
    case Plan::Kind::tree:
      return BlockHighlightingMode::incremental;
    case Plan::Kind::hljs:
      return BlockHighlightingMode::settle;
    case Plan::Kind::plain:
      break;
  }
  return BlockHighlightingMode::oneShot;
}

}  // namespace kestrow::highlighting
