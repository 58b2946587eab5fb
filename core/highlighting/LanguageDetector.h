#pragma once

#include <array>
#include <functional>
#include <optional>

#include "core/highlighting/HighlightJSContextHost.h"
#include "platform/base/Text.h"

namespace kestrow::highlighting {

class LanguageRegistry;
class RouterCache;

// What the detector guessed for a code block.
struct DetectorResult {
  enum class Kind { treeSitter, highlightJS, none };
  Kind kind = Kind::none;
  // A tree-sitter identifier (`treeSitter`) or the language highlight.js named (`highlightJS`);
  // empty for `none`.
  kf::Text canonicalID;
  // In [0, 1]; 0 for `none`.
  double confidence = 0;

  [[nodiscard]] static DetectorResult treeSitter(kf::Text id, double confidence) {
    return {.kind = Kind::treeSitter, .canonicalID = std::move(id), .confidence = confidence};
  }
  [[nodiscard]] static DetectorResult highlightJS(kf::Text id, double confidence) {
    return {.kind = Kind::highlightJS, .canonicalID = std::move(id), .confidence = confidence};
  }
  [[nodiscard]] static DetectorResult none() { return {}; }
  bool operator==(const DetectorResult&) const = default;
};

// Guesses the language of a code block without a hint: parses a sample with the tree-sitter
// grammars and measures how much of it ends up in parse errors; HTML, PHP, shell and YAML are
// recognised by cheap text probes first and confirmed by their grammar; when no grammar
// convinces, highlight.js's automatic detection decides. Answers live in the route cache under
// the key of the unhinted code, shared with the router.
//
// Any thread may detect. The grammars parse on the calling thread; the highlight.js step blocks
// it for up to the highlight.js host's watchdog time-out.
class LanguageDetector {
 public:
  // highlight.js's automatic detection of a sample.
  using AutoDetect = std::function<std::optional<HighlightJSDetection>(kf::TextView sample)>;

  // Uses the shared language registry, route cache and highlight.js host.
  LanguageDetector();
  // Uses the given ones, which must outlive the detector.
  LanguageDetector(LanguageRegistry& registry, RouterCache& cache, AutoDetect autoDetect);
  LanguageDetector(const LanguageDetector&) = delete;
  LanguageDetector& operator=(const LanguageDetector&) = delete;

  [[nodiscard]] static LanguageDetector& shared();

  // Tried by parsing, in this order.
  [[nodiscard]] static const std::array<kf::Text, 15>& generalCandidates();
  // Tried by a text probe first, in this order.
  [[nodiscard]] static const std::array<kf::Text, 4>& signatureLanguages();

  [[nodiscard]] DetectorResult detect(kf::TextView code) const;
  // Empties the route cache, hinted plans included.
  void resetCache() const;

  // The text probe of a signature language; false for any other name.
  [[nodiscard]] static bool looksLike(kf::TextView language, kf::TextView sample);
  // The share of the sample that the named grammar leaves inside parse errors: error bytes of
  // the UTF-16 parse over the sample's UTF-8 bytes (so 2 for an ASCII text that is all error).
  // None when the name is no registered grammar with a configuration, or the parse fails.
  [[nodiscard]] std::optional<double> errorRatio(kf::TextView language, kf::TextView sample) const;

  struct TreeCandidate {
    kf::Text language;
    double errorRatio = 0;
  };
  // The decision once the grammars have spoken: a convincing grammar wins at once; otherwise
  // `askHighlightJS` (called at most once) may win; otherwise a fair grammar; otherwise none.
  [[nodiscard]] static DetectorResult decide(
      const std::optional<TreeCandidate>& tree,
      const std::function<std::optional<HighlightJSDetection>()>& askHighlightJS);

 private:
  [[nodiscard]] std::optional<TreeCandidate> generalScan(kf::TextView sample) const;
  [[nodiscard]] std::optional<TreeCandidate> signatureChoice(kf::TextView sample) const;

  LanguageRegistry* registry_;
  RouterCache* cache_;
  AutoDetect autoDetect_;
};

}  // namespace kestrow::highlighting
