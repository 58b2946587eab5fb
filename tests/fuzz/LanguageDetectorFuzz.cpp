// Arbitrary code (UTF-8) through the language detector, highlight.js standing aside. A result is
// well-formed (an identifier exactly when there is a language, a confidence in [0, 1]), and a
// second detection of the same code comes from the route cache with the same language.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/highlighting/LanguageDetector.h"
#include "core/highlighting/LanguageRegistry.h"
#include "core/highlighting/RouterCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::highlighting;
  static LanguageRegistry registry(
      QueryLocations{.bundleRoots = {.loadedBundles = KESTROW_FUZZ_RESOURCES_DIR},
                     .resourceBase = KESTROW_FUZZ_RESOURCES_DIR});
  static RouterCache cache;
  static const LanguageDetector detector(registry, cache,
                                         [](kf::TextView) { return std::nullopt; });
  // The detector reads a sample of the code's start; more bytes only cost their conversion.
  constexpr size_t maxCodeBytes = 4096;
  const kf::Text code = kf::toUtf16(
      std::string_view(reinterpret_cast<const char*>(data), std::min(size, maxCodeBytes)));
  const auto first = detector.detect(code);
  const bool hasLanguage = first.kind != DetectorResult::Kind::none;
  if (hasLanguage == first.canonicalID.empty() || first.confidence < 0 || first.confidence > 1) {
    std::abort();
  }
  const auto second = detector.detect(code);
  if (second.kind != first.kind || second.canonicalID != first.canonicalID) std::abort();
  return 0;
}
