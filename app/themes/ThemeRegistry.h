#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "app/themes/Theme.h"
#include "core/themes/ThemeDocument.h"
#include "platform/base/Json.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

class SystemColors;

// The themes the user can choose from: the built-in documents of the resource folder "Themes"
// and the vault's own, decoded, resolved, converted and put in display order, with one
// diagnostic per unusable file or theme. Main thread only; loading is synchronous.
class ThemeRegistry {
 public:
  struct LoadDiagnostic {
    kf::Text filename;  // the file's name, or a theme id plus ".json" for a failed resolution
    kf::Text message;
    bool operator==(const LoadDiagnostic&) const = default;
  };

  struct AssembleStats {
    double ingestMs = 0;
    double resolveMs = 0;
    double totalMs = 0;
    int64_t themeCount = 0;
    int64_t diagnosticCount = 0;
    bool operator==(const AssembleStats&) const = default;

    [[nodiscard]] kf::Json toJson() const;
    [[nodiscard]] static std::optional<AssembleStats> fromJson(const kf::Json& json);
  };

  // What one load produced.
  struct Assembly {
    std::vector<Theme> themes;
    // By id, the themes whose colours come from the desktop's named colours, resolved in their
    // own light or dark appearance.
    std::map<kf::Text, Theme> themesAsInUse;
    std::vector<LoadDiagnostic> diagnostics;
    AssembleStats stats;
    int64_t signature = 0;
  };

  // Theme files above this size are reported and never read: they are outside input, read and
  // resolved on the main thread.
  static constexpr std::uintmax_t maxThemeFileBytes = 1024 * 1024;

  // Loads the resource themes of `resourceThemesFolder` at once and reloads (forced) whenever
  // `systemColors` changes.
  ThemeRegistry(std::filesystem::path resourceThemesFolder, SystemColors& systemColors);
  ~ThemeRegistry();
  ThemeRegistry(const ThemeRegistry&) = delete;
  ThemeRegistry& operator=(const ThemeRegistry&) = delete;

  // The process-wide registry over the application's resources, created on first use.
  static ThemeRegistry& shared();

  // The built-in ids in display order, ten light then ten dark.
  static const std::vector<kf::Text>& builtInThemeOrder();

  [[nodiscard]] kf::Property<std::vector<Theme>>& themes() { return themes_; }
  [[nodiscard]] kf::Property<std::vector<LoadDiagnostic>>& loadDiagnostics() {
    return loadDiagnostics_;
  }
  // The vault's themes folder; setting it does not reload.
  [[nodiscard]] kf::Property<std::optional<std::filesystem::path>>& userThemesDirectory() {
    return userThemesDirectory_;
  }
  [[nodiscard]] const std::optional<AssembleStats>& devLastAssembleStats() const {
    return devLastAssembleStats_;
  }
  [[nodiscard]] int64_t devRebuildCount() const { return devRebuildCount_; }
  [[nodiscard]] int64_t lastSourceSignature() const { return lastSourceSignature_; }

  // The theme of `id`, else "system-light", else `Theme::fallback()`.
  [[nodiscard]] Theme theme(kf::TextView id) const;
  [[nodiscard]] std::vector<Theme> lightThemes() const;
  [[nodiscard]] std::vector<Theme> darkThemes() const;
  // `theme` with the colours it has while in use, whatever the current appearance: a theme
  // made of the desktop's named colours takes their values for its own light or dark
  // appearance (the theme's own named colours are drawn in that appearance too); any other
  // theme is returned as it is. What a preview of the theme shows.
  [[nodiscard]] Theme asInUse(const Theme& theme) const;

  // Reads, decodes and resolves everything again; publishes unless `force` is false and the
  // files read are byte for byte those of the published list.
  void reload(bool force);

  // One load over the resources and `userFolder`.
  [[nodiscard]] Assembly assemble(const std::optional<std::filesystem::path>& userFolder) const;

  // The folder's own non-hidden "*.json" entries (case-sensitive), by name; empty when the
  // folder is missing or cannot be listed.
  static std::vector<std::filesystem::path> loadUserThemeFiles(const std::filesystem::path& folder);

 private:
  std::filesystem::path resourceThemesFolder_;
  SystemColors& systemColors_;
  kf::Property<std::vector<Theme>> themes_;
  std::map<kf::Text, Theme> themesAsInUse_;
  kf::Property<std::vector<LoadDiagnostic>> loadDiagnostics_;
  kf::Property<std::optional<std::filesystem::path>> userThemesDirectory_;
  std::optional<AssembleStats> devLastAssembleStats_;
  int64_t devRebuildCount_ = 0;
  int64_t lastSourceSignature_ = 0;
  sigc::connection systemColorsObserver_;
};

}  // namespace kestrow::themes
