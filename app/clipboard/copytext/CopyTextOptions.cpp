/*
 * Reads the settings that copies are built under and, while a `CopySettingsScope` lives, remembers
 * them. The outermost scope opens a shared set of readings, which the two loading functions fill
 * on first use; its destructor drops them, so the next copy reads the store again.
 */
#include "app/clipboard/copytext/CopyTextOptions.h"

#include "app/rendered/blocks/CopySource.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/shell/AppSettings.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"

namespace kestrow::clipboard {

namespace {

// The readings of the outermost live scope.
struct CopySettingsReadings {
  // Each reading stays empty until first asked for.
  std::optional<markup::PrefixMapping> prefixMapping;
  std::optional<ResolveOptions> rowOptions;
};

// The outer optional tells whether a scope is open, the inner ones what has been read. There is no
// locking, so scopes belong to one thread.
std::optional<CopySettingsReadings>& activeReadings() {
  static std::optional<CopySettingsReadings> readings;
  return readings;
}

ResolveOptions readResolveOptions(const std::optional<std::filesystem::path>& vaultURL,
                                  Projection projection) {
  const kf::Defaults& store = copySettingsStore();
  const formatting::TypographyLocale locale =
      rendered::LocaleSettings::shared().makeTypographyLocale();
  const rendered::ExportSettings settings = rendered::ExportSettings::read(store, locale, locale);
  ResolveOptions options = rendered::exportRenderOptions(
      settings, markup::writersInlineFormattingDisabled(store), vaultURL);
  // Going through `loadStoredPrefixMapping` makes the options use the same mapping as the rest of
  // the copy, and fills that reading when a scope is open.
  options.prefixMapping = loadStoredPrefixMapping();
  options.projection = projection;
  return options;
}

}  // namespace

CopySettingsScope::CopySettingsScope() : owns_(!activeReadings().has_value()) {
  if (owns_) activeReadings().emplace();
}

CopySettingsScope::~CopySettingsScope() {
  // An inner scope leaves the readings alone, since the outer one is still using them.
  if (owns_) activeReadings().reset();
}

const kf::Defaults& copySettingsStore() { return shortcuts::appUserDefaults(); }

markup::PrefixMapping loadStoredPrefixMapping() {
  std::optional<CopySettingsReadings>& readings = activeReadings();
  if (!readings) return markup::storedPrefixMapping(copySettingsStore());
  if (!readings->prefixMapping) {
    readings->prefixMapping = markup::storedPrefixMapping(copySettingsStore());
  }
  return *readings->prefixMapping;
}

ResolveOptions copyResolveOptions(const std::optional<std::filesystem::path>& vaultURL,
                                  Projection projection) {
  std::optional<CopySettingsReadings>& readings = activeReadings();
  // The one slot holds rendered-row options without a vault. Other requests bypass it, or they
  // would hand later callers options meant for another projection or vault.
  if (!readings || vaultURL || projection != Projection::renderedRow) {
    return readResolveOptions(vaultURL, projection);
  }
  if (!readings->rowOptions) readings->rowOptions = readResolveOptions(std::nullopt, projection);
  return *readings->rowOptions;
}

rendered::CopySourceContext copyMarkupContext(std::vector<markup::FindDirective> findDirectives) {
  return {.findDirectives = std::move(findDirectives),
          .prefixMapping = loadStoredPrefixMapping(),
          .options = copyResolveOptions()};
}

}  // namespace kestrow::clipboard
