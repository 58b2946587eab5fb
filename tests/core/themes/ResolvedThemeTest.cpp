/*
 * Checks that resolved colours and themes compare exactly, that equal ones hash alike, and that
 * appearance names are read strictly. Each test starts from a base value, changes one aspect in a
 * copy and compares the copy with the base.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "core/themes/ResolvedTheme.h"

namespace kestrow::themes {
namespace {

ResolvedColor colorWithL(double L) { return ResolvedColor{.oklch = OKLCH{L, 0.1, 200, 1}}; }

TEST(ResolvedColor, comparesEveryMemberExactly) {
  const ResolvedColor base{.oklch = OKLCH{0.0, 0.1, 200, 1}, .systemDependencies = {u"a"}};
  struct Case {
    const char* name;
    ResolvedColor other;
    bool equal;
  };
  // nextafter gives the very next double above 0.1, so this case fails if equality has any
  // tolerance. Negative zero is the one difference that must not count.
  const Case cases[] = {
      {"same", base, true},
      {"lightness -0", {.oklch = OKLCH{-0.0, 0.1, 200, 1}, .systemDependencies = {u"a"}}, true},
      {"last bit of chroma",
       {.oklch = OKLCH{0.0, std::nextafter(0.1, 1.0), 200, 1}, .systemDependencies = {u"a"}},
       false},
      {"direct reference",
       {.oklch = base.oklch, .systemDependencies = {u"a"}, .directSystemReference = u"a"},
       false},
      {"dependencies", {.oklch = base.oklch, .systemDependencies = {u"b"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.other == base, c.equal);
    if (c.equal) {
      // The hash is checked for equal pairs alone, because unequal values may collide.
      EXPECT_EQ(std::hash<ResolvedColor>{}(c.other), std::hash<ResolvedColor>{}(base));
    }
  }
}

TEST(ResolvedTheme, equalThemesHashAlikeAndEveryMemberCounts) {
  ResolvedTheme theme{.id = u"t", .displayName = u"T"};
  theme.palette.emplace(u"accent.primary", colorWithL(0.5));
  theme.code.emplace(u"keyword", colorWithL(0.4));
  theme.mapping.emplace(u"task", u"accent.primary");

  ResolvedTheme signedZero = theme;
  // The base theme leaves this lightness at its default zero, so the copy differs in the sign bit
  // alone.
  signedZero.editor.background.oklch.L = -0.0;
  EXPECT_EQ(signedZero, theme);
  EXPECT_EQ(std::hash<ResolvedTheme>{}(signedZero), std::hash<ResolvedTheme>{}(theme));

  ResolvedTheme unknownCodeKey = theme;
  unknownCodeKey.code.emplace(u"noSuchToken", colorWithL(0.4));
  ResolvedTheme withGutter = theme;
  // A gutter colour that is present but default must still differ from an absent one.
  withGutter.editor.gutterText = ResolvedColor{};
  ResolvedTheme otherMapping = theme;
  otherMapping.mapping[u"task"] = u"accent.warm";
  ResolvedTheme dark = theme;
  dark.isDark = true;
  dark.appearance = ResolvedTheme::Appearance::dark;
  for (const ResolvedTheme* other : {&unknownCodeKey, &withGutter, &otherMapping, &dark}) {
    EXPECT_NE(*other, theme);
    // Hashes need not differ for unequal themes in general; this expects that each changed member
    // feeds the hash and that these particular values do not collide.
    EXPECT_NE(std::hash<ResolvedTheme>{}(*other), std::hash<ResolvedTheme>{}(theme));
  }
}

TEST(ResolvedTheme, appearanceRawValues) {
  EXPECT_EQ(rawValue(ResolvedTheme::Appearance::dark), u"dark");
  EXPECT_EQ(resolvedAppearanceFromRawValue(u"light"), ResolvedTheme::Appearance::light);
  EXPECT_EQ(resolvedAppearanceFromRawValue(u"Dark"), std::nullopt);
}

}  // namespace
}  // namespace kestrow::themes
