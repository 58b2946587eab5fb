/*
 * Sends code to one of two highlighters according to the plan the router makes. Both highlight
 * entry points go through dispatch and differ only in whether they pass a hint. detectLanguage
 * asks the detector directly and supports asks the language tables, so neither of them runs a
 * backend. The engine keeps plain pointers to collaborators it does not own.
 */
#include "core/highlighting/CodeHighlightEngine.h"

#include <memory>

#include "core/highlighting/HighlightJSBackend.h"
#include "core/highlighting/HighlightJSRegistry.h"
#include "core/highlighting/HighlightRouter.h"
#include "core/highlighting/LanguageDetector.h"
#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/TreeSitterBackend.h"

namespace kestrow::highlighting {

CodeHighlightEngine::CodeHighlightEngine()
    : CodeHighlightEngine(TreeSitterBackend::shared(), &HighlightJSBackend::shared(),
                          HighlightRouter::shared(), LanguageRegistry::shared(),
                          LanguageDetector::shared()) {}

// The registry alone is taken as non-const, since asking it about a language may build and cache
// that language's configuration.
CodeHighlightEngine::CodeHighlightEngine(const HighlightBackend& treeSitterBackend,
                                         const HighlightBackend* highlightJSBackend,
                                         const HighlightRouter& router, LanguageRegistry& registry,
                                         const LanguageDetector& detector)
    : treeSitterBackend_(&treeSitterBackend),
      highlightJSBackend_(highlightJSBackend),
      router_(&router),
      registry_(&registry),
      detector_(&detector) {}

const CodeHighlightEngine& CodeHighlightEngine::shared() {
  // Released from its owner on purpose: the instance is never destroyed, so code that still runs
  // during program exit can use it.
  static const CodeHighlightEngine& instance = *std::make_unique<CodeHighlightEngine>().release();
  return instance;
}

std::vector<CodeHighlightSegment> CodeHighlightEngine::highlight(kf::TextView code,
                                                                 kf::TextView language) const {
  return dispatch(code, language);
}

std::vector<CodeHighlightSegment> CodeHighlightEngine::highlightAutoDetected(
    kf::TextView code) const {
  return dispatch(code, std::nullopt);
}

std::vector<CodeHighlightSegment> CodeHighlightEngine::dispatch(
    kf::TextView code, std::optional<kf::TextView> hint) const {
  // The plan goes on to the backend as well, which answers only plans of its own kind.
  const Plan plan = router_->route(code, hint);
  switch (plan.kind()) {
    case Plan::Kind::tree:
      return treeSitterBackend_->highlight(code, plan);
    case Plan::Kind::hljs:
      if (highlightJSBackend_ == nullptr) return {};
      return highlightJSBackend_->highlight(code, plan);
    case Plan::Kind::plain:
      // Plain code leaves the switch and gets the empty list below.
      break;
  }
  return {};
}

std::optional<kf::Text> CodeHighlightEngine::detectLanguage(kf::TextView code) const {
  auto result = detector_->detect(code);
  // A highlight.js result counts as no answer here, even though highlighting the same code may
  // still colour it.
  if (result.kind != DetectorResult::Kind::treeSitter) return std::nullopt;
  return std::move(result.canonicalID);
}

bool CodeHighlightEngine::supports(kf::TextView language) const {
  const auto hint = HighlightRouter::normalize(language);
  if (!hint) return false;
  // The highlight.js table is consulted only when the registry says no, and this holds even for an
  // engine built without that backend.
  return registry_->supports(*hint) || HighlightJSRegistry::canonicalize(*hint).has_value();
}

}  // namespace kestrow::highlighting
