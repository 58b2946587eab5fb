#include "app/clipboard/copytext/CopyTextOptions.h"

#include "app/rendered/blocks/CopySource.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/shell/AppSettings.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Defaults.h"

namespace kestrow::clipboard {

const kf::Defaults& copySettingsStore() { return shortcuts::appUserDefaults(); }

markup::PrefixMapping loadStoredPrefixMapping() {
  return shell::storedPrefixMapping(copySettingsStore());
}

ResolveOptions copyResolveOptions(const std::optional<std::filesystem::path>& vaultURL,
                                  Projection projection) {
  const kf::Defaults& store = copySettingsStore();
  const formatting::TypographyLocale locale =
      rendered::LocaleSettings::shared().makeTypographyLocale();
  const rendered::ExportSettings settings = rendered::ExportSettings::read(store, locale, locale);
  ResolveOptions options = rendered::exportRenderOptions(
      settings, store.storedBool("inlineFormattingDisabled").value_or(true), vaultURL);
  options.prefixMapping = loadStoredPrefixMapping();
  options.projection = projection;
  return options;
}

rendered::CopySourceContext copyMarkupContext(std::vector<markup::FindDirective> findDirectives) {
  return {.findDirectives = std::move(findDirectives),
          .prefixMapping = loadStoredPrefixMapping(),
          .options = copyResolveOptions()};
}

}  // namespace kestrow::clipboard
