// Arbitrary note text through the link detector and the attributed-text builder. The bytes are
// read twice: as UTF-8, and as raw UTF-16 code units (so lone surrogates reach the detector).
// Every match must lie inside the text, be non-empty, come after the one before it without
// overlap and have a URL ending in its text; the builder's runs must cover its display text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/formatting/FontCatalog.h"
#include "core/formatting/InlineAttributedBuilder.h"
#include "core/formatting/LinkDetector.h"

namespace {

using namespace kestrow::formatting;

class NoFonts final : public FontCatalog {
 public:
  [[nodiscard]] bool hasFamily(std::string_view) const override { return false; }
  [[nodiscard]] bool hasFace(std::string_view, bool, bool) const override { return false; }
};

void checkMatches(kf::TextView text) {
  int64_t previousEnd = 0;
  for (const LinkMatch& match : detectLinks(text)) {
    const kf::Range range = match.range;
    if (range.location < previousEnd || range.length < 1 ||
        range.end() > static_cast<int64_t>(text.size())) {
      std::abort();
    }
    const kf::TextView linkText =
        text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
    if (!kf::TextView(match.url).ends_with(linkText)) std::abort();
    previousEnd = range.end();
  }
}

void checkBuilt(kf::TextView text) {
  const InlineAttributedBuilder::Options options{.linkColor = kf::Rgba{.blue = 1}};
  const auto result =
      InlineAttributedBuilder::build(text, options, {{0, 3}, {-1, 4}, {2, 1000}}, NoFonts());
  if (result.displayText != result.attributedString.text()) std::abort();
  int64_t covered = 0;
  for (const AttributeRun& run : result.attributedString.runs()) {
    if (run.range.location != covered || run.range.length < 1) std::abort();
    covered = run.range.end();
  }
  if (covered != result.attributedString.length()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kf::Text fromUtf8 =
      kf::toUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  checkMatches(fromUtf8);
  checkBuilt(fromUtf8);
  kf::Text units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  checkMatches(units);
  checkBuilt(units);
  return 0;
}
