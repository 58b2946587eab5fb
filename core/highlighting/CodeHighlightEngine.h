#pragma once

#include <optional>
#include <vector>

#include "core/highlighting/CodeHighlightSegment.h"
#include "platform/base/Text.h"

namespace kestrow::highlighting {

class HighlightBackend;
class HighlightRouter;
class LanguageDetector;
class LanguageRegistry;

// The one entry point for highlighting a fenced code block: routes the block (HighlightRouter)
// and returns the chosen backend's segments unchanged (no sorting, merging or clipping). Holds
// no state of its own; any thread may call it. A call may block while a grammar's queries load
// on first use or for up to the highlight.js watchdog time-out, so interactive callers call it
// off the main thread.
class CodeHighlightEngine {
 public:
  // The shared backends, router, registry and detector.
  CodeHighlightEngine();
  // `highlightJSBackend` may be null (then `hljs` plans give nothing); everything given must
  // outlive the engine.
  CodeHighlightEngine(const HighlightBackend& treeSitterBackend,
                      const HighlightBackend* highlightJSBackend, const HighlightRouter& router,
                      LanguageRegistry& registry, const LanguageDetector& detector);
  CodeHighlightEngine(const CodeHighlightEngine&) = delete;
  CodeHighlightEngine& operator=(const CodeHighlightEngine&) = delete;

  [[nodiscard]] static const CodeHighlightEngine& shared();

  // `language` is the hint after the opening fence; a blank one means none.
  [[nodiscard]] std::vector<CodeHighlightSegment> highlight(kf::TextView code,
                                                            kf::TextView language) const;
  [[nodiscard]] std::vector<CodeHighlightSegment> highlightAutoDetected(kf::TextView code) const;
  // The tree-sitter language the detector chose; none when it chose highlight.js or nothing.
  [[nodiscard]] std::optional<kf::Text> detectLanguage(kf::TextView code) const;
  // Whether a hint can be highlighted: its grammar's configuration builds (built and cached on
  // first use), or highlight.js's table knows it.
  [[nodiscard]] bool supports(kf::TextView language) const;

 private:
  [[nodiscard]] std::vector<CodeHighlightSegment> dispatch(kf::TextView code,
                                                           std::optional<kf::TextView> hint) const;

  const HighlightBackend* treeSitterBackend_;
  const HighlightBackend* highlightJSBackend_;
  const HighlightRouter* router_;
  LanguageRegistry* registry_;
  const LanguageDetector* detector_;
};

}  // namespace kestrow::highlighting
