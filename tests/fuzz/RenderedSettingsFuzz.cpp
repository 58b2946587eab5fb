// Arbitrary bytes as the tagged values of a settings file: the rendered and locale settings read
// from them stay within their bounds (a finite font size in 8…32, a finite width ≥ 0, one of
// the three scroll-off fractions, an opacity in 0…1), and the values derived from them are
// computed without a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <variant>

#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/PaneMetrics.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/settings/SectionSurfaceStyle.h"
#include "platform/base/Defaults.h"
#include "platform/base/JsonReader.h"
#include "platform/base/PlistValue.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::rendered;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto json = kf::parseJson(text);
  if (!json) return 0;
  const auto decoded = kf::fromTaggedJson(kf::Json(kf::JsonObject{{"dict", *json}}));
  if (!decoded) return 0;
  const auto* values = std::get_if<kf::PlistDictionary>(&decoded->storage());
  if (values == nullptr) return 0;

  // Kept in memory: the folder is never written.
  kf::Defaults store("fuzz", std::filesystem::temp_directory_path() / "kestrow-fuzz-unused");
  for (const auto& [key, value] : *values) store.set(key, value);

  const RenderSettings settings(store);
  const double fontSize = settings.renderedFontSize.get();
  check(std::isfinite(fontSize) && fontSize >= 8 && fontSize <= 32);
  const double maxWidth = settings.renderedContentMaxWidth.get();
  check(std::isfinite(maxWidth) && maxWidth >= 0);
  const double scrolloff = settings.cursorScrolloffFraction.get();
  check(scrolloff == 0 || scrolloff == 0.075 || scrolloff == 0.5);
  for (const double paneWidth : {0.0, 320.0, 800.0, 4000.0}) {
    check(std::isfinite(horizontalContentPadding(paneWidth, fontSize, maxWidth)));
  }
  (void)cachedEditorTitleCapTop(settings.renderedFontFamily.get(), store, fontSize);
  const double opacity = readWindowOpacity(store);
  check(opacity >= minimumWindowOpacity && opacity <= 1);
  (void)RenderSettings::readDefaultTableFormat(store);

  const LocaleSettings locale(store);
  (void)locale.makeTypographyLocale();
  (void)locale.formatTimeOfDay(kf::Date{});
  (void)locale.formatDateTime(kf::Date{});
  return 0;
}
