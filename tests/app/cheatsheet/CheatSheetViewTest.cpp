/*
 * Checks how a CheatSheetView turns settings into what the sheet displays: which sections appear,
 * the rows of the table of contents, the example types, prefix labels and column widths. Most
 * tests build a view with makeView, change its public fields and query it again, so results have
 * to follow the current fields rather than values worked out at construction. One test goes
 * through snapshot() instead, which fills the same fields from the settings store. Disabled types
 * travel as JSON text, which the helpers below write and the view decodes. Two prefix mappings are
 * kept apart throughout: the live one serves item types and the escape character, the stored one
 * serves custom callouts.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/markup/ParseSettings.h"
#include "core/themes/CalloutColorPalette.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::cheatsheet {
namespace {

using markup::ItemType;
using Kind = SectionAnchor::Kind;
using RowKind = TableOfContentsRowKind;

// Writes the stored form of a type list. A size above 1 means an entry already follows the opening
// bracket, so each entry but the first gets a comma before it, and an empty list gives "[]". Raw
// values are inserted without JSON escaping, so they must not contain quotes or backslashes.
std::string jsonList(const std::vector<ItemType>& types) {
  std::string json = "[";
  for (ItemType type : types) {
    if (json.size() > 1) json += ",";
    json += "\"" + std::string(markup::rawValueUtf8(type)) + "\"";
  }
  return json + "]";
}

// "disabledPrefixes" with every type disabled but `enabled`.
std::string allDisabledBut(std::initializer_list<ItemType> enabled) {
  // Walking allItemTypes() means a newly added type is disabled here without an edit. The output
  // has that order, not the order of `enabled`, and an empty `enabled` disables everything.
  std::vector<ItemType> disabled;
  for (ItemType type : markup::allItemTypes()) {
    if (std::find(enabled.begin(), enabled.end(), type) == enabled.end()) disabled.push_back(type);
  }
  return jsonList(disabled);
}

// Fields not named in the initialiser keep the defaults of CheatSheetView. Tests rely on them: the
// width test, for one, calculates with a font size of 15 that is never set here.
CheatSheetView makeView(std::string disabledPrefixes = "[]") {
  return {.theme = themes::Theme::fallback(),
          .prefixMapping = markup::PrefixMapping::defaultMapping(),
          .disabledPrefixesData = std::move(disabledPrefixes)};
}

// Adds to the default store instead of an empty one, so the built-in callouts stay present and
// tests can tell custom ones from them. Sections and rows are expected in the order of `custom`.
markup::CalloutStore storeWithCustom(std::vector<markup::CalloutDefinition> custom) {
  markup::CalloutStore store = markup::CalloutStore::defaultStore();
  for (auto& definition : custom) store.add(std::move(definition));
  return store;
}

// Starts from the placeholder so that the remaining fields have values. The fixed teal lets a test
// recognise a colour that came from the definition.
markup::CalloutDefinition custom(kf::Text id, kf::Text name) {
  markup::CalloutDefinition definition = markup::CalloutDefinition::placeholder();
  definition.id = std::move(id);
  definition.name = std::move(name);
  definition.paletteColorId = u"teal";
  return definition;
}

// The anchor must occur in `sections`, because the search result is dereferenced directly. The
// returned reference points into the caller's vector, which therefore has to be a named variable
// that outlives it, not a temporary.
const SheetSection& sectionOf(const std::vector<SheetSection>& sections, const SectionAnchor& a) {
  return *std::find_if(sections.begin(), sections.end(),
                       [&](const SheetSection& section) { return section.anchor == a; });
}

TEST(CheatSheetView, decodesTheDisabledTypes) {
  // Decoding is all or nothing as far as the shape goes: broken JSON, a value that is not an
  // array, an entry that is not a string or invalid UTF-8 gives the empty set, so ["task",5] loses
  // "task" as well. An unknown string is merely skipped, so ["task","nope"] still disables task.
  // Names are matched by raw value, "footnote-definition", not by the enumerator's spelling.
  const struct {
    std::string stored;
    markup::ItemTypeSet disabled;
  } cases[] = {
      {"[]", {}},
      {"", {}},
      {"x", {}},
      {"{}", {}},
      {"\"task\"", {}},
      {"[\"task\",\"nope\"]", {ItemType::task}},
      {"[\"footnote-definition\"]", {ItemType::footnoteDefinition}},
      {"[\"footnoteDefinition\"]", {}},
      {"[\"task\",5]", {}},
      {"[\"task\"", {}},
      {"[\"ta\xffsk\"]", {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.stored);
    EXPECT_EQ(makeView(test.stored).disabledTypes(), test.disabled);
  }
  // enabledTypes filters the list it is given and keeps that list's order: numbered, bullet, task
  // without bullet leaves numbered, task.
  EXPECT_EQ(makeView(jsonList({ItemType::bullet}))
                .enabledTypes({ItemType::numbered, ItemType::bullet, ItemType::task}),
            (std::vector<ItemType>{ItemType::numbered, ItemType::task}));
}

TEST(CheatSheetView, snapshotsTheSettingsStore) {
  const kf::ScopedCurrentLocale english("en_US");
  kf::Defaults store{"", {}};  // in memory
  markup::ParseSettings parse(store);
  rendered::RenderSettings render(store);
  rendered::LocaleSettings locale(store);
  const markup::PrefixMapping live = markup::PrefixMapping::defaultMapping();

  // With nothing stored, the snapshot falls back to defaults. An empty font family selects the
  // system font instead of a named one. The locale settings are held by address, so `locale` must
  // outlive the view.
  const CheatSheetView defaults =
      CheatSheetView::snapshot(store, live, render, parse, themes::Theme::fallback(), locale);
  EXPECT_EQ(defaults.disabledPrefixesData, "[]");
  EXPECT_EQ(defaults.calloutStore, markup::CalloutStore::defaultStore());
  EXPECT_EQ(defaults.storedPrefixMapping, markup::PrefixMapping::defaultMapping());
  EXPECT_EQ(defaults.renderedFontSize, 15);
  EXPECT_EQ(defaults.renderedFontFamily, "");
  EXPECT_EQ(defaults.contentFont().kind, formatting::FontKind::system);
  EXPECT_EQ(defaults.localeSettings, &locale);

  store.set("disabledPrefixes", kf::PlistValue(std::string("[\"heading\"]")));
  store.set("calloutDefinitions",
            kf::PlistValue(kf::toUtf8(storeWithCustom({custom(u"w", u"Warn")}).rawValue())));
  store.set("renderedFontSize", kf::PlistValue(20.0));
  store.set("renderedFontFamily", kf::PlistValue(std::string("Serif")));
  // The font keys were written directly to the store, so the render settings have to read them
  // again before the snapshot takes its values from them. The parse setting below goes through its
  // own setter and needs no reload.
  render.reload();
  parse.setInlineFormattingDisabled(true);
  const CheatSheetView changed =
      CheatSheetView::snapshot(store, live, render, parse, themes::Theme::fallback(), locale);
  EXPECT_EQ(changed.disabledTypes(), markup::ItemTypeSet{ItemType::heading});
  // The stored list also holds the built-in callouts; customCallouts() leaves those out, hence one
  // and not the full count.
  ASSERT_EQ(changed.customCallouts().size(), 1u);
  EXPECT_EQ(changed.renderedFontSize, 20);
  EXPECT_EQ(changed.contentFont(),
            (formatting::Font{.kind = formatting::FontKind::named, .family = "Serif", .size = 20}));
  EXPECT_TRUE(changed.inlineFormattingDisabled);
  EXPECT_FALSE(changed.multiLineBlocksDisabled);

  // The render settings' bounds hold: a size outside 8…32 reads as the nearer end.
  store.set("renderedFontSize", kf::PlistValue(400.0));
  render.reload();
  EXPECT_EQ(CheatSheetView::snapshot(store, live, render, parse, themes::Theme::fallback(), locale)
                .renderedFontSize,
            32);
}

TEST(CheatSheetView, showsSectionsForWhatIsEnabled) {
  const kf::ScopedCurrentLocale english("en_US");
  // A section that covers several types stays while one of them is enabled, and the titles of the
  // combined callout and comment sections shrink to what is left: without highlight, "Highlights
  // and Quotes" becomes "Quotes". Disabling task and completion hides the tasks section even
  // though removal, whose row jumps there, is still enabled. Disabling the escape item type
  // changes nothing, since that section depends on the mapping's escape character.
  const struct {
    std::vector<ItemType> disabled;
    SectionAnchor anchor;
    bool isShown;
    kf::TextView title;
  } cases[] = {
      {{}, Kind::callouts, true, u"Highlights and Quotes"},
      {{ItemType::highlight}, Kind::callouts, true, u"Quotes"},
      {{ItemType::highlight, ItemType::quotation}, Kind::callouts, false, u""},
      {{ItemType::comment}, Kind::commentsAndBreaks, true, u"Rules"},
      {{ItemType::horizontalRule}, Kind::commentsAndBreaks, true, u"Comments"},
      {{}, Kind::commentsAndBreaks, true, u"Comments and Rules"},
      {{ItemType::task}, Kind::tasks, true, u"Tasks & Completions"},
      {{ItemType::task, ItemType::completion}, Kind::tasks, false, u"Tasks & Completions"},
      {{ItemType::bullet}, Kind::lists, true, u"Lists"},
      {{ItemType::bullet, ItemType::numbered}, Kind::lists, false, u"Lists"},
      {{ItemType::footnoteDefinition}, Kind::footnote, false, u"Footnotes"},
      {{ItemType::timer}, Kind::timers, false, u"Timers"},
      {{ItemType::escape}, Kind::escape, true, u"Escape"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(jsonList(test.disabled) + " " + std::to_string(test.anchor.position()));
    // Kept in a variable because `section` refers into this vector.
    const auto sections = makeView(jsonList(test.disabled)).sections();
    const SheetSection& section = sectionOf(sections, test.anchor);
    EXPECT_EQ(section.isShown, test.isShown);
    EXPECT_EQ(section.title, test.title);
  }
}

TEST(CheatSheetView, ordersFixedSectionsBeforeCustomCallouts) {
  CheatSheetView view = makeView();
  view.calloutStore = storeWithCustom({custom(u"w", u"Warn"), custom(u"n", u"")});
  const auto sections = view.sections();
  ASSERT_EQ(sections.size(), fixedSectionCount + 2);
  // Fixed sections are present in the list whether shown or not, so their positions do not shift
  // when types are disabled; isShown carries the visibility.
  for (size_t index = 0; index < fixedSectionCount; ++index) {
    EXPECT_EQ(sections[index].anchor, SectionAnchor(fixedSectionKinds()[index]));
  }
  // Indexes 19 and 20 are the two places after the fixed sections, so they assume a
  // fixedSectionCount of 19 and move when a fixed section is added.
  EXPECT_EQ(sections[19], (SheetSection{SectionAnchor::customCallout(u"w"), u"Warn", true}));
  // A custom callout without a name has no default name either.
  EXPECT_EQ(sections[20], (SheetSection{SectionAnchor::customCallout(u"n"), u"", true}));

  // Disabling every type keeps the custom callouts' sections; the escape section follows the
  // live mapping alone.
  view.disabledPrefixesData = allDisabledBut({});
  view.prefixMapping.setEscapeCharacter(std::nullopt);
  // The two inline sections belong to no item type, so disabling every type leaves them and this
  // switch has to remove them. Multi-line blocks need no switch here, because no block-capable
  // type is left enabled.
  view.inlineFormattingDisabled = true;
  std::vector<SectionAnchor> shown;
  for (const auto& section : view.sections()) {
    if (section.isShown) shown.push_back(section.anchor);
  }
  EXPECT_EQ(shown, (std::vector<SectionAnchor>{SectionAnchor::customCallout(u"w"),
                                               SectionAnchor::customCallout(u"n")}));
}

TEST(CheatSheetView, explainsMultiLineBlocksWhileABlockCapableTypeIsLeft) {
  const std::vector<ItemType> blockTypes = blockCapableTypes().members();
  ASSERT_EQ(blockTypes.size(), 11u);
  // Starting at begin() + 1 skips the first type, so ten are disabled and one stays enabled. That
  // one is enough to keep the explanation; disabling all eleven removes it.
  std::vector<ItemType> tenOfEleven(blockTypes.begin() + 1, blockTypes.end());
  EXPECT_TRUE(makeView(jsonList(tenOfEleven)).multiLineBlocksShown());
  EXPECT_FALSE(makeView(jsonList(blockTypes)).multiLineBlocksShown());
  // The parser switch wins over the types: all of them are enabled here, yet the section goes. The
  // features group remains because inline formatting is still on.
  CheatSheetView parserOff = makeView();
  parserOff.multiLineBlocksDisabled = true;
  EXPECT_FALSE(parserOff.multiLineBlocksShown());
  EXPECT_FALSE(parserOff.isShown(Kind::multiLineBlocks));
  EXPECT_TRUE(parserOff.featuresGroupShown());
}

TEST(CheatSheetView, picksTheRemovalAndFindExampleTypes) {
  using Pair = std::optional<ItemTypePair>;
  // In each case the pair is the find example followed by the removal example, and it is empty
  // when there is no removal example. Task and quotation serve as find examples but, left alone,
  // give no removal example: with only task enabled the results are none, task and no pair. With
  // task and bullet enabled, bullet becomes the removal example and the pair is task, bullet.
  const struct {
    std::string disabled;
    std::optional<ItemType> removal;
    std::optional<ItemType> find;
    Pair pair;
  } cases[] = {
      {"[]", ItemType::highlight, ItemType::task,
       ItemTypePair{ItemType::task, ItemType::highlight}},
      {allDisabledBut({ItemType::task, ItemType::heading}), ItemType::heading, ItemType::task,
       ItemTypePair{ItemType::task, ItemType::heading}},
      {allDisabledBut({ItemType::task}), std::nullopt, ItemType::task, std::nullopt},
      {allDisabledBut({ItemType::quotation}), std::nullopt, ItemType::quotation, std::nullopt},
      {allDisabledBut({ItemType::task, ItemType::bullet}), ItemType::bullet, ItemType::task,
       ItemTypePair{ItemType::task, ItemType::bullet}},
      {allDisabledBut({ItemType::horizontalRule}), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.disabled);
    const CheatSheetView view = makeView(test.disabled);
    EXPECT_EQ(view.removalExampleType(), test.removal);
    EXPECT_EQ(view.firstFindExampleType(), test.find);
    EXPECT_EQ(view.findExampleTypePair(), test.pair);
  }
  // allDisabledBut does not pass on the order of its arguments, so code before metadata is the
  // view's own order.
  EXPECT_EQ(makeView(allDisabledBut({ItemType::metadata, ItemType::code})).removalTargetTypes(),
            (std::vector<ItemType>{ItemType::code, ItemType::metadata}));
}

TEST(CheatSheetView, listsTheTableOfContentsInOrder) {
  const kf::ScopedCurrentLocale english("en_US");
  CheatSheetView view = makeView();
  view.calloutStore = storeWithCustom({custom(u"w", u"Warn")});
  const TableOfContents contents = view.tableOfContents();
  std::vector<std::optional<ItemType>> types;
  for (const auto& row : contents.rows) types.push_back(row.itemType);
  // The empty entry at index 6 is the custom callout, which has no item type and sits between
  // quotation and bullet. Escape at index 18 does carry an item type but has a row kind of its
  // own. An added or moved row shifts the literal indexes used below.
  const std::vector<std::optional<ItemType>> expected{
      ItemType::heading,  ItemType::task,      ItemType::completion,
      ItemType::removal,  ItemType::highlight, ItemType::quotation,
      std::nullopt,       ItemType::bullet,    ItemType::numbered,
      ItemType::timer,    ItemType::code,      ItemType::math,
      ItemType::table,    ItemType::media,     ItemType::move,
      ItemType::writeTo,  ItemType::find,      ItemType::footnoteDefinition,
      ItemType::escape,   ItemType::comment,   ItemType::horizontalRule,
      ItemType::metadata, ItemType::plainText};
  EXPECT_EQ(types, expected);
  EXPECT_EQ(contents.rows[6].kind, RowKind::customCallout);
  EXPECT_EQ(contents.rows[18].kind, RowKind::escape);
  EXPECT_EQ(contents.rows[18].name, u"Escape");
  EXPECT_EQ(contents.rows[18].prefix, view.prefixMapping.escapeCharacter());
  EXPECT_EQ(contents.rows[18].prefixColor, view.theme.escape);
  // Item type rows take their prefix from the live mapping and jump to the section that
  // sectionAnchorFor names. Plain text has neither a prefix in the mapping nor a section, so it
  // shows a fixed "T" and is not clickable. Custom callout and escape rows match neither branch
  // and are checked separately.
  for (const auto& row : contents.rows) {
    SCOPED_TRACE(kf::toUtf8(row.name));
    if (row.kind == RowKind::plainText) {
      EXPECT_EQ(row.target, std::nullopt);
      EXPECT_EQ(row.prefix, u"T");
      EXPECT_EQ(row.prefixColor, view.theme.secondary);
    } else if (row.kind == RowKind::itemType) {
      EXPECT_EQ(row.target, sectionAnchorFor(*row.itemType));
      EXPECT_EQ(row.prefix, view.prefixMapping.prefixForType(*row.itemType));
    }
  }
  EXPECT_EQ(contents.rows[0].name, u"Heading");
  EXPECT_EQ(contents.rows[0].description, u"Section header");
  EXPECT_EQ(contents.featuresHeader, u"Additional features that work alongside any prefix:");
  ASSERT_EQ(contents.featureRows.size(), 3u);
  EXPECT_EQ(contents.featureRows[0].name, u"Inline Formatting");
  EXPECT_EQ(contents.featureRows[1].target, SectionAnchor(Kind::inlineLinksAndEmbeds));
  EXPECT_EQ(contents.featureRows[2].description, u"Group lines under one prefix");
  EXPECT_EQ(contents.featureRows[2].prefixColor, std::nullopt);
  // The names cover the feature rows as well as the type rows, here 23 + 3 = 26, with the features
  // at the end. The name column is measured over this list, so both groups share one width.
  EXPECT_EQ(view.tableOfContentsRowNames().size(), contents.rows.size() + 3);
  EXPECT_EQ(view.tableOfContentsRowNames().back(), u"Multi-Line Blocks");
}

TEST(CheatSheetView, leavesOutDisabledRowsAndKeepsRowsOfHiddenSectionsClickable) {
  // Apart from removal, these are the types whose rows come before the custom callout. Without
  // them removal moves to index 0, the callout to 1 and bullet to 2.
  CheatSheetView view = makeView(jsonList({ItemType::task, ItemType::completion, ItemType::heading,
                                           ItemType::highlight, ItemType::quotation}));
  view.calloutStore = storeWithCustom({custom(u"w", u"")});
  view.prefixMapping.setEscapeCharacter(std::nullopt);
  const TableOfContents contents = view.tableOfContents();
  // The removal row stays and still jumps to the tasks section, which is not shown; the callout
  // follows it directly.
  ASSERT_GE(contents.rows.size(), 3u);
  EXPECT_FALSE(view.isShown(Kind::tasks));
  EXPECT_EQ(contents.rows[0].itemType, ItemType::removal);
  EXPECT_EQ(contents.rows[0].target, SectionAnchor(Kind::tasks));
  EXPECT_EQ(contents.rows[1].kind, RowKind::customCallout);
  // No prefix is stored for "w", so the row shows "?" in its place. The name stays empty because
  // "w" is not a built-in id whose name could stand in.
  EXPECT_EQ(contents.rows[1].prefix, u"?");
  EXPECT_EQ(contents.rows[1].name, u"");
  EXPECT_EQ(contents.rows[1].target, SectionAnchor::customCallout(u"w"));
  EXPECT_EQ(contents.rows[2].itemType, ItemType::bullet);
  for (const auto& row : contents.rows) EXPECT_NE(row.kind, RowKind::escape);
}

TEST(CheatSheetView, leavesOutSectionsWithoutContentAndKeepsTheirRowsPlain) {
  const kf::ScopedCurrentLocale english("en_US");
  CheatSheetView view = makeView();
  view.calloutStore = storeWithCustom({custom(u"w", u"Warn")});
  // Each section has a bit at its anchor's position(). Clearing them all and setting one leaves
  // tasks as the only section with content, although all types are still enabled.
  view.sectionsWithContent.reset();
  view.sectionsWithContent.set(SectionAnchor(Kind::tasks).position());
  for (const SheetSection& section : view.sections()) {
    SCOPED_TRACE(kf::toUtf8(section.title));
    EXPECT_EQ(section.isShown, section.anchor == SectionAnchor(Kind::tasks));
  }
  const TableOfContents contents = view.tableOfContents();
  for (const auto& row : contents.rows) {
    SCOPED_TRACE(kf::toUtf8(row.name));
    // A section without content takes the target away from its rows, while the rows themselves
    // stay listed. This differs from a section hidden because its types are disabled, whose
    // remaining rows keep their target. Three types lead to the tasks section, so exactly those
    // rows still jump.
    const bool jumpsToTasks = row.itemType == ItemType::task ||
                              row.itemType == ItemType::completion ||
                              row.itemType == ItemType::removal;
    EXPECT_EQ(row.target.has_value(), jumpsToTasks);
  }
  for (const auto& row : contents.featureRows) EXPECT_EQ(row.target, std::nullopt);
  // The names do not depend on what is drawn: the name column keeps its width.
  CheatSheetView everything = makeView();
  everything.calloutStore = view.calloutStore;
  EXPECT_EQ(view.tableOfContentsRowNames(), everything.tableOfContentsRowNames());

  // With custom callouts drawn, a callout's row jumps to its section.
  view.sectionsWithContent.set(SectionAnchor::customCallout(u"w").position());
  EXPECT_TRUE(view.isShown(SectionAnchor::customCallout(u"w")));
  // The view's store defines no callout with the id "other", so no section is shown for it.
  EXPECT_FALSE(view.isShown(SectionAnchor::customCallout(u"other")));
  EXPECT_EQ(view.calloutRowContent(u";", themes::CalloutColorPalette::entry(u"teal").color(),
                                   custom(u"w", u"Warn"))
                .target,
            SectionAnchor::customCallout(u"w"));
}

TEST(CheatSheetView, buildsSingleRowContents) {
  const kf::ScopedCurrentLocale english("en_US");
  CheatSheetView view = makeView();
  // No type at all means plain text, so both calls must give the same row.
  const TableOfContentsRow plain = view.typeRowContent(std::nullopt);
  EXPECT_EQ(plain, view.typeRowContent(ItemType::plainText));
  EXPECT_EQ(plain.kind, RowKind::plainText);
  EXPECT_EQ(plain.prefix, u"T");
  EXPECT_EQ(plain.target, std::nullopt);

  const TableOfContentsRow task = view.typeRowContent(ItemType::task);
  EXPECT_EQ(task.name, u"Task");
  EXPECT_EQ(task.description, u"To-do item");
  EXPECT_EQ(task.prefix, view.prefixMapping.prefixForType(ItemType::task));
  EXPECT_EQ(task.target, SectionAnchor(Kind::tasks));

  // Checked with ASSERT because the next line dereferences the optional. Once the mapping has no
  // escape character, the row is absent instead of having an empty prefix.
  ASSERT_TRUE(view.escapeRowContent().has_value());
  EXPECT_EQ(view.escapeRowContent()->description, u"Suppress prefix interpretation");
  view.prefixMapping.setEscapeCharacter(std::nullopt);
  EXPECT_EQ(view.escapeRowContent(), std::nullopt);

  // A nameless custom callout of a built-in id takes the built-in's name.
  const TableOfContentsRow callout = view.calloutRowContent(
      u"!", themes::CalloutColorPalette::entry(u"yellow").color(), custom(u"highlight", u""));
  EXPECT_EQ(callout.name, u"Important");
  EXPECT_EQ(callout.prefix, u"!");
  // Prefix and colour are taken from the arguments, not from the definition: custom() sets teal,
  // yet the row is yellow.
  EXPECT_EQ(callout.prefixColor, themes::CalloutColorPalette::entry(u"yellow").color());
}

TEST(CheatSheetView, aCustomCalloutTakesItsPrefixFromTheStoredMapping) {
  CheatSheetView view = makeView();
  view.calloutStore = storeWithCustom({custom(u"w", u"Warn")});
  // Only the stored mapping is changed; the live one stays at its default, so the ";" found below
  // can come from nowhere else. The rest of the test depends on this call succeeding, hence
  // ASSERT.
  ASSERT_TRUE(view.storedPrefixMapping.setCalloutPrefix(u";", u"w"));
  const auto rows = view.tableOfContents().rows;
  const auto callout = std::find_if(
      rows.begin(), rows.end(), [](const auto& row) { return row.kind == RowKind::customCallout; });
  ASSERT_NE(callout, rows.end());
  EXPECT_EQ(callout->prefix, u";");
  // The colour comes from the definition's palette id, which custom() sets to teal.
  EXPECT_EQ(callout->prefixColor, themes::CalloutColorPalette::entry(u"teal").color());
  EXPECT_EQ(callout->description, u"Custom callout");
  // The live mapping has no say over a custom callout's prefix.
  EXPECT_EQ(view.calloutPrefix(u"w"), u";");
  EXPECT_EQ(view.calloutPrefix(u"other"), u"?");
}

TEST(CheatSheetView, showsTheFeaturesThatAreOn) {
  // The inline switch removes two rows, formatting and links, while the block switch removes one.
  // With both set, no rows are left and the header has to go too.
  const struct {
    bool inlineOff;
    bool blocksOff;
    std::vector<kf::TextView> features;
  } cases[] = {
      {false, false, {u"Inline Formatting", u"Links & Embeds", u"Multi-Line Blocks"}},
      {true, false, {u"Multi-Line Blocks"}},
      {false, true, {u"Inline Formatting", u"Links & Embeds"}},
      {true, true, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.inlineOff) + std::to_string(test.blocksOff));
    CheatSheetView view = makeView();
    view.inlineFormattingDisabled = test.inlineOff;
    view.multiLineBlocksDisabled = test.blocksOff;
    const TableOfContents contents = view.tableOfContents();
    // These are views, not copies, so `contents` has to stay alive until the comparison, and the
    // loop must take its rows by reference.
    std::vector<kf::TextView> names;
    for (const auto& row : contents.featureRows) names.push_back(row.name);
    EXPECT_EQ(names, test.features);
    EXPECT_EQ(contents.featuresHeader.has_value(), !test.features.empty());
    EXPECT_EQ(view.isShown(Kind::inlineFormatting), !test.inlineOff);
    EXPECT_EQ(view.isShown(Kind::inlineLinksAndEmbeds), !test.inlineOff);
  }
}

TEST(CheatSheetView, sizesTheNameColumnByTheWidestWholeName) {
  const formatting::FakeFontCatalog fonts;
  const rendered::test::FakeTextMeasurer measurer;
  // Every character, the space too, measures half the font size.
  CheatSheetView view = makeView();
  // "Inline Formatting" is 17 × 7.5 = 128 rounded up, past the cap of 8 × 15.
  EXPECT_EQ(view.nameColumnWidth(fonts, measurer), 120);
  // Only plain text left: "Plain Text" counts whole, 10 × 7.5, not its widest word.
  view.disabledPrefixesData = allDisabledBut({});
  // Disabling the types is not enough to leave plain text alone: the inline features and the
  // escape row each depend on a setting of their own. Multi-line blocks vanish along with the
  // block-capable types.
  view.inlineFormattingDisabled = true;
  view.prefixMapping.setEscapeCharacter(std::nullopt);
  EXPECT_EQ(view.tableOfContentsRowNames(), (std::vector<kf::Text>{u"Plain Text"}));
  EXPECT_EQ(view.nameColumnWidth(fonts, measurer), 75 + 4);
  // At 10 points it is 50 + 4, below the floor.
  view.renderedFontSize = 10;
  EXPECT_EQ(view.nameColumnWidth(fonts, measurer), 60);
  // A long callout name stops at eight times the font size.
  view.calloutStore = storeWithCustom({custom(u"w", u"Supercalifragilistic")});
  // The name has 20 characters of 5 each, 100 in all, and is cut to 8 × 10 = 80. The cap follows
  // the font size, while the floor of 60 seen above does not.
  EXPECT_EQ(view.nameColumnWidth(fonts, measurer), 80);
}

TEST(CheatSheetView, sizesTheMetadataKeyColumnByTheBodyTextSize) {
  const formatting::FakeFontCatalog fonts;
  const rendered::test::FakeTextMeasurer measurer;
  // The size is an argument here, so the view's own renderedFontSize plays no part in the results.
  const CheatSheetView view = makeView();
  // "priority" is 8 × 6.5 = 52 at 13 points, plus 4.
  EXPECT_EQ(view.keyColumnWidth(13, fonts, measurer), 60);
  // At 20 points the key takes 8 × 10 + 4 = 84 and passes the floor of 60. At 13 points 52 + 4 =
  // 56 is raised to 60, and so is 8 × 0.5 + 4 = 8 at 1 point.
  EXPECT_EQ(view.keyColumnWidth(20, fonts, measurer), 84);
  EXPECT_EQ(view.keyColumnWidth(1, fonts, measurer), 60);
}

TEST(CheatSheetView, labelsPrefixesInTheirThemeColour) {
  CheatSheetView view = makeView();
  const PrefixLabel task = view.prefixLabel(ItemType::task);
  EXPECT_EQ(task.text, view.prefixMapping.prefixForType(ItemType::task));
  // Dereferencing requires the fallback theme to define a colour for task; the completion check
  // below requires the opposite, that it defines none.
  EXPECT_EQ(task.color, *view.theme.color(ItemType::task));
  // A type the theme gives no colour takes the text colour; one without a prefix is empty.
  ASSERT_FALSE(view.theme.color(ItemType::completion).has_value());
  EXPECT_EQ(view.prefixLabel(ItemType::completion).color, view.theme.renderedText);
  // An empty mapping has no prefix for any type. The label is still returned, with empty text, so
  // callers need not handle a missing one.
  view.prefixMapping = markup::PrefixMapping(markup::PrefixMapping::Entries{});
  EXPECT_EQ(view.prefixLabel(ItemType::task).text, u"");
}

}  // namespace
}  // namespace kestrow::cheatsheet
