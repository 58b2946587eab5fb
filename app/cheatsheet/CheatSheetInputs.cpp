/*
 * Merges the change signals of the defaults store, the rendered font and the locale settings into
 * the single `changed` signal, and builds a new CheatSheetView from the same sources on request.
 * The signal carries no data and no view is kept here, so a listener learns the new values by
 * calling snapshot after it fires.
 */
#include "app/cheatsheet/CheatSheetInputs.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"

namespace kestrow::cheatsheet {

namespace {

// The store keys read straight from the store. The rendered font is followed through the
// render settings instead, which apply their bounds on a later main-loop turn.
constexpr std::array<std::string_view, 5> storeKeys{
    "disabledPrefixes", markup::calloutDefinitionsKey, markup::prefixMappingKey,
    markup::multiLineBlocksDisabledKey, markup::inlineFormattingDisabledKey};

}  // namespace

CheatSheetInputs::CheatSheetInputs(kf::Defaults& store, rendered::RenderSettings& render,
                                   markup::ParseSettings& parse, rendered::LocaleSettings& locale)
    : store_(store), render_(render), parse_(parse), locale_(locale) {
  const auto announce = [this] { changed.emit(); };
  // The store announces writes by key, so this filter keeps unrelated settings from redrawing the
  // sheet. A further setting that the sheet reads straight from the store has to be added to
  // storeKeys as well.
  connections_.push_back(store.changed.connect([this](const std::string& key) {
    if (std::find(storeKeys.begin(), storeKeys.end(), key) != storeKeys.end()) changed.emit();
  }));
  connections_.push_back(render.renderedFontSize.changed().connect(announce));
  connections_.push_back(render.renderedFontFamily.changed().connect(announce));
  // Each property gets its own connection, so changing two of them emits `changed` twice.
  for (kf::Property<std::string>* property :
       {&locale.decimalSeparatorRaw, &locale.groupingSeparatorRaw, &locale.quoteStyleRaw,
        &locale.dateStyleRaw, &locale.timeStyleRaw}) {
    connections_.push_back(property->changed().connect(announce));
  }
}

CheatSheetInputs::~CheatSheetInputs() {
  // The connected lambdas capture `this` and the sources outlive this object, so a connection left
  // in place would call into a destroyed object.
  for (sigc::connection& connection : connections_) connection.disconnect();
}

CheatSheetView CheatSheetInputs::snapshot(const markup::PrefixMapping& liveMapping,
                                          const themes::Theme& theme) const {
  return CheatSheetView::snapshot(store_, liveMapping, render_, parse_, theme, locale_);
}

}  // namespace kestrow::cheatsheet
