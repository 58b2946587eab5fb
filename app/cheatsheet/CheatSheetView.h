#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cheatsheet/SectionAnchor.h"
#include "app/themes/Theme.h"
#include "core/formatting/AttributedText.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}
namespace kestrow::formatting {
class FontCatalog;
}
namespace kestrow::markup {
class ParseSettings;
}
namespace kestrow::rendered {
class LocaleSettings;
class RenderSettings;
class TextMeasurer;
}  // namespace kestrow::rendered

// The markup cheat sheet as data: which sections it shows under which titles, the rows of its
// table of contents, and the values derived from the user's settings that its examples read.
// The sheet's widgets draw this value and decide nothing themselves; a change of any input
// makes a new value and the whole sheet is drawn again.
//
// Some of these things go by other names in older notes on the sheet; one name is used here:
// calloutsSectionTitle is `calloutsTitle`, commentsSectionTitle is `commentsAndRulesTitle`,
// visibleTypes is `enabledTypes`, directiveTargetTypes is `removalTargetTypes`,
// typedRemovalExampleType is `removalExampleType`, metadataKeyColumnWidth is `keyColumnWidth`,
// SectionAnchor(for:) is `sectionAnchorFor`, aggregateFunctionsText is `mathFunctionsIntro`,
// mathReferenceText is `mathReference`, monospacedList is `nameList`, and the five table
// paragraphs are `tableFormulaBasics`, `tableRowLookup`, `tableRunningAndSequential`,
// `tableConditionalAggregates` and `tableDates` (ReferenceTexts.h).
namespace kestrow::cheatsheet {

// One section of the sheet in sheet order: the nineteen fixed ones, then one per custom
// callout (always shown). A section that is not shown is left out whole: no title, no gap and
// no scroll target.
struct SheetSection {
  SectionAnchor anchor;
  kf::Text title;
  bool isShown = false;

  bool operator==(const SheetSection&) const = default;
};

enum class TableOfContentsRowKind : uint8_t { itemType, customCallout, escape, plainText, feature };

// One row of the table of contents: a prefix column, a name and a description.
struct TableOfContentsRow {
  TableOfContentsRowKind kind = TableOfContentsRowKind::itemType;
  // Set for item-type rows.
  std::optional<markup::ItemType> itemType;
  // Shown verbatim; empty for a feature row, whose prefix column stays clear.
  kf::Text prefix;
  // None for a feature row.
  std::optional<themes::PlatformColor> prefixColor;
  kf::Text name;
  kf::Text description;
  // The section a click scrolls to; none for a plain row, which takes no clicks, no hover tint
  // and no pointing-hand cursor. A row is plain when its section has no content the sheet can
  // draw; a row whose section the settings hide keeps its target, and its click does nothing.
  std::optional<SectionAnchor> target;

  bool operator==(const TableOfContentsRow&) const = default;
};

struct TableOfContents {
  kf::Text title;
  kf::Text introduction;
  // The rows of the content types, custom callouts, escape and plain text, in order.
  std::vector<TableOfContentsRow> rows;
  // "Additional features that work alongside any prefix:", none when no feature row is shown.
  std::optional<kf::Text> featuresHeader;
  std::vector<TableOfContentsRow> featureRows;

  bool operator==(const TableOfContents&) const = default;
};

// A prefix inside a sentence: bold, monospaced, at the size of the text around it.
struct PrefixLabel {
  kf::Text text;
  themes::PlatformColor color;

  bool operator==(const PrefixLabel&) const = default;
};

// A set of section kinds, by `SectionAnchor::position()`.
using SectionKindSet = std::bitset<fixedSectionCount + 1>;

// The first two enabled types of the find examples' list.
using ItemTypePair = std::pair<markup::ItemType, markup::ItemType>;

// A snapshot of the sheet's inputs with everything the sheet derives from them. Every derived
// value is computed on each call; nothing is cached. Main thread.
struct CheatSheetView {
  themes::Theme theme;
  // The live mapping: item-type prefixes and the escape character.
  markup::PrefixMapping prefixMapping;
  // Borrowed; the alarm example formats its time of day with it. Null in tests that need no
  // time of day.
  const rendered::LocaleSettings* localeSettings = nullptr;
  // "disabledPrefixes" as stored, "[]" when absent.
  std::string disabledPrefixesData = "[]";
  // "calloutDefinitions", the built-ins alone when absent or unreadable.
  markup::CalloutStore calloutStore = markup::CalloutStore::defaultStore();
  // "prefixMapping" as stored: the prefixes of custom callouts.
  markup::PrefixMapping storedPrefixMapping = markup::PrefixMapping::defaultMapping();
  double renderedFontSize = 15;    // points, 8 to 32
  std::string renderedFontFamily;  // empty: the system font
  bool inlineFormattingDisabled = false;
  bool multiLineBlocksDisabled = false;
  // The kinds of section whose content the sheet can draw; a section of another kind is left
  // out like a hidden one, and its table-of-contents rows are plain. All by default.
  SectionKindSet sectionsWithContent = SectionKindSet().set();

  // The inputs as they stand now: the settings of `store`, the rendered font of `render`, the
  // parser flags of `parse`, and the theme and live mapping the rendered pane draws with.
  [[nodiscard]] static CheatSheetView snapshot(const kf::Defaults& store,
                                               const markup::PrefixMapping& liveMapping,
                                               const rendered::RenderSettings& render,
                                               const markup::ParseSettings& parse,
                                               const themes::Theme& theme,
                                               const rendered::LocaleSettings& locale);

  // The types of "disabledPrefixes": a JSON array of raw values; names that are no type are
  // skipped, and a text that is no array of strings disables nothing.
  [[nodiscard]] markup::ItemTypeSet disabledTypes() const;
  // `types` without the disabled ones, order kept.
  [[nodiscard]] std::vector<markup::ItemType> enabledTypes(
      const std::vector<markup::ItemType>& types) const;

  [[nodiscard]] bool inlineFeaturesShown() const { return !inlineFormattingDisabled; }
  // Multi-line blocks are explained unless the parser has them off or every block-capable type
  // is disabled.
  [[nodiscard]] bool multiLineBlocksShown() const;
  [[nodiscard]] bool featuresGroupShown() const;

  // The enabled types a typed removal can aim at, in the examples' order.
  [[nodiscard]] std::vector<markup::ItemType> removalTargetTypes() const;
  // The type of the typed-removal example: the first target that is not task, when there are
  // at least two targets.
  [[nodiscard]] std::optional<markup::ItemType> removalExampleType() const;
  [[nodiscard]] std::optional<markup::ItemType> firstFindExampleType() const;
  [[nodiscard]] std::optional<ItemTypePair> findExampleTypePair() const;

  // The type's prefix in the live mapping (empty when it has none), in its theme colour or the
  // rendered text colour.
  [[nodiscard]] PrefixLabel prefixLabel(markup::ItemType type) const;
  // The escape character, or none: then the escape section and row are left out.
  [[nodiscard]] std::optional<kf::Text> escapePrefix() const;
  // A custom callout's prefix from the stored mapping, "?" when it has none.
  [[nodiscard]] kf::Text calloutPrefix(kf::TextView calloutId) const;
  [[nodiscard]] std::vector<markup::CalloutDefinition> customCallouts() const;

  // The sheet's base font: the rendered family at the rendered size, else the system font.
  [[nodiscard]] formatting::Font contentFont() const;

  [[nodiscard]] kf::Text sheetTitle() const;
  [[nodiscard]] std::vector<SheetSection> sections() const;
  [[nodiscard]] bool isShown(const SectionAnchor& anchor) const;

  [[nodiscard]] TableOfContents tableOfContents() const;
  // The contents of single rows, each with its target when the sheet can draw its section: an item
  // type's row (none: the plain-text row, which never has a target), the escape row (none
  // without an escape character) and a custom callout's row with its prefix and palette colour.
  [[nodiscard]] TableOfContentsRow typeRowContent(std::optional<markup::ItemType> type) const;
  [[nodiscard]] std::optional<TableOfContentsRow> escapeRowContent() const;
  [[nodiscard]] TableOfContentsRow calloutRowContent(
      kf::TextView prefix, const themes::PlatformColor& paletteColor,
      const markup::CalloutDefinition& definition) const;
  // The names of the rows the table of contents shows, in its order.
  [[nodiscard]] std::vector<kf::Text> tableOfContentsRowNames() const;
  // The width of the table of contents' name column, shared by every row: the widest row name,
  // measured whole in the rendered font at medium weight, plus 4, at most 8 × the font size and
  // at least 60 points.
  [[nodiscard]] double nameColumnWidth(const formatting::FontCatalog& fonts,
                                       const rendered::TextMeasurer& measurer) const;
  // The key column of the metadata section's key table: the widest word of the reserved key
  // names, bounded as above, in the monospaced system font at `bodyTextSize` (the system's body
  // text size).
  [[nodiscard]] double keyColumnWidth(double bodyTextSize, const formatting::FontCatalog& fonts,
                                      const rendered::TextMeasurer& measurer) const;
  // The height the rendered examples give a task's icon: the default line height of the
  // rendered font at its size.
  [[nodiscard]] double exampleLineHeight(const formatting::FontCatalog& fonts,
                                         const rendered::TextMeasurer& measurer) const;
};

// The eleven types whose multi-line blocks the sheet explains.
[[nodiscard]] const markup::ItemTypeSet& blockCapableTypes();

// The reserved metadata keys the metadata section's key table lists.
[[nodiscard]] const std::vector<kf::Text>& metadataKeyNames();

}  // namespace kestrow::cheatsheet
