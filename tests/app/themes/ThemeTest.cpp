/*
 * Pins down how a resolved theme in OKLCH turns into a Theme of platform colours, and how a colour
 * is then found for an item type. Theme::fromResolved filters the mapping and code keys and fills
 * the members through platformColor, while color() looks up slots in the palette at drawing time,
 * so the two can treat a missing slot differently. The fallback theme supplies the default members
 * and slots that several tests compare with. The last test covers the table of system colours that
 * named colours rely on, including its switch between light and dark.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"

namespace kestrow::themes {
namespace {

using markup::ItemType;

// Leaves alpha unset, unlike the find highlight of the fallback theme, which carries 0.3.
PlatformColor named(const char16_t* name) { return SystemColor{.name = name, .alpha = {}}; }

// Without a reference, platformColor has to work the value out from OKLCH; with a known system
// name it gives the named colour instead, and L, C and H no longer show in the result.
ResolvedColor computed(double L, double C = 0.1, double H = 200,
                       std::optional<kf::Text> reference = std::nullopt) {
  return ResolvedColor{.oklch = {.L = L, .C = C, .H = H, .alpha = 1.0},
                       .systemDependencies = {},
                       .directSystemReference = std::move(reference)};
}

// A resolved theme whose colours are all distinct computed greys-with-hue, so members can be
// told apart after conversion.
ResolvedTheme sampleResolved() {
  // Palette, mapping and code stay empty here. Tests fill in what they need, and one of them
  // relies on the empty state.
  ResolvedTheme theme;
  theme.id = u"sample";
  theme.displayName = u"Sample";
  theme.isDark = true;
  theme.appearance = ResolvedTheme::Appearance::dark;
  // These values are positional, so their order must follow the declaration of the editor's
  // colours. The two empty entries are the optional ones that must still be empty after
  // conversion, gutterText and focusOutline.
  theme.editor = {computed(0.1), computed(0.9),  computed(0.8), computed(0.2),
                  std::nullopt,  computed(0.15), std::nullopt};
  theme.rendered = {computed(0.11), computed(0.91), computed(0.7), computed(0.6), computed(0.12)};
  auto& c = theme.chrome;
  c.windowBackground = computed(0.13);
  c.selectionBackground = computed(0.3);
  c.scrollbarKnob = computed(0.31);
  c.link = computed(0.5, 0.1, 250);
  c.findHighlight = computed(0.85, 0.1, 90);
  c.findReplacement = computed(0.7, 0.1, 140);
  c.copyFlash = computed(0.71, 0.1, 140);
  c.completionSuccess = computed(0.72, 0.1, 140);
  c.completionFailure = computed(0.6, 0.15, 25);
  c.completionAmbiguous = computed(0.8, 0.1, 80);
  c.mathError = computed(0.61, 0.15, 25);
  c.delimiter = computed(0.4);
  c.escape = computed(0.45);
  c.heading = computed(0.55, 0.12, 260);
  return theme;
}

TEST(Theme, fallbackIsTheSystemLightColourSet) {
  const Theme& fallback = Theme::fallback();
  EXPECT_EQ(fallback.id, u"system-light");
  EXPECT_EQ(fallback.displayName, u"System Light");
  EXPECT_FALSE(fallback.isDark);
  // With no override, palette() builds its nine slots from the members, which is why neutral.muted
  // must equal the comment colour below.
  EXPECT_FALSE(fallback.paletteOverride);
  EXPECT_EQ(fallback.mapping.size(), 16u);

  const auto palette = fallback.palette();
  EXPECT_EQ(palette.size(), 9u);
  EXPECT_EQ(palette.at(u"accent.primary"), named(u"systemBlue"));
  EXPECT_EQ(palette.at(u"neutral.muted"), fallback.comment);
  EXPECT_EQ(fallback.findHighlight,
            PlatformColor(SystemColor{.name = u"systemYellow", .alpha = 0.3}));

  // Equal in value but a separate object, hence the comparison of addresses after the comparison
  // of contents.
  EXPECT_EQ(ThemeKey::defaultValue(), fallback);
  EXPECT_NE(&ThemeKey::defaultValue(), &fallback);
}

TEST(Theme, itemTypesTakeTheirSlotOrTheirMember) {
  const Theme& fallback = Theme::fallback();
  // An empty `expected` means that the item type gets no colour from the theme, which color()
  // reports as nullopt and not as some default colour.
  struct Case {
    ItemType type;
    std::optional<PlatformColor> expected;
  };
  const Case cases[] = {
      {.type = ItemType::numbered, .expected = fallback.bullet},
      {.type = ItemType::writeTo, .expected = fallback.move},
      {.type = ItemType::footnoteDefinition, .expected = fallback.metadata},
      {.type = ItemType::task, .expected = named(u"systemOrange")},
      {.type = ItemType::highlight, .expected = fallback.task},  // shares accent.warm
      {.type = ItemType::heading, .expected = std::nullopt},
      {.type = ItemType::callout, .expected = std::nullopt},
      {.type = ItemType::plainText, .expected = std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the item type in a failure message, since the rows share one assertion.
    SCOPED_TRACE(std::string(markup::rawValueUtf8(c.type)));
    EXPECT_EQ(fallback.color(c.type), c.expected);
  }
}

TEST(Theme, colourLookupFollowsTheSlotChainThenTheMembers) {
  // A copy, because the mapping and palette are changed below and the fallback is a shared
  // constant object.
  Theme theme = Theme::fallback();
  const PlatformColor warm = kf::Rgba{.red = 1, .green = 0.5, .blue = 0, .alpha = 1};
  const PlatformColor primary = kf::Rgba{.red = 0, .green = 0, .blue = 1, .alpha = 1};
  // Only two slots have a colour. The members keep the fallback theme's values, so an answer from
  // a member can be told from an answer from a slot.
  theme.paletteOverride =
      std::map<kf::Text, PlatformColor>{{u"accent.warm", warm}, {u"accent.primary", primary}};
  // timer's slot accent.signal is missing: it falls back to accent.warm before the member.
  EXPECT_EQ(theme.color(ItemType::timer), warm);
  // accent.support has no colour and no fallback with one: the member answers.
  EXPECT_EQ(theme.color(ItemType::media), theme.media);
  // A heading is coloured only when the theme's own mapping gives it a slot with a colour.
  EXPECT_EQ(theme.color(ItemType::heading), std::nullopt);
  theme.mapping[ItemType::heading] = u"accent.primary";
  EXPECT_EQ(theme.color(ItemType::heading), primary);
  // A slot without a colour leaves the heading uncoloured. No member steps in, although one did
  // for media above.
  theme.mapping[ItemType::heading] = u"accent.nowhere";
  EXPECT_EQ(theme.color(ItemType::heading), std::nullopt);
  // The theme's own entry wins over the default mapping.
  theme.mapping[ItemType::task] = u"accent.primary";
  // By default a task uses accent.warm, which has a colour in this palette, so getting blue shows
  // that the entry in the theme's mapping was tried first.
  EXPECT_EQ(theme.color(ItemType::task), primary);
  // A present but empty override is the palette: nothing is built from the members.
  theme.paletteOverride.emplace();
  EXPECT_TRUE(theme.palette().empty());
}

// The name must match exactly, including case: "systemBlue" stays named, while "SystemBlue" and
// "systemBlueColor" are treated as if there were no reference and the OKLCH value is converted.
TEST(Theme, directSystemReferencesStayNamedOnlyForKnownNames) {
  struct Case {
    std::optional<kf::Text> reference;
    bool staysNamed;
  };
  const Case cases[] = {
      {.reference = u"systemBlue", .staysNamed = true},
      {.reference = u"controlAccentColor", .staysNamed = true},
      {.reference = u"systemBlueColor", .staysNamed = false},
      {.reference = u"SystemBlue", .staysNamed = false},
      {.reference = std::nullopt, .staysNamed = false},
  };
  const ResolvedColor base = computed(0.5, 0.05, 30);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference ? kf::toUtf8(*c.reference) : "none");
    ResolvedColor colour = base;
    colour.directSystemReference = c.reference;
    const PlatformColor result = platformColor(colour, RGBColorSpace::sRGB);
    if (c.staysNamed) {
      EXPECT_EQ(result, PlatformColor(SystemColor{.name = *c.reference, .alpha = {}}));
    } else {
      // Expected components come from the same conversion with gamut mapping on, so they can be
      // compared exactly and without a tolerance.
      const RGB rgb = base.oklch.toRGB(RGBColorSpace::sRGB, GamutMapping::on);
      EXPECT_EQ(result, PlatformColor(kf::Rgba{
                            .red = rgb.r, .green = rgb.g, .blue = rgb.b, .alpha = rgb.alpha}));
    }
  }
}

TEST(Theme, displayP3ColoursAreMappedIntoSRGB) {
  // A saturated green that P3 holds and sRGB does not.
  const ResolvedColor green = computed(0.85, 0.3, 145);
  const RGB clipped = green.oklch.toRGB(RGBColorSpace::sRGB, GamutMapping::off);
  ASSERT_NE(OKLCH::fromRGB(clipped, RGBColorSpace::sRGB).L, 0.85);
  // Display P3 is named in this call, yet the components that come back must lie within 0 to 1 and
  // are read as sRGB below.
  const PlatformColor mapped = platformColor(green, RGBColorSpace::displayP3);
  // The result is a variant, and get_if gives null if it holds a system colour. The assertion
  // after it ends the test before the pointer is used.
  const auto* rgba = std::get_if<kf::Rgba>(&mapped);
  ASSERT_NE(rgba, nullptr);
  for (double component : {rgba->red, rgba->green, rgba->blue}) {
    EXPECT_GE(component, 0.0);
    EXPECT_LE(component, 1.0);
  }
  // Gamut mapping keeps the lightness, where clipping would not.
  const OKLCH back = OKLCH::fromRGB(
      RGB{.r = rgba->red, .g = rgba->green, .b = rgba->blue, .alpha = 1}, RGBColorSpace::sRGB);
  // Lightness from 0.84 to 0.86 passes, which leaves room for the small shifts of gamut mapping.
  EXPECT_NEAR(back.L, 0.85, 0.01);
}

TEST(Theme, convertsAResolvedTheme) {
  ResolvedTheme resolved = sampleResolved();
  // Four slots only: accent.warm, accent.alt, accent.support, neutral.muted and neutral.annotation
  // are left out on purpose for the grey cases below. The first slot carries a system reference
  // and must come out named, not computed.
  resolved.palette = {{u"accent.primary", computed(0.5, 0.1, 250, u"systemBlue")},
                      {u"accent.cool", computed(0.6, 0.1, 190)},
                      {u"neutral.strong", computed(0.4, 0.0, 0)},
                      {u"accent.signal", computed(0.65, 0.15, 10)}};
  // Five entries go in and three come out. Keys must be the text form of an item type, so
  // "footnote-definition" is kept while "footnoteDefinition" and "nonsense" are dropped. Slot
  // names are not checked at this stage, so accent.absent survives even though the palette has no
  // such slot.
  resolved.mapping = {{u"footnote-definition", u"accent.cool"},
                      {u"footnoteDefinition", u"accent.primary"},
                      {u"nonsense", u"accent.primary"},
                      {u"metadata", u"accent.signal"},
                      {u"comment", u"accent.absent"}};
  // Token keys are matched exactly as well: "built_in" is kept and "builtin" is dropped, so three
  // entries become two. Their different lightness would reveal the wrong one being taken.
  resolved.code = {{u"built_in", computed(0.7)},
                   {u"builtin", computed(0.71)},
                   {u"keyword", computed(0.5, 0.1, 250, u"systemPurple")}};

  const Theme theme = Theme::fromResolved(resolved);
  // Uses the same function as the conversion under test, so the checks below show which source
  // colour reaches which member. The conversion itself is covered by the tests above.
  const auto convert = [](const ResolvedColor& c) { return platformColor(c, RGBColorSpace::sRGB); };
  // The colour that a member receives when its slot is not in the palette.
  const PlatformColor grey = kf::Rgba{.red = 0.5, .green = 0.5, .blue = 0.5, .alpha = 1};

  EXPECT_EQ(theme.id, u"sample");
  EXPECT_EQ(theme.displayName, u"Sample");
  EXPECT_TRUE(theme.isDark);

  EXPECT_EQ(theme.mapping,
            (std::map<ItemType, kf::Text>{{ItemType::footnoteDefinition, u"accent.cool"},
                                          {ItemType::metadata, u"accent.signal"},
                                          {ItemType::comment, u"accent.absent"}}));
  ASSERT_TRUE(theme.paletteOverride);
  EXPECT_EQ(theme.paletteOverride->size(), 4u);
  EXPECT_EQ(theme.paletteOverride->at(u"accent.primary"), named(u"systemBlue"));

  // Item-type members: mapping by text key, else the default slot; a slot the palette lacks
  // gives grey without following the fallback chain.
  EXPECT_EQ(theme.task, grey);
  EXPECT_EQ(theme.highlight, grey);
  // Nothing maps this type, so its default slot accent.primary decides, and the system reference
  // there keeps the member named.
  EXPECT_EQ(theme.move, named(u"systemBlue"));
  EXPECT_EQ(theme.code, convert(resolved.palette.at(u"accent.cool")));
  EXPECT_EQ(theme.bullet, convert(resolved.palette.at(u"neutral.strong")));
  // The mapping overrides the default slot here: neutral.annotation would have given grey, as the
  // palette lacks it.
  EXPECT_EQ(theme.metadata, convert(resolved.palette.at(u"accent.signal")));
  // Grey because the mapped slot accent.absent has no colour.
  EXPECT_EQ(theme.comment, grey);
  EXPECT_EQ(theme.timer, convert(resolved.palette.at(u"accent.signal")));
  // ... while drawing follows the chain: a task's accent.warm has no colour, nor a fallback.
  EXPECT_EQ(theme.color(ItemType::task), grey);

  EXPECT_EQ(theme.editorBackground, convert(resolved.editor.background));
  EXPECT_EQ(theme.paperPattern, convert(resolved.editor.paperPattern));
  EXPECT_EQ(theme.gutterText, std::nullopt);
  EXPECT_EQ(theme.activeLineBackground, convert(*resolved.editor.activeLineBackground));
  EXPECT_EQ(theme.focusOutline, std::nullopt);
  EXPECT_EQ(theme.renderedText, convert(resolved.rendered.text));
  EXPECT_EQ(theme.codeBlockBackground, convert(resolved.rendered.codeBlockBackground));
  EXPECT_EQ(theme.linkColor, convert(resolved.chrome.link));
  EXPECT_EQ(theme.heading, convert(resolved.chrome.heading));
  EXPECT_EQ(theme.escape, convert(resolved.chrome.escape));
  EXPECT_EQ(theme.windowBackground, convert(resolved.chrome.windowBackground));
  // The two backgrounds have different sources, with lightness 0.13 and 0.1, so taking one for the
  // other would show up here.
  EXPECT_NE(theme.windowBackground, theme.editorBackground);

  EXPECT_EQ(theme.codeColors, (std::map<CodeToken, PlatformColor>{
                                  {CodeToken::built_in, convert(resolved.code.at(u"built_in"))},
                                  {CodeToken::keyword, named(u"systemPurple")}}));
}

TEST(Theme, emptyMappingAndPaletteUseDefaultSlotsAndGiveAnEmptyPalette) {
  ResolvedTheme resolved = sampleResolved();
  const Theme empty = Theme::fromResolved(resolved);
  // The override is engaged even though the resolved palette was empty. Otherwise palette() would
  // build nine slots from the grey members.
  ASSERT_TRUE(empty.paletteOverride);
  EXPECT_TRUE(empty.palette().empty());
  EXPECT_TRUE(empty.mapping.empty());
  const PlatformColor grey = kf::Rgba{.red = 0.5, .green = 0.5, .blue = 0.5, .alpha = 1};
  // Pointers, because an initializer list cannot hold references and would copy each colour.
  for (const auto* member : {&empty.task, &empty.quotation, &empty.bullet, &empty.find,
                             &empty.metadata, &empty.comment}) {
    EXPECT_EQ(*member, grey);
  }

  // Every slot filled: each of the thirteen members takes its default slot's colour.
  const char16_t* slots[] = {u"accent.primary", u"accent.alt",    u"accent.warm",
                             u"accent.cool",    u"accent.signal", u"accent.support",
                             u"neutral.strong", u"neutral.muted", u"neutral.annotation"};
  double L = 0.3;
  // Lightness rises by 0.05 before each use, from 0.35 for accent.primary to 0.75 for
  // neutral.annotation. No two slots share a colour, so a member that takes the wrong slot fails
  // its check.
  for (const auto* slot : slots) resolved.palette.emplace(slot, computed(L += 0.05));
  const Theme full = Theme::fromResolved(resolved);
  const auto slotColour = [&](const char16_t* slot) {
    return platformColor(resolved.palette.at(slot), RGBColorSpace::sRGB);
  };
  EXPECT_EQ(full.task, slotColour(u"accent.warm"));
  EXPECT_EQ(full.highlight, slotColour(u"accent.warm"));
  EXPECT_EQ(full.media, slotColour(u"accent.support"));
  EXPECT_EQ(full.move, slotColour(u"accent.primary"));
  EXPECT_EQ(full.find, slotColour(u"accent.alt"));
  EXPECT_EQ(full.metadata, slotColour(u"neutral.annotation"));
  EXPECT_EQ(full.comment, slotColour(u"neutral.muted"));
  EXPECT_EQ(full.palette().size(), 9u);
}

TEST(SystemColors, resolvesNamesForTheCurrentAppearance) {
  SystemColors colours;
  EXPECT_EQ(SystemColors::names().size(), 25u);
  // Each listed name must have a colour in the table, so the list and the table cannot drift apart
  // unnoticed.
  for (const auto& name : SystemColors::names()) {
    SCOPED_TRACE(kf::toUtf8(name));
    EXPECT_TRUE(colours.color(name));
  }
  EXPECT_FALSE(colours.color(u"systemBlueColor"));
  EXPECT_FALSE(resolveSystemColor(u"systemBlueColor", false, colours));
  EXPECT_FALSE(resolveSystemColor(u"", true, colours));

  int changes = 0;
  // The count is read straight after setDark(), so the notice has to arrive within that call.
  colours.changed().connect([&] { ++changes; });
  const auto light = resolveSystemColor(u"textBackgroundColor", false, colours);
  // A new table is light, so this changes nothing and must stay silent. Of the two calls with true
  // below, only the first is a change, which makes the total 1.
  colours.setDark(false);
  EXPECT_EQ(changes, 0);
  colours.setDark(true);
  colours.setDark(true);
  EXPECT_EQ(changes, 1);
  const auto dark = resolveSystemColor(u"textBackgroundColor", true, colours);
  // Both lookups return optionals, and they must hold a value before they are dereferenced below.
  ASSERT_TRUE(light && dark);
  EXPECT_GT(light->L, 0.9);
  EXPECT_LT(dark->L, 0.4);

  // The OKLCH value reads back as the table's sRGB value.
  const kf::Rgba blue = *colours.color(u"systemBlue");
  const RGB back = resolveSystemColor(u"systemBlue", false, colours)
                       ->toRGB(RGBColorSpace::sRGB, GamutMapping::on);
  EXPECT_NEAR(back.r, blue.red, 1e-6);
  EXPECT_NEAR(back.g, blue.green, 1e-6);
  EXPECT_NEAR(back.b, blue.blue, 1e-6);
}

}  // namespace
}  // namespace kestrow::themes
