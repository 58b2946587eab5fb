// Arbitrary bytes as the parts of a URL-scheme export: a stored template, a note's title and
// body, and a destination's vault and folder fields (split at NUL bytes, the first byte picking
// the kind). Every filled value decodes back to the text it came from, control characters
// aside; every template made for a kind fills into a URL (a strict one but for Craft); a filled
// template of any other kind than Craft is a strict URL; step URLs carry any text unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/model/ExportDestination.h"
#include "app/export/urls/StepURLBuilders.h"
#include "app/export/urls/URLEncoding.h"
#include "app/export/urls/URLTemplates.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/UrlComponents.h"

namespace {

using namespace kestrow;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string_view> parts(std::string_view text) {
  std::vector<std::string_view> out;
  while (out.size() < 4) {
    const size_t nul = text.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(text.substr(0, nul));
    text.remove_prefix(nul + 1);
  }
  out.push_back(text);
  out.resize(5);
  return out;
}

std::optional<kf::Text> field(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  return kf::toUtf16(bytes);
}

void checkValueRoundTrip(const kf::Text& value) {
  const std::string expected = kf::toUtf8(exporting::stripControlCharacters(value));
  const auto parsed = kf::UrlComponents::parse("x://a?v=" + exporting::encodeURLParameter(value));
  check(parsed.has_value());
  check(parsed->queryItems && parsed->queryItems->size() == 1);
  check(parsed->queryValue("v").value_or("") == expected);
}

void checkPresetTemplate(interchange::ExportPreset preset, const std::vector<std::string_view>& p) {
  const exporting::URLTemplateOptions options{.vault = field(p[3]),
                                              .folder = field(p[4]),
                                              .appendToDailyNote = !p[0].empty(),
                                              .dailyNoteMode = kf::toUtf16(p[0]),
                                              .dailyNotePeriod = field(p[0])};
  const auto urlTemplate = exporting::urlTemplateForPreset(options, preset);
  if (!urlTemplate) return;
  const exporting::ExportDestination destination{
      .presetId = kf::Text(interchange::rawValue(preset)), .urlSchemeTemplate = *urlTemplate};
  const auto url = exporting::fillURLTemplate(kf::toUtf16(p[1]), kf::toUtf16(p[2]), destination,
                                              kestrow::markup::MetadataValues::empty());
  check(url.has_value());
  // Craft takes "|" and "`" raw, which the strict syntax refuses.
  if (preset != interchange::ExportPreset::craft) {
    check(kf::UrlComponents::parse(std::string_view(*url)).has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto& presets = interchange::allExportPresets();
  const interchange::ExportPreset preset = presets[data[0] % presets.size()];
  const std::vector<std::string_view> p = parts(text);
  const kf::Text title = kf::toUtf16(p[1]);
  const kf::Text body = kf::toUtf16(p[2]);

  checkValueRoundTrip(title);
  checkPresetTemplate(preset, p);

  const exporting::ExportDestination stored{.presetId = kf::Text(interchange::rawValue(preset)),
                                            .urlSchemeTemplate = kf::toUtf16(p[0]),
                                            .vault = field(p[3]),
                                            .tags = field(p[4])};
  const auto url =
      exporting::fillURLTemplate(title, body, stored, kestrow::markup::MetadataValues::empty());
  if (url && preset != interchange::ExportPreset::craft) {
    check(kf::UrlComponents::parse(std::string_view(*url)).has_value());
  }

  const auto step =
      exporting::BearURLBuilders::addText(u"id", body, exporting::exportStepCallback(u"bear"));
  check(step.has_value());
  const auto parsed = kf::UrlComponents::parse(std::string_view(*step));
  check(parsed.has_value() && parsed->queryValue("text").value_or("") == kf::toUtf8(body));
  return 0;
}
