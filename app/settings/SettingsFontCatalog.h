#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow::settings {

// The optional font families a user may pick for the editor and the rendered pane, reduced to
// those installed on the computer. The pickers put the system font first themselves (stored as
// an empty family) and follow it with these entries. Main thread.
class FontCatalog {
 public:
  enum class Category { monospaced, sansSerif, serif };

  struct FontEntry {
    // The family exactly as the font map lists it: the entry's identity and the stored value.
    std::string family;
    std::string displayName;
    Category category = Category::monospaced;
    bool operator==(const FontEntry&) const = default;
  };
  struct EditorFonts {
    std::vector<FontEntry> open;
    bool operator==(const EditorFonts&) const = default;
  };
  struct RenderedFontGroups {
    std::vector<FontEntry> monospaced;
    std::vector<FontEntry> sansSerif;
    std::vector<FontEntry> serif;
    bool operator==(const RenderedFontGroups&) const = default;
  };

  // Reads the installed family names; called once, on the first request of either list.
  using FamilyReader = std::function<std::set<std::string>()>;
  explicit FontCatalog(FamilyReader readInstalledFamilies);

  // The editor table's installed entries, in table order.
  [[nodiscard]] EditorFonts editorFonts();
  // The three rendered tables' installed entries, each in table order.
  [[nodiscard]] RenderedFontGroups renderedFontGroups();

  // The category a stored text names exactly ("monospaced", "sansSerif", "serif"); none for any
  // other text.
  [[nodiscard]] static std::optional<Category> categoryFromRawValue(std::string_view raw);
  [[nodiscard]] static std::string_view rawValue(Category category);

 private:
  // Names compare exactly: "Source Sans Pro" is not "Source Sans 3".
  [[nodiscard]] const std::set<std::string>& installedFamilies();
  [[nodiscard]] std::vector<FontEntry> installedRows(const std::vector<std::string>& table,
                                                     Category category);

  FamilyReader readInstalledFamilies_;
  std::optional<std::set<std::string>> installedFamilies_;
};

}  // namespace kestrow::settings
