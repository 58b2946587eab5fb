/*
 * Turns a snapshot of the user's settings into the data the sheet draws: its sections with their
 * titles, the table of contents, the types its examples use and its column widths. Nearly
 * everything starts from disabledTypes, which filters fixed lists of types whose order decides
 * both the row order and which example is picked. A section passes two gates, first whether the
 * sheet can draw its content and then whether the settings leave it something to explain; a row's
 * click target depends on the first gate alone. The column widths are measured from the row names
 * that tableOfContents really produces.
 */
#include "app/cheatsheet/CheatSheetView.h"

#include <algorithm>
#include <array>

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/rows/RichContentPredicate.h"
#include "app/rendered/section/SectionServices.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/settings/markup/ItemTypeNames.h"
#include "core/markup/ParseSettings.h"
#include "core/themes/CalloutColorPalette.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"

namespace kestrow::cheatsheet {

using markup::ItemType;
using Kind = SectionAnchor::Kind;

namespace {

constexpr double mediumWeight = 500;
constexpr double columnPadding = 4;
constexpr double minimumColumnWidth = 60;
// Points of width allowed for each point of font size, so the limit grows with the text: 120 at 15
// points, 64 at 8 points.
constexpr double maximumColumnWidthPerPoint = 8;

// The content types of the table of contents, in three groups: custom callouts follow the
// first, escape the second.
const std::vector<ItemType> firstRowGroup{ItemType::heading,    ItemType::task,
                                          ItemType::completion, ItemType::removal,
                                          ItemType::highlight,  ItemType::quotation};
const std::vector<ItemType> secondRowGroup{ItemType::bullet,
                                           ItemType::numbered,
                                           ItemType::timer,
                                           ItemType::code,
                                           ItemType::math,
                                           ItemType::table,
                                           ItemType::media,
                                           ItemType::move,
                                           ItemType::writeTo,
                                           ItemType::find,
                                           ItemType::footnoteDefinition};
const std::vector<ItemType> thirdRowGroup{ItemType::comment, ItemType::horizontalRule,
                                          ItemType::metadata};

// The order matters beyond display: removalExampleType takes the first enabled entry that is not
// task, so highlight is the usual example and quotation steps in when highlight is disabled.
const std::vector<ItemType> removalTargetOrder{
    ItemType::task,          ItemType::highlight, ItemType::quotation, ItemType::bullet,
    ItemType::media,         ItemType::numbered,  ItemType::code,      ItemType::math,
    ItemType::timer,         ItemType::table,     ItemType::heading,   ItemType::metadata,
    ItemType::horizontalRule};

// The first one or two enabled entries become the find examples: task and highlight when nothing
// is disabled, highlight and quotation when task is disabled.
const std::vector<ItemType> findExampleTypeOrder{ItemType::task,      ItemType::highlight,
                                                 ItemType::quotation, ItemType::bullet,
                                                 ItemType::numbered,  ItemType::heading};

// One enabled type is enough, so a section that covers several types disappears when the last of
// them is disabled. An empty list gives false.
bool anyEnabled(const markup::ItemTypeSet& disabled, std::initializer_list<ItemType> types) {
  return std::any_of(types.begin(), types.end(),
                     [&](ItemType type) { return !disabled.contains(type); });
}

// The minimum is applied last and so wins over the cap when the two conflict, which happens below
// 7.5 points. At 15 points a widest text of 40 gives 44 and is raised to 60, 100 gives 104, and
// 130 gives 134 and is cut to 120.
double boundedColumnWidth(double widest, double fontSize) {
  return std::max(std::min(widest + columnPadding, maximumColumnWidthPerPoint * fontSize),
                  minimumColumnWidth);
}

// A definition without a name of its own is shown under the default name for its id. Both the
// section title and the table-of-contents row go through here, so the two agree.
kf::Text calloutName(const markup::CalloutDefinition& definition) {
  return definition.name.empty() ? markup::CalloutDefinition::builtInDefaultName(definition.id)
                                 : definition.name;
}

}  // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. multiLineBlocksShown uses the set as a bit mask.
const markup::ItemTypeSet& blockCapableTypes() {
  static const markup::ItemTypeSet types{
      ItemType::task,   ItemType::highlight, ItemType::quotation, ItemType::callout,
      ItemType::bullet, ItemType::numbered,  ItemType::code,      ItemType::math,
      ItemType::timer,  ItemType::table,     ItemType::comment};
  return types;
}

const std::vector<kf::Text>& metadataKeyNames() {
  static const std::vector<kf::Text> keys{u"tags", u"source", u"due", u"status", u"priority"};
  return keys;
}

CheatSheetView CheatSheetView::snapshot(const kf::Defaults& store,
                                        const markup::PrefixMapping& liveMapping,
                                        const rendered::RenderSettings& render,
                                        const markup::ParseSettings& parse,
                                        const themes::Theme& theme,
                                        const rendered::LocaleSettings& locale) {
  // The theme, mappings and other settings are held by value, so later changes don't reach this
  // view; the locale settings are held by pointer and must outlive it. Two mappings are kept
  // because item types and the escape character read the live one, while custom callouts read the
  // stored one. sectionsWithContent isn't set here and keeps its default of every kind.
  return {
      .theme = theme,
      .prefixMapping = liveMapping,
      .localeSettings = &locale,
      .disabledPrefixesData = store.stringForKey("disabledPrefixes").value_or("[]"),
      .calloutStore = rendered::storedCalloutStore(store),
      .storedPrefixMapping = markup::storedPrefixMapping(store),
      .renderedFontSize = render.renderedFontSize.get(),
      .renderedFontFamily = render.renderedFontFamily.get(),
      .inlineFormattingDisabled = parse.inlineFormattingDisabled(),
      .multiLineBlocksDisabled = parse.multiLineBlocksDisabled(),
  };
}

// Decodes the stored text again on each call, so code that tests several types should take the set
// once and reuse it.
markup::ItemTypeSet CheatSheetView::disabledTypes() const {
  return editor::assist::decodeDisabledPrefixes(disabledPrefixesData);
}

std::vector<ItemType> CheatSheetView::enabledTypes(const std::vector<ItemType>& types) const {
  // Taken once before the loop so that the stored text isn't decoded for each type.
  const markup::ItemTypeSet disabled = disabledTypes();
  std::vector<ItemType> enabled;
  for (ItemType type : types) {
    if (!disabled.contains(type)) enabled.push_back(type);
  }
  return enabled;
}

bool CheatSheetView::multiLineBlocksShown() const {
  if (multiLineBlocksDisabled) return false;
  const uint32_t blockBits = blockCapableTypes().bits();
  // Keeps just the block-capable part of the disabled set and compares it with the full mask. They
  // are equal when all of those types are disabled; disabling ten of the eleven still shows the
  // section, and a disabled heading has no influence because it is outside the mask.
  return (disabledTypes().bits() & blockBits) != blockBits;
}

bool CheatSheetView::featuresGroupShown() const {
  return inlineFeaturesShown() || multiLineBlocksShown();
}

std::vector<ItemType> CheatSheetView::removalTargetTypes() const {
  return enabledTypes(removalTargetOrder);
}

std::optional<ItemType> CheatSheetView::removalExampleType() const {
  const std::vector<ItemType> targets = removalTargetTypes();
  // With a single target there is no example, even if that target isn't task. Task occurs once in
  // the order, so two targets always include another type: task, highlight and quotation give
  // highlight, and so do highlight and quotation alone.
  if (targets.size() < 2) return std::nullopt;
  const auto found =
      std::find_if(targets.begin(), targets.end(), [](ItemType t) { return t != ItemType::task; });
  return found == targets.end() ? std::nullopt : std::optional<ItemType>(*found);
}

std::optional<ItemType> CheatSheetView::firstFindExampleType() const {
  const std::vector<ItemType> enabled = enabledTypes(findExampleTypeOrder);
  return enabled.empty() ? std::nullopt : std::optional<ItemType>(enabled.front());
}

std::optional<ItemTypePair> CheatSheetView::findExampleTypePair() const {
  const std::vector<ItemType> enabled = enabledTypes(findExampleTypeOrder);
  // Needs two enabled types, so with only heading enabled there is no pair, although
  // firstFindExampleType still returns heading.
  if (enabled.size() < 2) return std::nullopt;
  return ItemTypePair{enabled[0], enabled[1]};
}

PrefixLabel CheatSheetView::prefixLabel(ItemType type) const {
  return {.text = prefixMapping.prefixForType(type),
          .color = theme.color(type).value_or(theme.renderedText)};
}

std::optional<kf::Text> CheatSheetView::escapePrefix() const {
  return prefixMapping.escapeCharacter();
}

// Looks in the stored mapping, not the live one that prefixLabel uses. The question mark is a
// visible placeholder, so a callout without a prefix still gets a row with something in its prefix
// column.
kf::Text CheatSheetView::calloutPrefix(kf::TextView calloutId) const {
  return storedPrefixMapping.calloutPrefix(calloutId).value_or(u"?");
}

std::vector<markup::CalloutDefinition> CheatSheetView::customCallouts() const {
  return calloutStore.customDefinitions();
}

formatting::Font CheatSheetView::contentFont() const {
  // An empty family stands for the system font and must not be passed on as a font name; the
  // rendered size applies in both cases.
  if (renderedFontFamily.empty()) {
    return {.kind = formatting::FontKind::system, .size = renderedFontSize};
  }
  return {
      .kind = formatting::FontKind::named, .family = renderedFontFamily, .size = renderedFontSize};
}

kf::Text CheatSheetView::sheetTitle() const { return kf::tr("Cheat Sheet", "Cheat sheet title"); }

bool CheatSheetView::isShown(const SectionAnchor& anchor) const {
  // The content gate comes first, so a kind the sheet can't draw stays hidden whatever the
  // settings say. The set is indexed by position, and test throws if the position lies outside it.
  if (!sectionsWithContent.test(static_cast<size_t>(anchor.position()))) return false;
  const markup::ItemTypeSet disabled = disabledTypes();
  switch (anchor.kind()) {
    case Kind::headings:
      return anyEnabled(disabled, {ItemType::heading});
    // A removal alone has nothing of its own to explain here.
    case Kind::tasks:
      return anyEnabled(disabled, {ItemType::task, ItemType::completion});
    case Kind::callouts:
      // These are the built-in callouts; custom ones have their own kind below and don't depend on
      // the disabled types.
      return anyEnabled(disabled, {ItemType::highlight, ItemType::quotation});
    case Kind::lists:
      return anyEnabled(disabled, {ItemType::bullet, ItemType::numbered});
    case Kind::timers:
      return anyEnabled(disabled, {ItemType::timer});
    case Kind::code:
      return anyEnabled(disabled, {ItemType::code});
    case Kind::math:
      return anyEnabled(disabled, {ItemType::math});
    case Kind::table:
      return anyEnabled(disabled, {ItemType::table});
    case Kind::media:
      return anyEnabled(disabled, {ItemType::media});
    case Kind::move:
      return anyEnabled(disabled, {ItemType::move});
    case Kind::writeTo:
      return anyEnabled(disabled, {ItemType::writeTo});
    case Kind::find:
      return anyEnabled(disabled, {ItemType::find});
    case Kind::footnote:
      return anyEnabled(disabled, {ItemType::footnoteDefinition});
    case Kind::escape:
      // Depends on the mapping having an escape character, not on the disabled types, which
      // matches the condition escapeRowContent uses for its row.
      return escapePrefix().has_value();
    case Kind::commentsAndBreaks:
      return anyEnabled(disabled, {ItemType::comment, ItemType::horizontalRule});
    case Kind::metadata:
      return anyEnabled(disabled, {ItemType::metadata});
    case Kind::inlineFormatting:
    case Kind::inlineLinksAndEmbeds:
      return inlineFeaturesShown();
    case Kind::multiLineBlocks:
      return multiLineBlocksShown();
    // The anchor holds just an id, so it is looked up among the current definitions. An anchor
    // kept from before its callout was deleted finds nothing and counts as hidden.
    case Kind::customCallout: {
      const auto callouts = customCallouts();
      return std::any_of(callouts.begin(), callouts.end(),
                         [&](const auto& callout) { return callout.id == anchor.calloutId(); });
    }
  }
  // The switch has no default, so a compiler can warn when a new kind is added without a rule. A
  // value that matches no case is hidden.
  return false;
}

namespace {

// The built-in callouts section and the comments section take the disabled types into account in
// their titles; the other titles here are fixed apart from translation.
kf::Text fixedSectionTitle(Kind kind, const markup::ItemTypeSet& disabled) {
  constexpr const char* comment = "Cheat sheet section title";
  switch (kind) {
    case Kind::headings:
      return kf::tr("Headings & Sections", comment);
    case Kind::tasks:
      return kf::tr("Tasks & Completions", comment);
    case Kind::callouts:
      return calloutsTitle(disabled);
    case Kind::lists:
      return kf::tr("Lists", comment);
    case Kind::timers:
      return kf::tr("Timers", "Cheat sheet section title for the timers section");
    case Kind::code:
      return kf::tr("Code", comment);
    case Kind::math:
      return kf::tr("Math", comment);
    case Kind::table:
      return kf::tr("Tables", comment);
    case Kind::media:
      return kf::tr("Media", comment);
    case Kind::move:
      return kf::tr("Move", comment);
    case Kind::writeTo:
      return kf::tr("Write To", comment);
    case Kind::find:
      return kf::tr("Find & Replace", comment);
    case Kind::footnote:
      return kf::tr("Footnotes", comment);
    case Kind::escape:
      return kf::tr("Escape", comment);
    case Kind::commentsAndBreaks:
      return commentsAndRulesTitle(disabled);
    case Kind::metadata:
      return kf::tr("Metadata", comment);
    case Kind::inlineFormatting:
      return kf::tr("Inline Formatting", comment);
    case Kind::inlineLinksAndEmbeds:
      return kf::tr("Links & Embeds", comment);
    case Kind::multiLineBlocks:
      return kf::tr("Multi-Line Blocks", comment);
    // A custom callout is titled from its definition in sections, so there is no fixed title to
    // give and the result is empty.
    case Kind::customCallout:
      break;
  }
  return {};
}

}  // namespace

// Hidden sections stay in the result with isShown false, so a caller has to check the flag before
// drawing a title, a gap or a scroll target. The fixed sections come first, then the custom
// callouts in the order of the store.
std::vector<SheetSection> CheatSheetView::sections() const {
  const markup::ItemTypeSet disabled = disabledTypes();
  std::vector<SheetSection> sections;
  for (Kind kind : fixedSectionKinds()) {
    sections.push_back(
        {.anchor = kind, .title = fixedSectionTitle(kind, disabled), .isShown = isShown(kind)});
  }
  for (const markup::CalloutDefinition& callout : customCallouts()) {
    SectionAnchor anchor = SectionAnchor::customCallout(callout.id);
    // Worked out before the anchor is moved into the new section. Members in a braced initializer
    // are evaluated in order, so calling isShown inside it would read an anchor that had already
    // been moved from.
    const bool shown = isShown(anchor);
    sections.push_back(
        {.anchor = std::move(anchor), .title = calloutName(callout), .isShown = shown});
  }
  return sections;
}

namespace {

// A row jumps to its section whenever the sheet can draw that section's content, also while the
// settings hide it (removal enabled without task and completion hides the tasks section): the
// row stays clickable, tinted and with the pointing-hand cursor, and its click scrolls nowhere.
std::optional<SectionAnchor> drawableTarget(const CheatSheetView& view,
                                            std::optional<SectionAnchor> anchor) {
  return anchor && view.sectionsWithContent.test(static_cast<size_t>(anchor->position()))
             ? anchor
             : std::nullopt;
}

}  // namespace

TableOfContentsRow CheatSheetView::typeRowContent(std::optional<ItemType> type) const {
  // No type and plainText mean the same row. It leaves the target unset, so it can't be clicked,
  // and its prefix is a fixed letter T that isn't looked up in the mapping.
  if (!type || *type == ItemType::plainText) {
    return {.kind = TableOfContentsRowKind::plainText,
            .itemType = ItemType::plainText,
            .prefix = u"T",
            .prefixColor = theme.secondary,
            .name = settings::displayName(ItemType::plainText),
            .description = settings::displayDescription(ItemType::plainText)};
  }
  // Doesn't check whether the type is disabled; tableOfContents filters its lists before calling.
  // A type without a section anchor gets a row without a target.
  return {.kind = TableOfContentsRowKind::itemType,
          .itemType = *type,
          .prefix = prefixMapping.prefixForType(*type),
          .prefixColor = theme.color(*type).value_or(theme.renderedText),
          .name = settings::displayName(*type),
          .description = settings::displayDescription(*type),
          .target = drawableTarget(*this, sectionAnchorFor(*type))};
}

std::optional<TableOfContentsRow> CheatSheetView::escapeRowContent() const {
  const auto escape = escapePrefix();
  if (!escape) return std::nullopt;
  return TableOfContentsRow{
      .kind = TableOfContentsRowKind::escape,
      .itemType = ItemType::escape,
      .prefix = *escape,
      .prefixColor = theme.escape,
      .name = kf::tr("Escape", "Cheat sheet: escape prefix row name"),
      .description = kf::tr("Suppress prefix interpretation", "Cheat sheet escape row description"),
      .target = drawableTarget(*this, Kind::escape)};
}

// The caller supplies the prefix and colour, and itemType stays unset because a custom callout is
// identified by its definition's id, which goes into the target.
TableOfContentsRow CheatSheetView::calloutRowContent(
    kf::TextView prefix, const themes::PlatformColor& paletteColor,
    const markup::CalloutDefinition& definition) const {
  return {.kind = TableOfContentsRowKind::customCallout,
          .prefix = kf::Text(prefix),
          .prefixColor = paletteColor,
          .name = calloutName(definition),
          .description = kf::tr("Custom callout", "Cheat sheet custom callout row description"),
          .target = drawableTarget(*this, SectionAnchor::customCallout(definition.id))};
}

TableOfContents CheatSheetView::tableOfContents() const {
  constexpr const char* featureComment = "Cheat sheet feature row name";
  // Feature rows belong to no prefix, so prefix stays empty and prefixColor unset.
  const auto featureRow = [&](kf::Text name, kf::Text description, Kind target) {
    return TableOfContentsRow{.kind = TableOfContentsRowKind::feature,
                              .name = std::move(name),
                              .description = std::move(description),
                              .target = drawableTarget(*this, target)};
  };

  TableOfContents contents{
      .title = kf::tr("Table of Contents", "Cheat sheet section title"),
      .introduction = kf::tr("Start a line with a prefix character and a space. Click any row to "
                             "jump to its section.",
                             "Cheat sheet table of contents introduction")};
  for (ItemType type : enabledTypes(firstRowGroup)) contents.rows.push_back(typeRowContent(type));
  // Custom callouts are listed whatever types are disabled; the enabled-type filter applies to the
  // groups around them.
  for (const markup::CalloutDefinition& callout : customCallouts()) {
    contents.rows.push_back(calloutRowContent(
        calloutPrefix(callout.id),
        themes::CalloutColorPalette::entry(callout.paletteColorId).color(), callout));
  }
  for (ItemType type : enabledTypes(secondRowGroup)) contents.rows.push_back(typeRowContent(type));
  // The escape row has its own step between the groups because it depends on the mapping, so it
  // can't be an entry of a type list that enabledTypes filters.
  if (auto escape = escapeRowContent()) contents.rows.push_back(std::move(*escape));
  for (ItemType type : enabledTypes(thirdRowGroup)) contents.rows.push_back(typeRowContent(type));
  // Added unconditionally, so the table keeps at least this row even when every type is disabled
  // and there are no callouts and no escape character.
  contents.rows.push_back(typeRowContent(std::nullopt));

  // Returning here leaves featuresHeader unset. Past this point at least one of the two conditions
  // below holds, so the header never stands over an empty list.
  if (!featuresGroupShown()) return contents;
  contents.featuresHeader = kf::tr("Additional features that work alongside any prefix:",
                                   "Cheat sheet table of contents features header");
  if (inlineFeaturesShown()) {
    contents.featureRows.push_back(
        featureRow(kf::tr("Inline Formatting", featureComment),
                   kf::tr("Bold, italic, and inline code", "Cheat sheet feature row description"),
                   Kind::inlineFormatting));
    contents.featureRows.push_back(featureRow(
        kf::tr("Links & Embeds", featureComment),
        kf::tr("Link notes and embed items inline", "Cheat sheet feature row description"),
        Kind::inlineLinksAndEmbeds));
  }
  if (multiLineBlocksShown()) {
    contents.featureRows.push_back(
        featureRow(kf::tr("Multi-Line Blocks", featureComment),
                   kf::tr("Group lines under one prefix", "Cheat sheet feature row description"),
                   Kind::multiLineBlocks));
  }
  return contents;
}

std::vector<kf::Text> CheatSheetView::tableOfContentsRowNames() const {
  // Builds the whole table rather than repeating its rules, so the measured names can't drift from
  // the rows that are shown. Feature names are included because they share the name column.
  const TableOfContents contents = tableOfContents();
  std::vector<kf::Text> names;
  for (const auto& row : contents.rows) names.push_back(row.name);
  for (const auto& row : contents.featureRows) names.push_back(row.name);
  return names;
}

double CheatSheetView::nameColumnWidth(const formatting::FontCatalog& fonts,
                                       const rendered::TextMeasurer& measurer) const {
  // Measures at the same family, size and weight the names are drawn with; a mismatch would make
  // the column too narrow or too wide. A long callout name can widen the column for every row, up
  // to the cap.
  const double widest = rendered::widestTextWidth(tableOfContentsRowNames(), renderedFontFamily,
                                                  renderedFontSize, mediumWeight,
                                                  /*monospaced=*/false, fonts, measurer);
  return boundedColumnWidth(widest, renderedFontSize);
}

double CheatSheetView::keyColumnWidth(double bodyTextSize, const formatting::FontCatalog& fonts,
                                      const rendered::TextMeasurer& measurer) const {
  const double widest = rendered::maximumWordWidth(
      metadataKeyNames(), "", bodyTextSize, mediumWeight, /*monospaced=*/true, fonts, measurer);
  // The cap follows the body text size, not the rendered font size, because the keys are measured
  // at that size: at 13 points the column is at most 104 wide.
  return boundedColumnWidth(widest, bodyTextSize);
}

double CheatSheetView::exampleLineHeight(const formatting::FontCatalog& fonts,
                                         const rendered::TextMeasurer& measurer) const {
  return rendered::cachedDefaultLineHeight(renderedFontFamily, renderedFontSize, fonts, measurer);
}

}  // namespace kestrow::cheatsheet
