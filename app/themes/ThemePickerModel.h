#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/themes/Theme.h"
#include "app/themes/ThemeRegistry.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

class ThemeManager;

// Shows a folder in the desktop's file manager. Implemented over D-Bus in app/themes/linux; tests
// use a fake. Main thread.
class FolderRevealer {
 public:
  virtual ~FolderRevealer() = default;
  // Returns at once; failures are the desktop's to report.
  virtual void revealFolder(const std::filesystem::path& folder) = 0;
};

// What the theme picker shows and does, without the toolkit: the stored choices that name no
// loaded theme with their one-click resets, the light and dark grids with their selection
// marks, the registry's load problems and the vault's themes folder. It keeps no state of its
// own: every answer is read from the manager and the registry when asked, and `changed` tells
// the view to ask again.
//
// Main thread only. Borrows the manager, the registry and the revealer, which must outlive it.
class ThemePickerModel {
 public:
  // Which stored choice an id comes from.
  enum class Slot : uint8_t { light, dark, manual };

  struct MissingSelection {
    Slot slot = Slot::manual;
    kf::Text missingId;
    bool operator==(const MissingSelection&) const = default;

    // The slot's name, a hyphen and the id ("dark-ocean").
    [[nodiscard]] kf::Text id() const;
  };

  // The choice a grid writes when one of its tiles is clicked.
  enum class GridTarget : uint8_t { lightThemeId, darkThemeId, selectedThemeId };

  struct Tile {
    Theme theme = Theme::fallback();  // with the colours it has in use (`ThemeRegistry::asInUse`)
    bool isSelected = false;
    bool operator==(const Tile&) const = default;
  };

  struct GridSection {
    kf::Text heading;
    GridTarget target = GridTarget::selectedThemeId;
    std::vector<Tile> tiles;
    bool operator==(const GridSection&) const = default;
  };

  // Tiles are laid in columns between these widths, this far apart both ways (points).
  static constexpr double minimumTileWidth = 90;
  static constexpr double maximumTileWidth = 120;
  static constexpr double tileSpacing = 8;

  struct GridLayout {
    int columns = 1;
    double columnWidth = minimumTileWidth;
    bool operator==(const GridLayout&) const = default;
  };

  ThemePickerModel(ThemeManager& manager, ThemeRegistry& registry, FolderRevealer& revealer);
  ~ThemePickerModel();
  ThemePickerModel(const ThemePickerModel&) = delete;
  ThemePickerModel& operator=(const ThemePickerModel&) = delete;

  [[nodiscard]] ThemeManager& manager() { return manager_; }

  // The ids of the choices in use that no loaded theme has: the selected id in the fixed
  // mode; the light then the dark slot while following the desktop.
  [[nodiscard]] std::vector<MissingSelection> missingSelections() const;
  // "Missing theme: " and the id.
  [[nodiscard]] static kf::Text missingTitle(const MissingSelection& missing);
  // What the slot is used for, the line under the title.
  [[nodiscard]] static kf::Text explanation(Slot slot);
  // "Use System Dark" for the dark slot, "Use System Light" otherwise.
  [[nodiscard]] static kf::Text resetTitle(Slot slot);
  // Gives the slot its built-in system theme (dark slot: "system-dark"; the others
  // "system-light"), stored and applied like any choice.
  void resetToSystemTheme(Slot slot);

  // The two grids of the current mode: "Light Theme" and "Dark Theme" writing the two slots
  // while following the desktop, else "Light" and "Dark" both writing the selected id. Each
  // tile's theme has the colours it has in use.
  [[nodiscard]] std::vector<GridSection> gridSections() const;
  // Points between the two grids: 16 while following the desktop, else 12.
  [[nodiscard]] double gridSectionSpacing() const;
  // One tile per theme in order, marked when its id is `selectedId`.
  [[nodiscard]] static std::vector<Tile> themeGrid(const std::vector<Theme>& themes,
                                                   kf::TextView selectedId);
  // What clicking a tile does: assigns `id` to the grid's choice.
  void select(GridTarget target, kf::Text id);
  // Columns and their width for `width` points: as many columns of at least 90 points as fit
  // with 8 between them (at least one), sharing the width up to 120 points each.
  [[nodiscard]] static GridLayout gridLayout(double width);

  [[nodiscard]] const std::vector<ThemeRegistry::LoadDiagnostic>& loadDiagnostics() const;
  // The vault's themes folder; none while no vault is open (and no folder button shows).
  [[nodiscard]] const std::optional<std::filesystem::path>& themesFolder() const;
  // Creates the folder (and its parents; a failure is ignored) and has the file manager show
  // it.
  void revealThemesFolder(const std::filesystem::path& folder);

  // Anything the picker shows may have changed: a choice, the registry's themes, diagnostics
  // or folder, or the current theme the picker draws its own texts with.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  ThemeManager& manager_;
  ThemeRegistry& registry_;
  FolderRevealer& revealer_;
  sigc::signal<void()> changed_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::themes
