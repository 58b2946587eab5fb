/*
 * Checks how the font catalogue narrows its built-in tables of families to those installed. Each
 * catalogue gets a function that returns the installed set, so the tests choose the fonts and can
 * count how often they are read. The groups it returns are compared by family name and order, and
 * category names are parsed on their own.
 */
#include <gtest/gtest.h>

#include "app/settings/SettingsFontCatalog.h"

namespace kestrow::settings {
namespace {

using Category = FontCatalog::Category;

// Keeps the order of the entries, so comparing the result checks the order as well as the
// membership.
std::vector<std::string> families(const std::vector<FontCatalog::FontEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.family);
  return names;
}

TEST(FontCatalog, keepsTheInstalledRowsOfEachTableInTableOrder) {
  struct Case {
    const char* name;
    std::set<std::string> installed;
    std::vector<std::string> open, monospaced, sansSerif, serif;
  };
  // Written in the order the catalogue must return, which is not alphabetical.
  const std::vector<std::string> mono{"JetBrains Mono", "Fira Code", "Cascadia Code",
                                      "Source Code Pro", "IBM Plex Mono"};
  // A std::set sorts its names, so JetBrains Mono no longer comes first in the input; the expected
  // order can only come from the catalogue's own table.
  std::set<std::string> all(mono.begin(), mono.end());
  // DejaVu Sans is installed here but expected in no group: a family outside the tables is not
  // offered.
  for (const char* family :
       {"Inter", "Lato", "Roboto", "Source Sans 3", "IBM Plex Sans", "EB Garamond",
        "Source Serif 4", "Literata", "Libre Baskerville", "IBM Plex Serif", "DejaVu Sans"}) {
    all.insert(family);
  }
  const Case cases[] = {
      {.name = "none installed",
       .installed = {},
       .open = {},
       .monospaced = {},
       .sansSerif = {},
       .serif = {}},
      {.name = "two families",
       .installed = {"Literata", "Fira Code", "DejaVu Sans"},
       .open = {"Fira Code"},
       .monospaced = {"Fira Code"},
       .sansSerif = {},
       .serif = {"Literata"}},
      // Names compare exactly: another spelling or letter case is another family.
      {.name = "near names",
       .installed = {"Source Sans Pro", "fira code", "Inter "},
       .open = {},
       .monospaced = {},
       .sansSerif = {},
       .serif = {}},
      {.name = "all installed",
       .installed = all,
       .open = mono,
       .monospaced = mono,
       .sansSerif = {"Inter", "Lato", "Roboto", "Source Sans 3", "IBM Plex Sans"},
       .serif = {"EB Garamond", "Source Serif 4", "Literata", "Libre Baskerville",
                 "IBM Plex Serif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The function refers to the row, which outlives the catalogue made for it in this pass of the
    // loop.
    FontCatalog catalog([&] { return c.installed; });
    const auto rendered = catalog.renderedFontGroups();
    EXPECT_EQ(families(catalog.editorFonts().open), c.open);
    EXPECT_EQ(families(rendered.monospaced), c.monospaced);
    EXPECT_EQ(families(rendered.sansSerif), c.sansSerif);
    EXPECT_EQ(families(rendered.serif), c.serif);
    for (const auto& entry : rendered.serif) {
      EXPECT_EQ(entry.displayName, entry.family);
      EXPECT_EQ(entry.category, Category::serif);
    }
  }
}

TEST(FontCatalog, readsTheInstalledFamiliesOncePerCatalog) {
  int reads = 0;
  std::set<std::string> installed{"Fira Code"};
  FontCatalog catalog([&] {
    ++reads;
    return installed;
  });
  const auto first = catalog.editorFonts();
  // The set grows after the first read, so a catalogue that read it again would return JetBrains
  // Mono too and fail the comparison below.
  installed.insert("JetBrains Mono");
  EXPECT_EQ(catalog.editorFonts(), first);
  (void)catalog.renderedFontGroups();
  EXPECT_EQ(reads, 1);

  // An empty result counts as read as well. A catalogue that took an empty set for not yet loaded
  // would ask twice here.
  int emptyReads = 0;
  FontCatalog empty([&] {
    ++emptyReads;
    return std::set<std::string>{};
  });
  (void)empty.editorFonts();
  (void)empty.renderedFontGroups();
  EXPECT_EQ(emptyReads, 1);
}

TEST(FontCatalog, categoriesParseOnlyTheirExactRawValues) {
  EXPECT_EQ(FontCatalog::categoryFromRawValue("monospaced"), Category::monospaced);
  EXPECT_EQ(FontCatalog::categoryFromRawValue("sansSerif"), Category::sansSerif);
  EXPECT_EQ(FontCatalog::categoryFromRawValue("serif"), Category::serif);
  // Near misses in letter case, hyphen or trailing space are rejected, not corrected.
  for (const char* other : {"Monospaced", "sans-serif", "", "serif "}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(FontCatalog::categoryFromRawValue(other), std::nullopt);
  }
  EXPECT_EQ(FontCatalog::rawValue(Category::sansSerif), "sansSerif");
}

}  // namespace
}  // namespace kestrow::settings
