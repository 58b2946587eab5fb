/*
 * Checks the fixed list of callout colours, the lookup of an entry by id or alias, and the faint
 * background tints made from an entry's base colour. Lookup cannot fail: an id it does not know
 * gives the first entry, yellow. The tints keep the colour and set a new alpha that depends on
 * dark or light appearance.
 */
#include <gtest/gtest.h>

#include "core/themes/CalloutColorPalette.h"

namespace kestrow::themes {
namespace {

TEST(CalloutColorPalette, listsElevenSystemColours) {
  const auto& entries = CalloutColorPalette::entries();
  ASSERT_EQ(entries.size(), 11u);
  EXPECT_EQ(entries.front().id, u"yellow");
  EXPECT_EQ(entries.front().name, u"Yellow");
  EXPECT_EQ(entries.front().baseNSColor, PlatformColor(SystemColor{.name = u"systemYellow"}));
  EXPECT_EQ(entries.back().id, u"gray");
  EXPECT_EQ(entries.back().baseNSColor, PlatformColor(SystemColor{.name = u"systemGray"}));
}

TEST(CalloutColorPalette, resolvesIdsAliasesAndUnknownIds) {
  const auto& entries = CalloutColorPalette::entries();
  struct Case {
    const char16_t* id;
    std::size_t expectedIndex;
  };
  // Ids match exactly, so "Teal" and "yellow " with its trailing space are unknown and give index
  // 0. The alias "pink" leads to the red entry at index 2.
  const Case cases[] = {
      {u"amber", 0}, {u"pink", 2}, {u"teal", 6},   {u"gray", 10},
      {u"Teal", 0},  {u"", 0},     {u"violet", 0}, {u"yellow ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.id));
    // Addresses are compared, so entry must return a reference into the shared list and not to a
    // copy.
    EXPECT_EQ(&CalloutColorPalette::entry(c.id), &entries[c.expectedIndex]);
    EXPECT_EQ(CalloutColorPalette::nsColor(c.id), entries[c.expectedIndex].baseNSColor);
    EXPECT_EQ(CalloutColorPalette::color(c.id), entries[c.expectedIndex].baseNSColor);
  }
  EXPECT_EQ(CalloutColorPalette::entry(u"pink").id, u"red");
}

TEST(CalloutColorPalette, backgroundTintReplacesAlpha) {
  const PlatformColor dark = SystemColor{.name = u"systemBlue", .alpha = 0.08};
  const PlatformColor light = SystemColor{.name = u"systemBlue", .alpha = 0.1};
  EXPECT_EQ(CalloutColorPalette::backgroundNSColor(u"blue", true), dark);
  EXPECT_EQ(CalloutColorPalette::backgroundNSColor(u"blue", false), light);
  EXPECT_EQ(CalloutColorPalette::backgroundColor(u"blue", true), dark);
  EXPECT_EQ(CalloutColorPalette::entry(u"blue").backgroundColor(false), light);

  // Replaced, not multiplied, also on a concrete colour with an alpha of its own.
  const PlatformColor translucent = kf::Rgba{.red = 1, .green = 0, .blue = 0, .alpha = 0.5};
  // Multiplying would give 0.5 times 0.08, which is 0.04; the expected alpha is 0.08 itself.
  EXPECT_EQ(withAlphaComponent(translucent, 0.08),
            PlatformColor(kf::Rgba{.red = 1, .green = 0, .blue = 0, .alpha = 0.08}));
  const PlatformColor tinted = SystemColor{.name = u"systemRed", .alpha = 0.3};
  EXPECT_EQ(withAlphaComponent(tinted, 0.1), PlatformColor(SystemColor{u"systemRed", 0.1}));
}

}  // namespace
}  // namespace kestrow::themes
