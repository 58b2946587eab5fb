/*
 * Pins the fixed table that says, for each export preset, what becomes of a note's metadata. A
 * preset's capabilities join its form of frontmatter, its tag syntax, the scope words it answers
 * to, a slot for each metadata meaning, and the URL parameters for scoped pairs. Some tests
 * compare one preset with a full expected row; others turn the question round and use
 * presetsWhere() to ask which presets have a property, so a preset that gains it by mistake fails
 * too. Everything is a pure lookup, so the tests share no state and can run in any order.
 */
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/interchange/ExportPreset.h"
#include "core/interchange/ExportPresetCapabilities.h"

namespace kestrow::interchange {
namespace {

using Semantic = markup::ReservedMetadataKey::Semantic;
using Dialect = markup::MetadataFrontmatterEncoder::Dialect;

// Raw values are UTF-16 text, while test traces need a narrow string.
std::string name(ExportPreset preset) { return kf::toUtf8(rawValue(preset)); }

// The presets for which `holds` is true, in declaration order.
template <typename Predicate>
std::vector<ExportPreset> presetsWhere(Predicate holds) {
  std::vector<ExportPreset> presets;
  // Walking the full list in its own order lets callers compare the result with a plain vector;
  // expected lists must therefore follow declaration order.
  for (const ExportPreset preset : allExportPresets()) {
    if (holds(staticCapabilities(preset))) presets.push_back(preset);
  }
  return presets;
}

TEST(ExportPreset, rawValuesAreTheCaseNamesAndReadBackExactly) {
  // The first and last entries pin both ends of the list, so a preset added at either end has to
  // be entered here as well.
  EXPECT_EQ(allExportPresets().front(), ExportPreset::obsidian);
  EXPECT_EQ(allExportPresets().back(), ExportPreset::reminders);
  std::set<kf::Text> seen;
  for (const ExportPreset preset : allExportPresets()) {
    SCOPED_TRACE(name(preset));
    // emplace reports false for a value already in the set, so two presets with the same raw value
    // fail here.
    EXPECT_TRUE(seen.emplace(rawValue(preset)).second);
    EXPECT_EQ(exportPresetFromRawValue(rawValue(preset)), preset);
  }
  EXPECT_EQ(rawValue(ExportPreset::iaWriter), u"iaWriter");
  EXPECT_EQ(rawValue(ExportPreset::craftAPI), u"craftAPI");
  EXPECT_EQ(rawValue(ExportPreset::appleNotesShortcut), u"appleNotesShortcut");
  // Reading back is exact: no case folding, no trimming and no display names with spaces. "craft "
  // fails because of its trailing space alone.
  for (const kf::Text raw : {u"", u"IAWriter", u"iawriter", u"craft ", u"apple notes"}) {
    SCOPED_TRACE(kf::toUtf8(raw));
    EXPECT_EQ(exportPresetFromRawValue(raw), std::nullopt);
  }
  // The explicit length of 5 keeps the NUL in the view. The text must be compared in full, and not
  // only up to the terminator, for this to differ from "bear".
  EXPECT_EQ(exportPresetFromRawValue(kf::TextView(u"bear\0", 5)), std::nullopt);
}

TEST(ExportPresetCapabilities, eachPresetHasItsFormScopeWordsAndTagStyle) {
  struct Case {
    ExportPreset preset;
    std::set<kf::Text> scopedKeys;
    FrontmatterEmission frontmatter;
    InlineTagSyntax inlineTagSyntax;
    // Rows that leave this out expect a dash; only bear names another value.
    TagSpaceHandling tagSpaceHandling = TagSpaceHandling::replaceWithDash;
  };
  const auto none = FrontmatterEmission::none();
  // The preset's own name is not always its scope word: iaWriter answers to two words, both craft
  // presets to "craft", and customFolder to none.
  const std::vector<Case> cases{
      {.preset = ExportPreset::obsidian,
       .scopedKeys = {u"obsidian"},
       .frontmatter = FrontmatterEmission::yaml(Dialect::obsidian),
       .inlineTagSyntax = InlineTagSyntax::hash},
      {.preset = ExportPreset::iaWriter,
       .scopedKeys = {u"ia", u"iawriter"},
       .frontmatter = FrontmatterEmission::yaml(Dialect::standardYAML),
       .inlineTagSyntax = InlineTagSyntax::hash},
      {.preset = ExportPreset::bear,
       .scopedKeys = {u"bear"},
       .frontmatter = FrontmatterEmission::urlSchemeParams(),
       .inlineTagSyntax = InlineTagSyntax::hashClosed,
       .tagSpaceHandling = TagSpaceHandling::replaceWithUnderscore},
      {.preset = ExportPreset::ulysses,
       .scopedKeys = {u"ulysses"},
       .frontmatter = none,
       .inlineTagSyntax = InlineTagSyntax::hash},
      {.preset = ExportPreset::craft,
       .scopedKeys = {u"craft"},
       .frontmatter = none,
       .inlineTagSyntax = InlineTagSyntax::none},
      {.preset = ExportPreset::craftAPI,
       .scopedKeys = {u"craft"},
       .frontmatter = none,
       .inlineTagSyntax = InlineTagSyntax::none},
      {.preset = ExportPreset::appleNotes,
       .scopedKeys = {u"applenotes"},
       .frontmatter = none,
       .inlineTagSyntax = InlineTagSyntax::none},
      {.preset = ExportPreset::appleNotesShortcut,
       .scopedKeys = {u"applenotes"},
       .frontmatter = none,
       .inlineTagSyntax = InlineTagSyntax::none},
      {.preset = ExportPreset::customFolder,
       .scopedKeys = {},
       .frontmatter = FrontmatterEmission::yaml(Dialect::standardYAML),
       .inlineTagSyntax = InlineTagSyntax::hash},
      {.preset = ExportPreset::notion,
       .scopedKeys = {u"notion"},
       .frontmatter = FrontmatterEmission::notionProperties(),
       .inlineTagSyntax = InlineTagSyntax::none},
      {.preset = ExportPreset::todoist,
       .scopedKeys = {u"todoist"},
       .frontmatter = none,
       .inlineTagSyntax = InlineTagSyntax::none},
      {.preset = ExportPreset::things,
       .scopedKeys = {u"things"},
       .frontmatter = none,
       .inlineTagSyntax = InlineTagSyntax::none},
      {.preset = ExportPreset::reminders,
       .scopedKeys = {u"reminders"},
       .frontmatter = none,
       .inlineTagSyntax = InlineTagSyntax::none},
  };
  // Forces a row for a newly added preset; without this check the loop would simply pass over it.
  ASSERT_EQ(cases.size(), allExportPresets().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(name(c.preset));
    const StaticCapabilities capabilities = staticCapabilities(c.preset);
    EXPECT_EQ(capabilities.scopedKeys, c.scopedKeys);
    EXPECT_EQ(capabilities.frontmatter, c.frontmatter);
    EXPECT_EQ(capabilities.inlineTagSyntax, c.inlineTagSyntax);
    EXPECT_EQ(capabilities.tagSpaceHandling, c.tagSpaceHandling);
    // Scope words are matched against lower-cased words.
    for (const kf::Text& word : capabilities.scopedKeys) {
      // Only the ASCII capitals are checked. A scope word such as "iaWriter" could never match a
      // word that was lower-cased first, which is why the table has "iawriter".
      for (const char16_t unit : word) EXPECT_FALSE(unit >= u'A' && unit <= u'Z');
    }
  }
}

TEST(ExportPresetCapabilities, onlyTheTwinPresetsAnswerAlike) {
  EXPECT_EQ(staticCapabilities(ExportPreset::craft), staticCapabilities(ExportPreset::craftAPI));
  EXPECT_EQ(staticCapabilities(ExportPreset::appleNotes),
            staticCapabilities(ExportPreset::appleNotesShortcut));
  // The loops below look up a pair with the lower enum value first, so each twin pair has to be
  // written in that order.
  const std::set<std::pair<ExportPreset, ExportPreset>> twins{
      {ExportPreset::craft, ExportPreset::craftAPI},
      {ExportPreset::appleNotes, ExportPreset::appleNotesShortcut}};
  for (const ExportPreset a : allExportPresets()) {
    for (const ExportPreset b : allExportPresets()) {
      // Skipping a >= b leaves out comparing a preset with itself and visits each pair once. With
      // 13 presets that is 78 pairs, of which the two twin pairs are excused.
      if (a >= b || twins.contains({a, b})) continue;
      SCOPED_TRACE(name(a) + " vs " + name(b));
      EXPECT_NE(staticCapabilities(a), staticCapabilities(b));
    }
  }
}

TEST(ExportPresetCapabilities, markdownFoldersCarrySixteenYamlKeysNamedAfterTheMeanings) {
  const StaticCapabilities obsidian = staticCapabilities(ExportPreset::obsidian);
  // One fewer than the 17 slots of notion, because icon has no place in a Markdown folder.
  EXPECT_EQ(obsidian.universalSlots.size(), 16u);
  for (const Semantic semantic : markup::ReservedMetadataKey::allSemantics()) {
    SCOPED_TRACE(kf::toUtf8(markup::ReservedMetadataKey::rawValue(semantic)));
    const MetadataSlot expected =
        semantic == Semantic::icon
            ? MetadataSlot::dropped()
            : MetadataSlot::frontmatterKey(markup::ReservedMetadataKey::rawValue(semantic));
    EXPECT_EQ(obsidian.slot(semantic), expected);
  }
  EXPECT_EQ(staticCapabilities(ExportPreset::iaWriter).universalSlots, obsidian.universalSlots);
  EXPECT_EQ(staticCapabilities(ExportPreset::customFolder).universalSlots, obsidian.universalSlots);
  // The other two presets that write YAML, iaWriter and customFolder, use the standard dialect, so
  // they must not appear here.
  EXPECT_EQ(presetsWhere([](const StaticCapabilities& c) {
              return c.frontmatter == FrontmatterEmission::yaml(Dialect::obsidian);
            }),
            std::vector{ExportPreset::obsidian});
}

TEST(ExportPresetCapabilities, scopedPairsBecomeUrlParametersOnlyAtBearAndIaWriter) {
  const StaticCapabilities bear = staticCapabilities(ExportPreset::bear);
  // Whole maps are compared, so any second meaning given a place at bear fails, not just a wrong
  // tags entry.
  EXPECT_EQ(bear.universalSlots,
            (std::map<Semantic, MetadataSlot>{{Semantic::tags, MetadataSlot::urlParam(u"tags")}}));
  // Fatal if missing, because at() on the next line would throw.
  ASSERT_TRUE(bear.scopedURLParams.contains(u"bear"));
  // A reference into the named local above, which has to stay alive for as long as the parameters
  // are read.
  const auto& bearParams = bear.scopedURLParams.at(u"bear");
  EXPECT_EQ(bearParams, (std::map<kf::Text, kf::Text>{{u"pin", u"pin"},
                                                      {u"edit", u"edit"},
                                                      {u"timestamp", u"timestamp"},
                                                      {u"open_note", u"open_note"},
                                                      {u"show_window", u"show_window"}}));
  // The keys of a pair are looked up lower-cased: 'Pin' finds "pin", 'color' finds nothing.
  EXPECT_FALSE(bearParams.contains(u"color"));

  // Both scope words of iaWriter need the same parameters, since an author pair may be written
  // under either word.
  const std::map<kf::Text, std::map<kf::Text, kf::Text>> iaParams{
      {u"ia", {{u"author", u"author"}}}, {u"iawriter", {{u"author", u"author"}}}};
  EXPECT_EQ(staticCapabilities(ExportPreset::iaWriter).scopedURLParams, iaParams);

  // iaWriter is listed here for its scoped author pair, yet it is missing from the next list
  // because its tags go to a frontmatter key.
  EXPECT_EQ(presetsWhere([](const StaticCapabilities& c) { return !c.scopedURLParams.empty(); }),
            (std::vector{ExportPreset::iaWriter, ExportPreset::bear}));
  EXPECT_EQ(presetsWhere([](const StaticCapabilities& c) {
              // Asks only which kind of slot it is and ignores the parameter's name, so a tags
              // parameter with another name would count as well.
              return std::holds_alternative<MetadataSlot::UrlParam>(c.slot(Semantic::tags).value);
            }),
            std::vector{ExportPreset::bear});
  // Every scope word with a parameter map is one of the preset's scope words.
  for (const ExportPreset preset : allExportPresets()) {
    SCOPED_TRACE(name(preset));
    const StaticCapabilities capabilities = staticCapabilities(preset);
    for (const auto& [word, params] : capabilities.scopedURLParams) {
      // Parameters filed under a word outside scopedKeys would belong to a scope the preset does
      // not answer to.
      EXPECT_TRUE(capabilities.scopedKeys.contains(word)) << kf::toUtf8(word);
    }
  }
}

TEST(ExportPresetCapabilities, whichPresetsGiveAMeaningAPlace) {
  const auto carrying = [](auto holds) { return presetsWhere(holds); };
  // The same four presets also place image, status and aliases below; the others take only the
  // meanings they have a slot for.
  EXPECT_EQ(carrying([](const StaticCapabilities& c) { return c.emitArbitraryPairs; }),
            (std::vector{ExportPreset::obsidian, ExportPreset::iaWriter, ExportPreset::customFolder,
                         ExportPreset::notion}));
  const auto placing = [](Semantic semantic) {
    // A meaning with no entry reads as dropped, so this finds exactly the presets that put it
    // somewhere.
    return presetsWhere(
        [semantic](const StaticCapabilities& c) { return !c.slot(semantic).isDropped(); });
  };
  EXPECT_EQ(placing(Semantic::icon), std::vector{ExportPreset::notion});
  EXPECT_EQ(placing(Semantic::image),
            (std::vector{ExportPreset::obsidian, ExportPreset::iaWriter, ExportPreset::customFolder,
                         ExportPreset::notion}));
  // Compared with the list for image, which was pinned to four presets just above, so status and
  // aliases are held to the same four.
  EXPECT_EQ(placing(Semantic::status), placing(Semantic::image));
  EXPECT_EQ(placing(Semantic::aliases), placing(Semantic::image));

  const StaticCapabilities notion = staticCapabilities(ExportPreset::notion);
  // All the meanings that Markdown folders carry, and icon as well.
  EXPECT_EQ(notion.universalSlots.size(), 17u);
  for (const auto& [semantic, slot] : notion.universalSlots) {
    // The slot carries no name of its own, unlike a frontmatter key or a URL parameter, so every
    // entry compares equal to the same value.
    EXPECT_EQ(slot, MetadataSlot::apiProperty());
  }
  // Tags written inline where no tag line is written: the slot and the syntax are separate.
  for (const ExportPreset preset : {ExportPreset::appleNotes, ExportPreset::appleNotesShortcut}) {
    SCOPED_TRACE(name(preset));
    const StaticCapabilities capabilities = staticCapabilities(preset);
    EXPECT_EQ(capabilities.slot(Semantic::tags), MetadataSlot::inlineTag());
    EXPECT_EQ(capabilities.inlineTagSyntax, InlineTagSyntax::none);
  }
  // The same slot as at the two Apple Notes presets, but ulysses has the hash syntax to write the
  // tags with.
  EXPECT_EQ(staticCapabilities(ExportPreset::ulysses).universalSlots,
            (std::map<Semantic, MetadataSlot>{{Semantic::tags, MetadataSlot::inlineTag()}}));
  EXPECT_TRUE(staticCapabilities(ExportPreset::craft).universalSlots.empty());
}

TEST(ExportPresetCapabilities, taskPresetsPutMeaningsIntoTheirTaskFields) {
  using F = TaskFieldKey;
  // Lists only the meanings that have a place; any meaning left out of fields is expected to be
  // dropped.
  struct Case {
    ExportPreset preset;
    std::map<Semantic, F> fields;
  };
  const std::vector<Case> cases{
      {.preset = ExportPreset::todoist,
       .fields = {{Semantic::tags, F::tags},
                  {Semantic::source, F::description},
                  {Semantic::priority, F::priority},
                  {Semantic::due, F::due},
                  {Semantic::deadline, F::deadline},
                  {Semantic::duration, F::notes},
                  {Semantic::url, F::description},
                  {Semantic::description, F::description}}},
      {.preset = ExportPreset::things,
       .fields = {{Semantic::tags, F::tags},
                  {Semantic::source, F::notes},
                  {Semantic::priority, F::priority},
                  {Semantic::due, F::deadline},
                  {Semantic::when, F::when},
                  {Semantic::deadline, F::deadline},
                  {Semantic::url, F::notes},
                  {Semantic::description, F::notes}}},
      {.preset = ExportPreset::reminders,
       .fields = {{Semantic::source, F::url},
                  {Semantic::priority, F::priority},
                  {Semantic::due, F::due},
                  {Semantic::archived, F::archived},
                  {Semantic::when, F::when},
                  {Semantic::remind, F::alarms},
                  {Semantic::repeat, F::recurrence},
                  {Semantic::location, F::location},
                  {Semantic::url, F::url},
                  {Semantic::description, F::notes}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name(c.preset));
    const StaticCapabilities capabilities = staticCapabilities(c.preset);
    // Task fields are a closed set here: pairs without a known meaning are not written, and scoped
    // pairs have no parameters to go to.
    EXPECT_FALSE(capabilities.emitArbitraryPairs);
    EXPECT_TRUE(capabilities.scopedURLParams.empty());
    // Walks every meaning and not just the listed ones, so a place added by mistake fails as
    // surely as a missing one.
    for (const Semantic semantic : markup::ReservedMetadataKey::allSemantics()) {
      SCOPED_TRACE(kf::toUtf8(markup::ReservedMetadataKey::rawValue(semantic)));
      const auto field = c.fields.find(semantic);
      EXPECT_EQ(capabilities.slot(semantic), field == c.fields.end()
                                                 ? MetadataSlot::dropped()
                                                 : MetadataSlot::taskField(field->second));
    }
    // A meaning without a place has no entry at all rather than an explicit `dropped` one.
    EXPECT_EQ(capabilities.universalSlots.size(), c.fields.size());
  }
}

}  // namespace
}  // namespace kestrow::interchange
