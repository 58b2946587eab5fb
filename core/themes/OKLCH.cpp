/*
 * Carries theme colours between encoded RGB, Cartesian OKLab and polar OKLCH, and adjusts them in
 * the polar form. Both directions pass through linear-light sRGB: reading RGB decodes, changes
 * primaries for Display P3 and then takes cube roots, while writing undoes those steps in reverse.
 * Lightening, rotating and the other adjustments may leave the displayable range, and only the
 * final step to RGB brings a colour back, by clamping or by searching for a smaller chroma. All
 * functions are pure and share nothing but constants.
 */
#include "core/themes/OKLCH.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Number.h"
#include "platform/base/Rgba.h"

namespace kestrow::themes {

namespace {

constexpr double pi = 3.141592653589793;
// Rounding in the matrices can push a colour on the gamut's edge slightly past 0 or 1; this slack
// keeps it counted as inside.
constexpr double gamutTolerance = 0.000001;

struct Triple {
  double x;
  double y;
  double z;
};

// Takes linear components, never encoded ones. Each row sums to 1, so white and greys keep their
// values in either space.
Triple linearSRGBToLinearP3(Triple c) {
  return {0.822461969 * c.x + 0.177538031 * c.y, 0.033194199 * c.x + 0.966805801 * c.y,
          0.017082631 * c.x + 0.072397106 * c.y + 0.910520263 * c.z};
}

Triple linearP3ToLinearSRGB(Triple c) {
  return {1.224940176 * c.x - 0.224940176 * c.y, -0.042056955 * c.x + 1.042056955 * c.y,
          -0.019637555 * c.x - 0.078636046 * c.y + 1.0982736 * c.z};
}

// The sRGB transfer curve, mirrored for negative inputs so that out-of-gamut components
// survive a round trip. Display P3 uses the same curve.
double encode(double linear) {
  // The curve runs on the magnitude because `std::pow` with a negative base and a fractional
  // exponent gives NaN; the sign is put back at the end.
  const double magnitude = std::fabs(linear);
  const double encoded = magnitude <= 0.0031308
                             ? 12.92 * magnitude
                             : 1.055 * std::pow(magnitude, 0.4166666666666667) - 0.055;
  return std::copysign(encoded, linear);
}

double decode(double encoded) {
  const double magnitude = std::fabs(encoded);
  // This cut-off is the encoded image of the one in `encode`: 0.0031308 × 12.92 ≈ 0.04045.
  // Changing one without the other would break the round trip.
  const double linear =
      magnitude <= 0.04045 ? magnitude / 12.92 : std::pow((magnitude + 0.055) / 1.055, 2.4);
  return std::copysign(linear, encoded);
}

bool withinGamut(const RGB& rgb) { return !RGB::isOutOfGamut(rgb.r, rgb.g, rgb.b); }

// Gives -1 for anything but an ASCII hex digit, which `fromHex` uses as its validity test.
int hexValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

// The `kf::Rgba` is only a carrier for four doubles; for an OKLCH value its blue field holds a hue
// in degrees.
std::size_t hashFour(double a, double b, double c, double d) {
  return std::hash<kf::Rgba>{}(kf::Rgba{.red = a, .green = b, .blue = c, .alpha = d});
}

}  // namespace

double clampUnit(double value) {
  // NaN fails `>=` and so becomes 0, where `std::clamp` would let it through.
  const double lower = value >= 0.0 ? value : 0.0;
  return lower < 1.0 ? lower : 1.0;
}

kf::TextView rawValue(RGBColorSpace space) {
  switch (space) {
    case RGBColorSpace::sRGB:
      return u"sRGB";
    case RGBColorSpace::displayP3:
      return u"displayP3";
  }
  // Reached only by a value outside the enumerators.
  return u"sRGB";
}

std::optional<RGBColorSpace> rgbColorSpaceFromRawValue(kf::TextView raw) {
  if (raw == u"sRGB") return RGBColorSpace::sRGB;
  if (raw == u"displayP3") return RGBColorSpace::displayP3;
  return std::nullopt;
}

// Every grapheme must be one ASCII hex digit, so counting UTF-16 units counts characters.
std::optional<RGB> RGB::fromHex(kf::TextView text) {
  // Only one "#" is dropped; a second one fails the digit check below.
  if (!text.empty() && text.front() == u'#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  // Must run before `byteAt`, which would otherwise work the -1 of a bad digit into a component.
  for (char16_t unit : text) {
    if (hexValue(unit) < 0) return std::nullopt;
  }
  // Reads the digit pair starting at `index`: "80" gives 8 × 16 + 0 = 128, then 128 / 255 ≈ 0.502.
  const auto byteAt = [&](std::size_t index) {
    return static_cast<double>(hexValue(text[index]) * 16 + hexValue(text[index + 1])) / 255.0;
  };
  return RGB{
      .r = byteAt(0), .g = byteAt(2), .b = byteAt(4), .alpha = text.size() == 8 ? byteAt(6) : 1.0};
}

kf::Text RGB::hexString(IncludeAlpha includeAlpha) const {
  const RGB c = clamped();
  // Two lower-case digits per component, written directly: clamped, each component rounds to a
  // byte (0 to 255), and printf's formatting cost more than the colour conversion before it.
  kf::Text text(u"#");
  // 0.5 gives 127.5, which rounds to 128 (0x80) and writes "80". An unclamped component could
  // index past the sixteen digits.
  const auto appendByte = [&text](double component) {
    constexpr std::u16string_view digits = u"0123456789abcdef";
    const auto byte = static_cast<unsigned>(kf::roundHalfAwayFromZero(component * 255.0));
    text += digits[byte >> 4];
    text += digits[byte & 0xFu];
  };
  appendByte(c.r);
  appendByte(c.g);
  appendByte(c.b);
  // The test looks at the alpha itself, not its rounded byte: 0.999 still gets its pair, although
  // that pair is "ff".
  if (includeAlpha == IncludeAlpha::yes || c.alpha < 0.999999) appendByte(c.alpha);
  return text;
}

RGB RGB::clamped() const {
  return {.r = clampUnit(r), .g = clampUnit(g), .b = clampUnit(b), .alpha = clampUnit(alpha)};
}

bool RGB::isOutOfGamut(double r, double g, double b) {
  // Written as a test for being inside, so NaN fails both comparisons and counts as out of gamut.
  const auto inside = [](double v) { return v >= -gamutTolerance && v <= 1.0 + gamutTolerance; };
  return !(inside(r) && inside(g) && inside(b));
}

// A linear step gives three cube roots, cubing undoes the root taken in `fromRGB`, and a second
// matrix gives linear sRGB. With a = b = 0 all three roots equal L, so L = 0.5 comes out as a grey
// of about 0.125.
LinearSRGB OKLab::toLinearSRGB(double L, double a, double b) {
  const double lRoot = L + 0.3963377774 * a + 0.2158037573 * b;
  const double mRoot = L - 0.1055613458 * a - 0.0638541728 * b;
  const double sRoot = L - 0.0894841775 * a - 1.2914855480 * b;
  const double l = lRoot * lRoot * lRoot;
  const double m = mRoot * mRoot * mRoot;
  const double s = sRoot * sRoot * sRoot;
  return {.r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          .g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          .b = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

RGB OKLab::toRGB(RGBColorSpace space) const {
  const LinearSRGB linear = toLinearSRGB(L, a, b);
  Triple c{linear.r, linear.g, linear.b};
  // The change of primaries is valid only on linear light, so it comes before `encode`.
  if (space == RGBColorSpace::displayP3) c = linearSRGBToLinearP3(c);
  return {.r = encode(c.x), .g = encode(c.y), .b = encode(c.z), .alpha = alpha};
}

OKLab OKLab::fromRGB(const RGB& rgb, RGBColorSpace space) {
  Triple c{decode(rgb.r), decode(rgb.g), decode(rgb.b)};
  if (space == RGBColorSpace::displayP3) c = linearP3ToLinearSRGB(c);
  // `std::cbrt` accepts negative input, which out-of-gamut components can produce here.
  const double l = std::cbrt(0.4122214708 * c.x + 0.5363325363 * c.y + 0.0514459929 * c.z);
  const double m = std::cbrt(0.2119034982 * c.x + 0.6806995451 * c.y + 0.1073969566 * c.z);
  const double s = std::cbrt(0.0883024619 * c.x + 0.2817188376 * c.y + 0.6299787005 * c.z);
  return {.L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          .a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          .b = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s,
          .alpha = rgb.alpha};
}

OKLab OKLCH::toOKLab() const {
  // Sine and cosine are periodic, so the hue needs no wrapping first.
  const double h = H * pi / 180.0;
  return {.L = L, .a = C * std::cos(h), .b = C * std::sin(h), .alpha = alpha};
}

OKLCH OKLCH::fromOKLab(const OKLab& lab) {
  // `std::atan2` answers in -180 to 180 degrees, so a = 0, b = -0.1 gives -90 and then 270. For a
  // = b = 0 it returns an angle rather than failing.
  double hue = std::atan2(lab.b, lab.a) * 180.0 / pi;
  if (hue < 0.0) hue += 360.0;
  return {.L = lab.L, .C = std::sqrt(lab.a * lab.a + lab.b * lab.b), .H = hue, .alpha = lab.alpha};
}

OKLCH OKLCH::fromRGB(const RGB& rgb, RGBColorSpace space) {
  return fromOKLab(OKLab::fromRGB(rgb, space));
}

RGB OKLCH::toRGB(RGBColorSpace space, GamutMapping mapping) const {
  const RGB direct = toOKLab().toRGB(space);
  // The clamp also trims the tiny overshoot that the gamut tolerance lets through.
  if (mapping == GamutMapping::off || withinGamut(direct)) return direct.clamped();
  // This close to white or black there is practically no room for chroma, so the search is
  // skipped.
  if (L >= 0.999999) return {.r = 1.0, .g = 1.0, .b = 1.0, .alpha = alpha};
  if (L <= 0.000001) return {.r = 0.0, .g = 0.0, .b = 0.0, .alpha = alpha};

  // The starting chroma is known to be outside; the grey of this lightness stands until a
  // tested chroma lands inside the band.
  RGB best = OKLCH{.L = L, .C = 0.0, .H = H, .alpha = alpha}.toOKLab().toRGB(space).clamped();
  // Throughout the search `low` is the largest chroma accepted so far, or 0, and `high` is one
  // known to be outside.
  double low = 0.0;
  double high = C;
  for (int step = 0; step < 16; ++step) {
    // With C = 0.4 the first test is 0.2, then 0.3 if that fits or 0.1 if not. Sixteen halvings
    // narrow the interval to 0.4 / 65536, about 0.000006.
    const double mid = (low + high) * 0.5;
    const RGB candidate = OKLCH{.L = L, .C = mid, .H = H, .alpha = alpha}.toOKLab().toRGB(space);
    if (withinGamut(candidate)) {
      best = candidate;
      low = mid;
    } else {
      high = mid;
    }
  }
  return best.clamped();
}

OKLCH OKLCH::withAlpha(double newAlpha) const {
  return {.L = L, .C = C, .H = H, .alpha = clampUnit(newAlpha)};
}

// An L of 0.5 lightened by 10 points becomes 0.6. Chroma stays as it is, so the result may lie out
// of gamut until `toRGB` handles it.
OKLCH OKLCH::lightened(double points) const {
  return {.L = clampUnit(L + points / 100.0), .C = C, .H = H, .alpha = alpha};
}

OKLCH OKLCH::darkened(double points) const {
  return {.L = clampUnit(L - points / 100.0), .C = C, .H = H, .alpha = alpha};
}

OKLCH OKLCH::desaturated(double percent) const {
  // 150 percent gives a factor of -0.5. The floor at 0 matters because a negative chroma would
  // mean the opposite hue.
  const double scaled = C * (1.0 - percent / 100.0);
  return {.L = L, .C = scaled < 0.0 ? 0.0 : scaled, .H = H, .alpha = alpha};
}

OKLCH OKLCH::rotated(double degrees) const {
  // `std::fmod` keeps the sign of its first argument: 30 turned by -60 gives -30, which the next
  // line makes 330.
  double hue = std::fmod(H + degrees, 360.0);
  if (hue < 0.0) hue += 360.0;
  return {.L = L, .C = C, .H = hue, .alpha = alpha};
}

// Blending a and b instead of the angles avoids the jump at 360: hues 350 and 10 of equal chroma
// meet at about 0, not at 180.
OKLCH OKLCH::mix(const OKLCH& first, const OKLCH& second, double t) {
  const double w = clampUnit(t);
  const OKLab a = first.toOKLab();
  const OKLab b = second.toOKLab();
  const auto lerp = [w](double x, double y) { return x * (1.0 - w) + y * w; };
  return fromOKLab({.L = lerp(a.L, b.L),
                    .a = lerp(a.a, b.a),
                    .b = lerp(a.b, b.b),
                    .alpha = lerp(a.alpha, b.alpha)});
}

}  // namespace kestrow::themes

std::size_t std::hash<kestrow::themes::RGB>::operator()(
    const kestrow::themes::RGB& value) const noexcept {
  return kestrow::themes::hashFour(value.r, value.g, value.b, value.alpha);
}

std::size_t std::hash<kestrow::themes::OKLab>::operator()(
    const kestrow::themes::OKLab& value) const noexcept {
  return kestrow::themes::hashFour(value.L, value.a, value.b, value.alpha);
}

// Hues 0 and 360 describe the same colour but compare unequal, so they are separate keys in a
// hashed container.
std::size_t std::hash<kestrow::themes::OKLCH>::operator()(
    const kestrow::themes::OKLCH& value) const noexcept {
  return kestrow::themes::hashFour(value.L, value.C, value.H, value.alpha);
}
