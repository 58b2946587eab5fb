/*
 * Checks colour conversion between RGB and OKLCH, the gamut mapping on the way back, adjustments
 * and mixing, hex text, and equality and hashing. Most tests build a small table or convert a
 * colour there and back, then compare components through the two expectNear overloads, which take
 * a tolerance; hex text, clamping and raw values are compared exactly. The tests share no mutable
 * state, so they can run in any order.
 */
#include <cmath>
#include <limits>
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/themes/OKLCH.h"

namespace kestrow::themes {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Hue is in degrees while the other components mostly stay near 0 to 1, so it gets a hundred times
// the tolerance: 0.0001 allows 0.01 degrees. The difference is not taken around the circle, so
// 359.99 against 0 would fail.
void expectNear(const OKLCH& actual, const OKLCH& expected, double tolerance) {
  EXPECT_NEAR(actual.L, expected.L, tolerance);
  EXPECT_NEAR(actual.C, expected.C, tolerance);
  EXPECT_NEAR(actual.H, expected.H, tolerance * 100);
  EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

// A tolerance of 0 demands equal values, and a NaN component fails at any tolerance because its
// difference compares false.
void expectNear(const RGB& actual, const RGB& expected, double tolerance) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
  EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

TEST(OKLCH, readsRedInEitherSpace) {
  const RGB red{.r = 1, .g = 0, .b = 0, .alpha = 1};
  // The same components name a more vivid red in Display P3 than in sRGB, hence the larger chroma,
  // 0.2995 against 0.2577.
  expectNear(OKLCH::fromRGB(red, RGBColorSpace::sRGB), {0.6280, 0.2577, 29.23, 1}, 0.0001);
  expectNear(OKLCH::fromRGB(red, RGBColorSpace::displayP3), {0.6486, 0.2995, 28.96, 1}, 0.0001);
}

TEST(OKLCH, producedHuesLieInZeroTo360) {
  // Blue-violet has a negative atan2; the hue must come back wrapped.
  const OKLCH blue = OKLCH::fromRGB({.r = 0, .g = 0, .b = 1, .alpha = 1}, RGBColorSpace::sRGB);
  EXPECT_GE(blue.H, 0.0);
  // The range is half open, so a full turn must come out as 0 and not as 360. Here the raw angle
  // is about -95.95, and adding 360 gives 264.05.
  EXPECT_LT(blue.H, 360.0);
  EXPECT_NEAR(blue.H, 264.05, 0.01);
}

// Every 8-bit sRGB colour read from hex and drawn back through the gamut-mapped conversion
// comes out as the same hex digits.
TEST(OKLCH, everyEightBitSRGBColourSurvivesTheRoundTrip) {
  // The failure limit is tested in the outer loop alone, so the 65,536 colours of the current red
  // value are finished before the run stops.
  int failures = 0;
  for (int r = 0; r < 256 && failures < 5; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        const RGB original{.r = r / 255.0, .g = g / 255.0, .b = b / 255.0, .alpha = 1};
        const RGB back = OKLCH::fromRGB(original, RGBColorSpace::sRGB)
                             .toRGB(RGBColorSpace::sRGB, GamutMapping::on);
        // Comparing hex text lets rounding to eight bits absorb the tiny errors that the two
        // conversions leave in the doubles.
        if (back.hexString() != original.hexString()) {
          ADD_FAILURE() << r << "," << g << "," << b;
          ++failures;
        }
      }
    }
  }
}

TEST(OKLCH, displayP3RoundTripKeepsComponents) {
  // An alpha other than 1 shows that it passes through both conversions.
  const RGB p3{.r = 0.2, .g = 0.7, .b = 0.4, .alpha = 0.6};
  const OKLCH color = OKLCH::fromRGB(p3, RGBColorSpace::displayP3);
  // The published P3 matrices are given to nine places, so they invert each other to ~1e-7.
  expectNear(color.toRGB(RGBColorSpace::displayP3, GamutMapping::on), p3, 1e-6);
}

TEST(OKLCH, gamutMapping) {
  const RGB red{.r = 1, .g = 0, .b = 0, .alpha = 1};
  struct Case {
    const char* name;
    OKLCH color;
    GamutMapping mapping;
    RGB expected;
    double tolerance;
  };
  // Red has a chroma of about 0.258, so 0.516 at the same lightness and hue must be reduced until
  // it lands on red again, within one 8-bit step. At lightness 1 or 0 the result is plain white or
  // black and alpha is passed on untouched, even 3, while mapping off clamps alpha 2 to 1. NaN
  // components clamp to 0, which is why NaN lightness ends as black.
  const Case cases[] = {
      {.name = "in gamut",
       .color = {0.628, 0.258, 29.2, 1},
       .mapping = GamutMapping::on,
       .expected = red,
       .tolerance = 1.0 / 255},
      {.name = "double chroma settles on the largest chroma inside",
       .color = {0.628, 0.516, 29.2, 1},
       .mapping = GamutMapping::on,
       .expected = red,
       .tolerance = 1.0 / 255},
      {.name = "white end keeps alpha",
       .color = {1.0, 0.4, 120, 0.5},
       .mapping = GamutMapping::on,
       .expected = {1, 1, 1, 0.5},
       .tolerance = 0},
      {.name = "black end keeps alpha",
       .color = {0.0, 0.4, 120, 0.5},
       .mapping = GamutMapping::on,
       .expected = {0, 0, 0, 0.5},
       .tolerance = 0},
      {.name = "white end keeps even an out-of-range alpha",
       .color = {1.0, 0.4, 120, 3},
       .mapping = GamutMapping::on,
       .expected = {1, 1, 1, 3},
       .tolerance = 0},
      {.name = "mapping off clamps",
       .color = {0.628, 0.516, 29.2, 2},
       .mapping = GamutMapping::off,
       .expected = {1, 0, 0, 1},
       .tolerance = 0},
      {.name = "NaN lightness bisects and clamps",
       .color = {nan, 0.2, 30, 1},
       .mapping = GamutMapping::on,
       .expected = {0, 0, 0, 1},
       .tolerance = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectNear(c.color.toRGB(RGBColorSpace::sRGB, c.mapping), c.expected, c.tolerance);
  }
  // With mapping off the white end is clamped component by component, not replaced.
  const OKLCH whiteEnd{1.0, 0.4, 120, 0.5};
  const RGB raw = whiteEnd.toOKLab().toRGB(RGBColorSpace::sRGB);
  // Without an out-of-gamut colour here, clamping would change nothing and the comparisons below
  // would prove little.
  ASSERT_TRUE(RGB::isOutOfGamut(raw.r, raw.g, raw.b));
  EXPECT_EQ(whiteEnd.toRGB(RGBColorSpace::sRGB, GamutMapping::off), raw.clamped());
  // The extra parentheses keep the commas inside the braces from being read as separators between
  // macro arguments.
  EXPECT_NE(raw.clamped(), (RGB{1, 1, 1, 0.5}));
}

TEST(OKLCH, gamutMappedColoursKeepLightnessAndHue) {
  const OKLCH vivid{0.7, 0.4, 150, 1};
  const RGB mapped = vivid.toRGB(RGBColorSpace::sRGB, GamutMapping::on);
  EXPECT_FALSE(RGB::isOutOfGamut(mapped.r, mapped.g, mapped.b));
  // Reading the mapped colour back shows which component gave way: lightness and hue stay put
  // within small tolerances, and chroma drops below the requested 0.4.
  const OKLCH back = OKLCH::fromRGB(mapped, RGBColorSpace::sRGB);
  EXPECT_NEAR(back.L, 0.7, 0.001);
  EXPECT_NEAR(back.H, 150, 0.5);
  EXPECT_LT(back.C, 0.4);
  // A wider space holds more chroma at the same lightness and hue.
  const OKLCH inP3 = OKLCH::fromRGB(vivid.toRGB(RGBColorSpace::displayP3, GamutMapping::on),
                                    RGBColorSpace::displayP3);
  // Both chromas come from the same vivid colour, so the larger one in Display P3 shows that
  // mapping works against the target space's own gamut.
  EXPECT_GT(inP3.C, back.C);
}

TEST(OKLCH, adjustments) {
  const OKLCH base{0.5, 0.2, 10, 0.8};
  struct Case {
    const char* name;
    OKLCH actual;
    OKLCH expected;
  };
  // Lightness moves in points of a hundred, so 10 adds 0.1 and 80 would pass 1 and is held there.
  // Desaturation scales chroma by a percentage: -50 gives 0.2 * 1.5 = 0.3. Rotating hue 10 by -30
  // gives -20, which wraps to 340.
  const Case cases[] = {
      {"alpha clamped high", base.withAlpha(1.5), {0.5, 0.2, 10, 1}},
      {"alpha NaN becomes 0", base.withAlpha(nan), {0.5, 0.2, 10, 0}},
      {"lightened by points", base.lightened(10), {0.6, 0.2, 10, 0.8}},
      {"lightened clamps", base.lightened(80), {1, 0.2, 10, 0.8}},
      {"darkened clamps", base.darkened(80), {0, 0.2, 10, 0.8}},
      {"desaturated beyond 100 gives 0", base.desaturated(150), {0.5, 0, 10, 0.8}},
      {"negative desaturation saturates", base.desaturated(-50), {0.5, 0.3, 10, 0.8}},
      {"rotated backwards wraps", base.rotated(-30), {0.5, 0.2, 340, 0.8}},
      {"rotated by whole turns", base.rotated(720), {0.5, 0.2, 10, 0.8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectNear(c.actual, c.expected, 1e-12);
  }
}

TEST(OKLCH, mixInterpolatesInCartesianSpace) {
  const OKLCH first{0.6, 0.2, 30, 1};
  const OKLCH second{0.4, 0.1, 200, 0};
  // The fraction is held to 0 to 1, so -3 yields the first colour and 7 the second; NaN counts as
  // 0.
  expectNear(OKLCH::mix(first, second, -3), first, 1e-12);
  expectNear(OKLCH::mix(first, second, 7), second, 1e-12);
  expectNear(OKLCH::mix(first, second, nan), first, 1e-12);
  EXPECT_NEAR(OKLCH::mix(first, second, 0.25).alpha, 0.75, 1e-12);
  // Opposite hues meet in grey, not at the hue halfway round.
  const OKLCH grey = OKLCH::mix(first, {0.6, 0.2, 210, 1}, 0.5);
  // Hues 30 and 210 are half a turn apart with equal chroma, so their Cartesian parts cancel. The
  // hue is left unchecked because with no chroma it is mere rounding noise.
  EXPECT_NEAR(grey.C, 0.0, 1e-12);
  EXPECT_NEAR(grey.L, 0.6, 1e-12);
}

TEST(RGB, readsHex) {
  struct Case {
    const char16_t* text;
    std::optional<RGB> expected;
  };
  // Six or eight ASCII hex digits are accepted in either case, after at most one "#"; the last two
  // of eight are alpha, so 78 becomes 120 / 255. The combining accent case looks like six
  // characters but has seven code units.
  const Case cases[] = {
      {u"abc123", RGB{0xab / 255.0, 0xc1 / 255.0, 0x23 / 255.0, 1}},
      {u"#ABCDEF", RGB{0xab / 255.0, 0xcd / 255.0, 0xef / 255.0, 1}},
      {u"#abcdef", RGB{0xab / 255.0, 0xcd / 255.0, 0xef / 255.0, 1}},
      {u"#12345678", RGB{0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 120 / 255.0}},
      {u"#abc", std::nullopt},
      {u"#abcd", std::nullopt},
      {u"#ggg000", std::nullopt},
      {u"", std::nullopt},
      {u"#", std::nullopt},
      {u"##abcdef", std::nullopt},
      {u"#abcdef0", std::nullopt},
      {u"#\uFF41bcdef", std::nullopt},  // a full-width "a"
      {u"#abcde\u0301f", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(RGB::fromHex(c.text), c.expected);
  }
}

TEST(RGB, writesHex) {
  struct Case {
    RGB color;
    IncludeAlpha includeAlpha;
    const char16_t* expected;
  };
  // Components are clamped and then rounded: 0.5 * 255 = 127.5 becomes 80 in hex, and NaN becomes
  // 00. IncludeAlpha::no drops alpha just when the colour is opaque or within a hair of it, so 0.5
  // is still written and 7, clamped to 1, is not.
  const Case cases[] = {
      {{1, 0.5, 0, 1}, IncludeAlpha::no, u"#ff8000"},
      {{1, 0.5, 0, 0.5}, IncludeAlpha::no, u"#ff800080"},
      {{1, 0.5, 0, 1}, IncludeAlpha::yes, u"#ff8000ff"},
      {{1, 0.5, 0, 0.9999995}, IncludeAlpha::no, u"#ff8000"},
      {{2, -1, nan, 7}, IncludeAlpha::no, u"#ff0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.expected));
    EXPECT_EQ(c.color.hexString(c.includeAlpha), c.expected);
  }
}

TEST(RGB, gamutBandAndClamping) {
  // The band reaches one millionth past either end, its edges included, so conversion noise does
  // not count as out of gamut. NaN counts as outside.
  EXPECT_FALSE(RGB::isOutOfGamut(-0.000001, 1.000001, 0.5));
  EXPECT_TRUE(RGB::isOutOfGamut(-0.0000011, 0.5, 0.5));
  EXPECT_TRUE(RGB::isOutOfGamut(0.5, 0.5, nan));
  EXPECT_EQ((RGB{-1, 2, nan, 0.5}.clamped()), (RGB{0, 1, 0, 0.5}));
}

TEST(RGBColorSpace, rawValuesMatchExactly) {
  EXPECT_EQ(rgbColorSpaceFromRawValue(u"sRGB"), RGBColorSpace::sRGB);
  EXPECT_EQ(rgbColorSpaceFromRawValue(u"displayP3"), RGBColorSpace::displayP3);
  // Matching is case-sensitive and knows no short names, so a misspelt space is reported and not
  // guessed.
  EXPECT_EQ(rgbColorSpaceFromRawValue(u"SRGB"), std::nullopt);
  EXPECT_EQ(rgbColorSpaceFromRawValue(u"p3"), std::nullopt);
  EXPECT_EQ(rawValue(RGBColorSpace::displayP3), u"displayP3");
}

TEST(OKLCH, equalityAndHashTreatSignedZerosAlike) {
  const OKLCH positive{0.5, 0.0, 0.0, 1};
  const OKLCH negative{0.5, -0.0, -0.0, 1};
  EXPECT_EQ(positive, negative);
  // The two zeros compare equal but differ in their bits, so hashing raw bits would break the rule
  // that equal keys hash alike, and the set below would hold two entries.
  EXPECT_EQ(std::hash<OKLCH>{}(positive), std::hash<OKLCH>{}(negative));
  const OKLCH withNaN{nan, 0, 0, 1};
  EXPECT_NE(withNaN, withNaN);
  std::unordered_set<OKLab> labs{{0.1, 0.0, 0.0, 1}, {0.1, -0.0, 0.0, 1}};
  EXPECT_EQ(labs.size(), 1u);
}

}  // namespace
}  // namespace kestrow::themes
