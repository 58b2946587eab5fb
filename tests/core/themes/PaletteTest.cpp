/*
 * Checks how a colour is found for a palette slot, a markup item type and a code token. Item types
 * and tokens are first turned into slot ids, and the palette then looks up the slot, taking one
 * fallback step if it has no colour of its own. A lookup that finds nothing yields std::nullopt,
 * not a default colour. The tests build sparse palettes so that each result shows which entry it
 * came from.
 */
#include <gtest/gtest.h>

#include "core/themes/CodeColorMap.h"
#include "core/themes/Palette.h"

namespace kestrow::themes {
namespace {

using markup::ItemType;

// Red alone varies, so one number is enough to tell the test colours apart.
PlatformColor rgba(double red) { return kf::Rgba{.red = red, .green = 0, .blue = 0, .alpha = 1}; }

Palette paletteWith(std::initializer_list<std::pair<const char16_t*, PlatformColor>> entries) {
  Palette palette;
  for (const auto& [id, color] : entries) palette.colors.emplace(PaletteSlot{.id = id}, color);
  return palette;
}

TEST(Palette, followsOneFallbackStep) {
  const PlatformColor warm = rgba(0.1);
  const PlatformColor primary = rgba(0.2);
  const PlatformColor alt = rgba(0.3);
  const PlatformColor muted = SystemColor{.name = u"systemGray"};
  const PlatformColor other = rgba(0.4);
  struct Case {
    Palette palette;
    const char16_t* slot;
    std::optional<PlatformColor> expected;
  };
  const Palette onlyWarm = paletteWith({{u"accent.warm", warm}});
  const Palette altAndPrimary = paletteWith({{u"accent.alt", alt}, {u"accent.primary", primary}});
  const Palette onlyMuted = paletteWith({{u"neutral.muted", muted}});
  const Palette unknownSlot = paletteWith({{u"accent.other", other}});
  // A slot's own colour wins, as with accent.alt beside accent.primary. Fallback runs one way,
  // from a special slot to its root: accent.signal takes accent.warm, but accent.primary gets
  // nothing from it. An id outside the known slots works if the palette holds it and has no
  // fallback otherwise.
  const Case cases[] = {
      {onlyWarm, u"accent.signal", warm},
      {onlyWarm, u"accent.warm", warm},
      {onlyWarm, u"accent.primary", std::nullopt},
      {onlyWarm, u"accent.alt", std::nullopt},
      {onlyWarm, u"neutral.strong", std::nullopt},
      {altAndPrimary, u"accent.alt", alt},
      {altAndPrimary, u"accent.primary", primary},
      {onlyMuted, u"neutral.strong", muted},
      {onlyMuted, u"neutral.annotation", muted},
      {onlyMuted, u"neutral.muted", muted},
      {unknownSlot, u"accent.other", other},
      {onlyWarm, u"accent.other", std::nullopt},
      {onlyWarm, u"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.slot));
    EXPECT_EQ(c.palette.color(c.slot), c.expected);
  }
}

TEST(PaletteSlot, fallbackTableCoversFiveSlots) {
  const auto& table = PaletteSlot::fallbacks();
  EXPECT_EQ(table.size(), 5u);
  // The roots must not be keys in the table: an entry for one would make a chain of two steps, and
  // a lookup that takes one step would stop short of its end.
  for (const PaletteSlot* root : {&PaletteSlot::accentPrimary(), &PaletteSlot::accentWarm(),
                                  &PaletteSlot::accentCool(), &PaletteSlot::neutralMuted()}) {
    EXPECT_FALSE(table.contains(root->id)) << kf::toUtf8(root->id);
  }
  EXPECT_EQ(table.at(u"accent.support"), u"accent.cool");
}

TEST(ItemTypeMapping, themeAssignmentWinsOverTheDefault) {
  const ItemTypeMapping empty;
  ItemTypeMapping custom;
  custom.assignments.emplace(ItemType::heading, PaletteSlot::accentPrimary());
  // This replaces the default accent.warm with an id that need not have a colour anywhere.
  custom.assignments.emplace(ItemType::task, PaletteSlot{.id = u"accent.missing"});
  struct Case {
    const ItemTypeMapping* mapping;
    ItemType type;
    std::optional<kf::Text> expected;
  };
  // The theme's own assignment is tried first, then the default table, then std::nullopt. slotId
  // returns the id without asking a palette, so accent.missing comes back as it stands.
  const Case cases[] = {
      {&custom, ItemType::heading, u"accent.primary"},
      {&empty, ItemType::heading, std::nullopt},
      {&empty, ItemType::bullet, u"neutral.strong"},
      {&custom, ItemType::bullet, u"neutral.strong"},
      {&custom, ItemType::task, u"accent.missing"},
      {&empty, ItemType::task, u"accent.warm"},
      {&empty, ItemType::find, u"accent.alt"},
      {&empty, ItemType::plainText, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(markup::rawValueUtf8(c.type)));
    EXPECT_EQ(c.mapping->slotId(c.type), c.expected);
  }
  EXPECT_EQ(ItemTypeMapping::defaultAssignments().size(), 16u);
}

TEST(CodeToken, rawValues) {
  // This is an ASSERT because front() and back() below need a list that is not empty.
  ASSERT_EQ(allCodeTokens().size(), 21u);
  EXPECT_EQ(allCodeTokens().front(), CodeToken::keyword);
  EXPECT_EQ(allCodeTokens().back(), CodeToken::strong);
  for (CodeToken token : allCodeTokens()) {
    // Reading each raw value back to its own token also proves that no two tokens share one.
    EXPECT_EQ(codeTokenFromRawValue(rawValue(token)), token);
  }
  // The enumerator needs its underscore because operator is a C++ keyword; the raw value drops it,
  // and "operator_" is rejected when read.
  EXPECT_EQ(rawValue(CodeToken::operator_), u"operator");
  EXPECT_EQ(codeTokenFromRawValue(u"built_in"), CodeToken::built_in);
  for (const char16_t* text : {u"builtIn", u"Keyword", u"", u"operator_"}) {
    EXPECT_EQ(codeTokenFromRawValue(text), std::nullopt) << kf::toUtf8(text);
  }
}

TEST(CodeColorMap, fromPaletteColoursTokensWhoseSlotChainHasAColour) {
  const PlatformColor primary = rgba(0.2);
  const PlatformColor muted = rgba(0.5);
  const CodeColorMap map = CodeColorMap::fromPalette(
      paletteWith({{u"accent.primary", primary}, {u"neutral.muted", muted}}));
  const std::vector<std::pair<CodeToken, PlatformColor>> expected{
      {CodeToken::type, primary},    {CodeToken::operator_, primary}, {CodeToken::title, primary},
      {CodeToken::keyword, primary}, {CodeToken::tag, primary},       {CodeToken::regexp, primary},
      {CodeToken::comment, muted},   {CodeToken::params, muted},      {CodeToken::emphasis, muted},
      {CodeToken::strong, muted},    {CodeToken::punctuation, muted}, {CodeToken::meta, muted},
  };
  // The size check proves that the other nine of the 21 tokens are left out of the map, not stored
  // with some placeholder.
  EXPECT_EQ(map.assignments.size(), expected.size());
  for (const auto& [token, color] : expected) {
    EXPECT_EQ(map.color(token), color) << kf::toUtf8(rawValue(token));
  }
  // The string token leads to accent.support and from there to accent.cool, and this palette has
  // neither.
  EXPECT_EQ(map.color(CodeToken::string), std::nullopt);
  EXPECT_EQ(CodeColorMap::defaultSlots().size(), 21u);
  EXPECT_TRUE(CodeColorMap::fromPalette(Palette{}).assignments.empty());
  EXPECT_EQ(CodeColorMap::fromPalette(Palette{}), CodeColorMap::empty());
}

TEST(CodeColorMap, tokenColourFallsBackToThePalette) {
  const PlatformColor own = SystemColor{.name = u"systemPink"};
  const PlatformColor cool = rgba(0.7);
  CodeColorMap codeColors;
  codeColors.assignments.emplace(CodeToken::function, own);
  const Palette palette = paletteWith({{u"accent.cool", cool}});
  // The token's own assignment is used before the palette is consulted.
  EXPECT_EQ(colorForCodeToken(CodeToken::function, codeColors, palette), own);
  EXPECT_EQ(colorForCodeToken(CodeToken::string, codeColors, palette), cool);  // via support
  // The keyword token leads to accent.primary, which is absent here, and accent.cool does not
  // stand in for it.
  EXPECT_EQ(colorForCodeToken(CodeToken::keyword, codeColors, palette), std::nullopt);
}

TEST(CodeColorMap, equalMapsHashAlike) {
  CodeColorMap first;
  CodeColorMap second;
  for (CodeToken token : allCodeTokens()) {
    // The cast comes before the division, so tokens get fractions of 21 and not the zeros of
    // integer division.
    first.assignments.emplace(token, rgba(static_cast<double>(token) / 21));
  }
  // Filling the second map in reverse shows that neither equality nor the hash depends on
  // insertion order.
  for (auto it = allCodeTokens().rbegin(); it != allCodeTokens().rend(); ++it) {
    second.assignments.emplace(*it, rgba(static_cast<double>(*it) / 21));
  }
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::hash<CodeColorMap>{}(first), std::hash<CodeColorMap>{}(second));
  second.assignments[CodeToken::meta] = SystemColor{.name = u"systemRed"};
  // Inequality alone is checked, since unequal maps are allowed to share a hash.
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace kestrow::themes
