/*
 * Supplies what a theme picker shows and passes the user's actions on. It holds no choice of its
 * own: sections, tiles and missing entries are computed on each call from the manager and the
 * registry, and `changed_` tells the view when to ask again. Selecting or resetting goes through
 * the manager's setters, whose signals come back here and cause that refresh.
 */
#include "app/themes/ThemePickerModel.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include "app/themes/ThemeManager.h"
#include "platform/base/L10n.h"

namespace kestrow::themes {
namespace {

// These words become part of `MissingSelection::id`, so they are fixed text and not translated.
kf::TextView slotName(ThemePickerModel::Slot slot) {
  switch (slot) {
    case ThemePickerModel::Slot::light:
      return u"light";
    case ThemePickerModel::Slot::dark:
      return u"dark";
    case ThemePickerModel::Slot::manual:
      break;
  }
  return u"manual";
}

}  // namespace

kf::Text ThemePickerModel::MissingSelection::id() const {
  // The slot prefix keeps entries apart when both slots miss the same theme: the id "paper" gives
  // "light-paper" and "dark-paper".
  return kf::Text(slotName(slot)) + u"-" + missingId;
}

ThemePickerModel::ThemePickerModel(ThemeManager& manager, ThemeRegistry& registry,
                                   FolderRevealer& revealer)
    : manager_(manager), registry_(registry), revealer_(revealer) {
  for (auto* signal :
       {&manager_.followSystemChanged(), &manager_.selectedThemeIdChanged(),
        &manager_.lightThemeIdChanged(), &manager_.darkThemeIdChanged(),
        &manager_.currentThemeChanged(), &registry_.themes().changed(),
        &registry_.loadDiagnostics().changed(), &registry_.userThemesDirectory().changed()}) {
    // One user action can emit more than once, since a changed id may also change the current
    // theme. The handler on the view's side must cope with repeated calls.
    connections_.push_back(signal->connect([this] { changed_.emit(); }));
  }
}

ThemePickerModel::~ThemePickerModel() {
  // The lambdas hold `this`, and the manager and registry may go on emitting after the model is
  // gone.
  for (auto& connection : connections_) connection.disconnect();
}

// Checks only the slots in use: while following the desktop, a missing selected id is not
// reported, and otherwise missing light and dark ids are not. If following with the light id
// loaded and the dark one not, the result is a single entry for the dark slot.
std::vector<ThemePickerModel::MissingSelection> ThemePickerModel::missingSelections() const {
  std::set<kf::Text, std::less<>> loaded;
  for (const Theme& theme : registry_.themes().get()) loaded.insert(theme.id);
  std::vector<MissingSelection> missing;
  const auto check = [&](Slot slot, const kf::Text& id) {
    if (!loaded.contains(id)) missing.push_back({.slot = slot, .missingId = id});
  };
  if (manager_.followSystem()) {
    check(Slot::light, manager_.lightThemeId());
    check(Slot::dark, manager_.darkThemeId());
  } else {
    check(Slot::manual, manager_.selectedThemeId());
  }
  return missing;
}

kf::Text ThemePickerModel::missingTitle(const MissingSelection& missing) {
  return kf::trf("Missing theme: %@",
                 "Theme picker: a stored theme choice names no loaded theme; %@ is its id",
                 missing.missingId);
}

kf::Text ThemePickerModel::explanation(Slot slot) {
  switch (slot) {
    case Slot::light:
      return kf::tr("Used as the light theme when following system appearance.",
                    "Theme picker: what a missing theme id was chosen for");
    case Slot::dark:
      return kf::tr("Used as the dark theme when following system appearance.",
                    "Theme picker: what a missing theme id was chosen for");
    case Slot::manual:
      break;
  }
  return kf::tr("Used as the currently selected theme.",
                "Theme picker: what a missing theme id was chosen for");
}

// Light and manual share one title because `resetToSystemTheme` gives both the system light theme.
// The two methods must stay in step, or the button would name another theme than it sets.
kf::Text ThemePickerModel::resetTitle(Slot slot) {
  return slot == Slot::dark
             ? kf::tr("Use System Dark", "Theme picker: button replacing a missing dark theme")
             : kf::tr("Use System Light", "Theme picker: button replacing a missing theme");
}

// The setter also stores the id and applies the appearance, so nothing more is needed here.
void ThemePickerModel::resetToSystemTheme(Slot slot) {
  switch (slot) {
    case Slot::light:
      manager_.setLightThemeId(kf::Text(ThemeManager::systemLightId));
      return;
    case Slot::dark:
      manager_.setDarkThemeId(kf::Text(ThemeManager::systemDarkId));
      return;
    case Slot::manual:
      manager_.setSelectedThemeId(kf::Text(ThemeManager::systemLightId));
      return;
  }
}

std::vector<ThemePickerModel::GridSection> ThemePickerModel::gridSections() const {
  // A tile shows its theme as it looks in use, not in the appearance of the one in use now.
  const auto asInUse = [this](std::vector<Theme> themes) {
    // Replaces the elements of the lambda's own copy. The registry has already split the themes
    // into light and dark.
    for (Theme& theme : themes) theme = registry_.asInUse(theme);
    return themes;
  };
  const auto light = asInUse(registry_.lightThemes());
  const auto dark = asInUse(registry_.darkThemes());
  if (manager_.followSystem()) {
    return {
        {.heading = kf::tr("Light Theme", "Theme picker: grid of the theme used in light mode"),
         .target = GridTarget::lightThemeId,
         .tiles = themeGrid(light, manager_.lightThemeId())},
        {.heading = kf::tr("Dark Theme", "Theme picker: grid of the theme used in dark mode"),
         .target = GridTarget::darkThemeId,
         .tiles = themeGrid(dark, manager_.darkThemeId())},
    };
  }
  // Both sections write the same single choice here, so picking a dark tile also takes the mark
  // from a light one. While following the desktop, each grid marks and sets its own id.
  return {
      {.heading = kf::tr("Light", "Theme picker: grid of the light themes"),
       .target = GridTarget::selectedThemeId,
       .tiles = themeGrid(light, manager_.selectedThemeId())},
      {.heading = kf::tr("Dark", "Theme picker: grid of the dark themes"),
       .target = GridTarget::selectedThemeId,
       .tiles = themeGrid(dark, manager_.selectedThemeId())},
  };
}

double ThemePickerModel::gridSectionSpacing() const { return manager_.followSystem() ? 16 : 12; }

// An id that matches no theme in the list leaves all tiles unselected; `missingSelections` is what
// reports that case.
std::vector<ThemePickerModel::Tile> ThemePickerModel::themeGrid(const std::vector<Theme>& themes,
                                                                kf::TextView selectedId) {
  std::vector<Tile> tiles;
  tiles.reserve(themes.size());
  for (const Theme& theme : themes) {
    tiles.push_back({.theme = theme, .isSelected = theme.id == selectedId});
  }
  return tiles;
}

void ThemePickerModel::select(GridTarget target, kf::Text id) {
  switch (target) {
    case GridTarget::lightThemeId:
      manager_.setLightThemeId(std::move(id));
      return;
    case GridTarget::darkThemeId:
      manager_.setDarkThemeId(std::move(id));
      return;
    case GridTarget::selectedThemeId:
      manager_.setSelectedThemeId(std::move(id));
      return;
  }
}

ThemePickerModel::GridLayout ThemePickerModel::gridLayout(double width) {
  // An infinite, NaN or too small width yields the default layout. The check also keeps such
  // values out of the conversion to `int` below.
  if (!std::isfinite(width) || width < minimumTileWidth) return {};
  // A row of n tiles needs n widths and n - 1 gaps; adding one gap to the width makes that n equal
  // parts, so a division gives the count. If the minimum were 100 and the gap 10, a width of 320
  // would give 330 / 110 = 3 columns.
  const int columns =
      std::max(1, static_cast<int>((width + tileSpacing) / (minimumTileWidth + tileSpacing)));
  // Divides what the gaps leave: in the same example (320 - 20) / 3 = 100. Wide views reach the
  // upper limit of the clamp, and the row then does not fill the width.
  const double shared = (width - tileSpacing * (columns - 1)) / columns;
  return {.columns = columns,
          .columnWidth = std::clamp(shared, minimumTileWidth, maximumTileWidth)};
}

// Returns a reference to the registry's own list, so a caller that needs the entries beyond a
// reload should copy them.
const std::vector<ThemeRegistry::LoadDiagnostic>& ThemePickerModel::loadDiagnostics() const {
  return registry_.loadDiagnostics().get();
}

// Empty when the registry has no user themes folder; check it before calling `revealThemesFolder`.
const std::optional<std::filesystem::path>& ThemePickerModel::themesFolder() const {
  return registry_.userThemesDirectory().get();
}

void ThemePickerModel::revealThemesFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  // Creates missing parent folders too, and an existing folder is no error. This overload reports
  // a failure through `ignored` instead of throwing, so the revealer is called in either case.
  std::filesystem::create_directories(folder, ignored);
  revealer_.revealFolder(folder);
}

}  // namespace kestrow::themes
