#pragma once

#include <optional>

#include "core/highlighting/Plan.h"
#include "platform/base/Text.h"

namespace kestrow::highlighting {

class LanguageDetector;
class RouterCache;

// How often the editor re-highlights a block while it is edited: on every change (tree-sitter),
// once the typing settles (highlight.js), or once (plain).
enum class BlockHighlightingMode { incremental, settle, oneShot };

// Decides which highlighter a code block goes to, from its hint or, without one, by detecting
// its language; decisions are remembered in the route cache under the hash of the block's
// beginning and the normalised hint. Keeps no state of its own; any thread may route (detection
// may block for the highlight.js watchdog time).
class HighlightRouter {
 public:
  // Uses the shared route cache and language detector.
  HighlightRouter();
  // Uses the given ones, which must outlive the router.
  HighlightRouter(RouterCache& cache, const LanguageDetector& detector);
  HighlightRouter(const HighlightRouter&) = delete;
  HighlightRouter& operator=(const HighlightRouter&) = delete;

  [[nodiscard]] static HighlightRouter& shared();

  // Trimmed of white space and line breaks at both ends and lower-cased; none when nothing is
  // left.
  [[nodiscard]] static std::optional<kf::Text> normalize(std::optional<kf::TextView> hint);

  // A hint known to neither the tree-sitter nor the highlight.js table gives `plain` without
  // detection; tree-sitter wins where both know a hint.
  [[nodiscard]] Plan route(kf::TextView code, std::optional<kf::TextView> hint) const;

  [[nodiscard]] static BlockHighlightingMode blockHighlightingMode(const Plan& plan);

 private:
  [[nodiscard]] Plan decide(kf::TextView code, const std::optional<kf::Text>& hint) const;

  RouterCache* cache_;
  const LanguageDetector* detector_;
};

}  // namespace kestrow::highlighting
