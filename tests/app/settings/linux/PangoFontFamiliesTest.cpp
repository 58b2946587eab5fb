/*
 * Checks that the font families Pango reports are found by exact name and that the font catalog
 * sorts them into its editor, sans serif and serif groups.
 */
#include <gtest/gtest.h>

#include "app/settings/linux/PangoFontFamilies.h"

namespace kestrow::platform {
namespace {

// Run under data/fonts.conf (FONTCONFIG_FILE): only the catalog's font packages are installed.
TEST(PangoFontFamilies, theInstalledFamiliesFillTheCatalogByTheirExactNames) {
  const std::set<std::string> families = pangoInstalledFontFamilies();
  for (const char* family :
       {"JetBrains Mono", "Fira Code", "Inter", "Lato", "Roboto", "EB Garamond"}) {
    EXPECT_TRUE(families.contains(family)) << family;
  }
  // The lookup is case sensitive: the same name in lower case is not a family.
  EXPECT_FALSE(families.contains("fira code"));

  // The catalog receives the function itself, not its result.
  settings::FontCatalog catalog(pangoInstalledFontFamilies);
  std::vector<std::string> editor;
  for (const auto& entry : catalog.editorFonts().open) editor.push_back(entry.family);
  // The set would yield "Fira Code" first, so this order comes from the catalog.
  EXPECT_EQ(editor, (std::vector<std::string>{"JetBrains Mono", "Fira Code"}));
  const auto rendered = catalog.renderedFontGroups();
  std::vector<std::string> sans;
  for (const auto& entry : rendered.sansSerif) sans.push_back(entry.family);
  EXPECT_EQ(sans, (std::vector<std::string>{"Inter", "Lato", "Roboto"}));
  ASSERT_EQ(rendered.serif.size(), 1u);
  EXPECT_EQ(rendered.serif.front().family, "EB Garamond");
}

}  // namespace
}  // namespace kestrow::platform
