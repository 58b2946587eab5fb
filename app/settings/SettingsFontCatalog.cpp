/*
 * Offers fixed tables of font families cut down to those the computer has. A request for the
 * editor or rendered lists filters its tables against one set of installed names, which is read on
 * first need and then kept for the catalog's life. Separate static helpers convert a category to
 * its stored text and back.
 */
#include "app/settings/SettingsFontCatalog.h"

#include <utility>

namespace kestrow::settings {

namespace {

// The editor table and the rendered monospaced table hold the same rows but are kept apart:
// either may change without the other.
const std::vector<std::string>& editorTable() {
  // Built on the first call and kept from then on, so the returned reference does not dangle; the
  // other tables work the same way.
  static const std::vector<std::string> rows{"JetBrains Mono", "Fira Code", "Cascadia Code",
                                             "Source Code Pro", "IBM Plex Mono"};
  return rows;
}

const std::vector<std::string>& renderedMonospacedTable() {
  static const std::vector<std::string> rows{"JetBrains Mono", "Fira Code", "Cascadia Code",
                                             "Source Code Pro", "IBM Plex Mono"};
  return rows;
}

const std::vector<std::string>& renderedSansSerifTable() {
  static const std::vector<std::string> rows{"Inter", "Lato", "Roboto", "Source Sans 3",
                                             "IBM Plex Sans"};
  return rows;
}

const std::vector<std::string>& renderedSerifTable() {
  static const std::vector<std::string> rows{"EB Garamond", "Source Serif 4", "Literata",
                                             "Libre Baskerville", "IBM Plex Serif"};
  return rows;
}

}  // namespace

FontCatalog::FontCatalog(FamilyReader readInstalledFamilies)
    : readInstalledFamilies_(std::move(readInstalledFamilies)) {}

const std::set<std::string>& FontCatalog::installedFamilies() {
  // An engaged optional marks the read as done, even if the set came back empty. Families
  // installed after that do not appear in this catalog.
  if (!installedFamilies_) {
    // Calling an empty std::function would throw, so a catalog without a reader counts as having
    // no fonts installed and its lists come out empty.
    installedFamilies_ =
        readInstalledFamilies_ ? readInstalledFamilies_() : std::set<std::string>{};
  }
  return *installedFamilies_;
}

std::vector<FontCatalog::FontEntry> FontCatalog::installedRows(
    const std::vector<std::string>& table, Category category) {
  const std::set<std::string>& installed = installedFamilies();
  std::vector<FontEntry> rows;
  // The loop runs over the table because the set is sorted by name: with "Fira Code" and
  // "JetBrains Mono" installed, the editor list starts with JetBrains Mono, while the set would
  // put Fira Code first.
  for (const std::string& family : table) {
    if (installed.contains(family)) {
      rows.push_back({.family = family, .displayName = family, .category = category});
    }
  }
  return rows;
}

FontCatalog::EditorFonts FontCatalog::editorFonts() {
  return {.open = installedRows(editorTable(), Category::monospaced)};
}

FontCatalog::RenderedFontGroups FontCatalog::renderedFontGroups() {
  return {.monospaced = installedRows(renderedMonospacedTable(), Category::monospaced),
          .sansSerif = installedRows(renderedSansSerifTable(), Category::sansSerif),
          .serif = installedRows(renderedSerifTable(), Category::serif)};
}

std::optional<FontCatalog::Category> FontCatalog::categoryFromRawValue(std::string_view raw) {
  // Matching goes through rawValue, so both directions share one spelling. A new category must be
  // added to this list too, or its stored text would read back as none.
  for (const Category category : {Category::monospaced, Category::sansSerif, Category::serif}) {
    if (rawValue(category) == raw) return category;
  }
  return std::nullopt;
}

std::string_view FontCatalog::rawValue(Category category) {
  switch (category) {
    case Category::monospaced:
      return "monospaced";
    case Category::sansSerif:
      return "sansSerif";
    case Category::serif:
      return "serif";
  }
  return "monospaced";
}

}  // namespace kestrow::settings
