/*
 * Turns resolved themes into the concrete colours that views draw with, and answers which colour
 * an item type gets. `fromResolved` passes resolved colours through `platformColor`, which yields
 * a named system colour or an sRGB value, and stores them as members, a palette and a slot
 * mapping. `color` reads the mapping and palette first and the members last. The built-in fallback
 * theme has no palette of its own, so `palette` derives its slots from the members.
 * `resolveSystemColor` works in the other direction and supplies system colours as OKLCH.
 */
#include "app/themes/Theme.h"

#include <array>
#include <utility>

#include "app/themes/SystemColors.h"
#include "core/themes/Palette.h"

namespace kestrow::themes {
namespace {

using markup::ItemType;

PlatformColor rgba(double r, double g, double b, double a) {
  return kf::Rgba{.red = r, .green = g, .blue = b, .alpha = a};
}

// Leaving out `alpha` stores an empty optional, which is not the same as passing 1: no alpha is
// then asked for at all.
PlatformColor named(const char16_t* name, std::optional<double> alpha = std::nullopt) {
  return SystemColor{.name = name, .alpha = alpha};
}

// The member an item type falls back to when no palette slot gives it a colour.
const PlatformColor* memberFor(const Theme& theme, ItemType type) {
  // Some types share a member: numbered items use the bullet colour, `writeTo` the move colour and
  // footnote definitions the metadata colour. The returned pointer points into `theme`, so it must
  // not outlive it.
  switch (type) {
    case ItemType::task:
      return &theme.task;
    case ItemType::highlight:
      return &theme.highlight;
    case ItemType::quotation:
      return &theme.quotation;
    case ItemType::bullet:
    case ItemType::numbered:
      return &theme.bullet;
    case ItemType::code:
      return &theme.code;
    case ItemType::media:
      return &theme.media;
    case ItemType::math:
      return &theme.math;
    case ItemType::timer:
      return &theme.timer;
    case ItemType::table:
      return &theme.table;
    case ItemType::move:
    case ItemType::writeTo:
      return &theme.move;
    case ItemType::comment:
      return &theme.comment;
    case ItemType::find:
      return &theme.find;
    case ItemType::metadata:
    case ItemType::footnoteDefinition:
      return &theme.metadata;
    // `Theme` does have `heading` and `escape` members, but they are not offered here, so `color`
    // returns nothing for these types unless a palette slot supplies a colour.
    case ItemType::heading:
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::horizontalRule:
    case ItemType::callout:
    case ItemType::escape:
    case ItemType::plainText:
      return nullptr;
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new item type is not handled.
  return nullptr;
}

// Leaves `paletteOverride`, `codeColors` and the three optional editor colours empty. A new colour
// member needs a line here and one in `fromResolved`, or it keeps its default value.
Theme makeFallback() {
  // One tint for the subdued colours, which differ in alpha only: `grey(0.6)` for bullets and
  // `grey(0.3)` for delimiters are both 0.24, 0.24, 0.26.
  const auto grey = [](double alpha) { return rgba(0.24, 0.24, 0.26, alpha); };
  Theme theme;
  theme.id = u"system-light";
  theme.displayName = u"System Light";
  theme.isDark = false;
  theme.editorBackground = rgba(1, 1, 1, 1);
  theme.editorText = rgba(0, 0, 0, 1);
  theme.editorCursor = rgba(0, 0, 0, 1);
  theme.paperPattern = rgba(0, 0, 0, 0.06);
  theme.task = named(u"systemOrange");
  theme.highlight = named(u"systemYellow");
  theme.quotation = named(u"systemTeal");
  theme.bullet = grey(0.6);
  theme.code = named(u"systemTeal");
  theme.media = named(u"systemGreen");
  theme.math = named(u"systemMint");
  theme.timer = named(u"systemPink");
  theme.table = named(u"systemCyan");
  theme.move = named(u"systemBlue");
  theme.comment = grey(0.35);
  theme.find = named(u"systemIndigo");
  theme.metadata = grey(0.35);
  theme.escape = grey(0.5);
  theme.heading = named(u"systemBlue");
  theme.delimiter = grey(0.3);
  theme.completionSuccess = named(u"systemGreen");
  theme.completionFailure = named(u"systemRed");
  theme.completionAmbiguous = rgba(0.78, 0.57, 0, 1);
  theme.renderedBackground = rgba(1, 1, 1, 1);
  theme.renderedText = rgba(0, 0, 0, 0.85);
  theme.secondary = grey(0.6);
  theme.tertiary = grey(0.3);
  theme.codeBlockBackground = grey(0.08);
  theme.findHighlight = named(u"systemYellow", 0.3);
  theme.findReplacement = named(u"systemGreen");
  theme.mathError = named(u"systemRed");
  theme.linkColor = rgba(0, 0.48, 1, 1);
  theme.selectionBackground = rgba(0.65, 0.8, 1, 1);
  theme.scrollbarKnob = rgba(0, 0, 0, 0.3);
  theme.copyFlash = named(u"systemGreen");
  theme.windowBackground = rgba(1, 1, 1, 1);
  // Writes the default slots out as the theme's own mapping, so `color` finds them as own
  // assignments.
  for (const auto& [type, slot] : ItemTypeMapping::defaultAssignments()) {
    theme.mapping.emplace(type, slot.id);
  }
  return theme;
}

}  // namespace

Theme::Theme() = default;
Theme::Theme(const Theme& other) = default;
Theme::Theme(Theme&& other) noexcept = default;
Theme& Theme::operator=(const Theme& other) = default;
Theme& Theme::operator=(Theme&& other) noexcept = default;
Theme::~Theme() = default;
// Compares every member, including the id, the palette and the mapping, so two themes with equal
// colours but different ids are not equal.
bool Theme::operator==(const Theme& other) const = default;

// A function-local static is built on the first call, and that initialisation is thread-safe.
// Callers share the one object by reference.
const Theme& Theme::fallback() {
  static const Theme theme = makeFallback();
  return theme;
}

// Holds its own copy of the fallback: equal to `Theme::fallback()`, but at another address, so
// compare the two by value.
const Theme& ThemeKey::defaultValue() {
  static const Theme theme = Theme::fallback();
  return theme;
}

std::map<kf::Text, PlatformColor> Theme::palette() const {
  // An override that is present but empty still wins; the entries below are then not used.
  if (paletteOverride) return *paletteOverride;
  return {
      {u"accent.primary", heading}, {u"accent.warm", task},
      {u"accent.cool", code},       {u"accent.alt", find},
      {u"accent.support", media},   {u"accent.signal", timer},
      {u"neutral.strong", bullet},  {u"neutral.annotation", metadata},
      {u"neutral.muted", comment},
  };
}

std::optional<PlatformColor> Theme::color(ItemType type) const {
  // Holds at most the one assignment for `type`. When the theme has none, the mapping stays empty
  // and `slotId` decides from the defaults.
  ItemTypeMapping itemMapping;
  if (const auto own = mapping.find(type); own != mapping.end()) {
    itemMapping.assignments.emplace(type, PaletteSlot{.id = own->second});
  }
  if (const auto slot = itemMapping.slotId(type)) {
    Palette slots;
    // The loop keeps the temporary map from `palette()` alive until it ends. Each call of `color`
    // builds this palette anew, so a caller with many items of one type does better to keep the
    // result.
    for (auto& [id, colour] : palette()) slots.colors.emplace(PaletteSlot{.id = id}, colour);
    if (auto colour = slots.color(*slot)) return colour;
  }
  // Reached when the type has no slot, or when neither its slot nor the slots it falls back to
  // have a colour in the palette.
  if (const PlatformColor* member = memberFor(*this, type)) return *member;
  return std::nullopt;
}

PlatformColor platformColor(const ResolvedColor& color, RGBColorSpace space) {
  // Both tests are needed: a reference to a name the table lacks could not be looked up when
  // drawing, so such a colour is drawn from its OKLCH value instead.
  if (color.directSystemReference && SystemColors::hasName(*color.directSystemReference)) {
    return SystemColor{.name = *color.directSystemReference, .alpha = std::nullopt};
  }
  // The document's space decides how its colours were read; drawing is always sRGB, so a
  // Display P3 colour outside sRGB is pulled into it by chroma reduction, not clipped.
  (void)space;
  const RGB rgb = color.oklch.toRGB(RGBColorSpace::sRGB, GamutMapping::on);
  return kf::Rgba{.red = rgb.r, .green = rgb.g, .blue = rgb.b, .alpha = rgb.alpha};
}

namespace {

// The table's values are taken as sRGB and keep their alpha. An unknown name arrives as an empty
// value and passes through as one.
std::optional<OKLCH> oklchOf(const std::optional<kf::Rgba>& value) {
  if (!value) return std::nullopt;
  return OKLCH::fromRGB(
      RGB{.r = value->red, .g = value->green, .b = value->blue, .alpha = value->alpha},
      RGBColorSpace::sRGB);
}

}  // namespace

std::optional<OKLCH> resolveSystemColor(kf::TextView name, bool displayP3,
                                        const SystemColors& systemColors) {
  (void)displayP3;
  return oklchOf(systemColors.color(name));
}

std::optional<OKLCH> resolveSystemColor(kf::TextView name, bool displayP3,
                                        ColorAppearance appearance) {
  (void)displayP3;
  return oklchOf(SystemColors::color(name, appearance));
}

Theme Theme::fromResolved(const ResolvedTheme& resolved) {
  const RGBColorSpace space = resolved.colorSpace;
  const auto convert = [space](const ResolvedColor& colour) {
    return platformColor(colour, space);
  };

  Theme theme;
  theme.id = resolved.id;
  theme.displayName = resolved.displayName;
  theme.isDark = resolved.isDark;

  // `emplace` without arguments makes the override present even when the resolved palette is
  // empty, so `palette()` never builds its nine entries for a converted theme.
  auto& override = theme.paletteOverride.emplace();
  for (const auto& [slot, colour] : resolved.palette) override.emplace(slot, convert(colour));

  for (const auto& [key, slot] : resolved.mapping) {
    // A key that names no known item type is skipped, and the rest of the mapping is still used.
    if (const auto type = markup::itemTypeFromRawValue(key)) theme.mapping.emplace(*type, slot);
  }

  theme.editorBackground = convert(resolved.editor.background);
  theme.editorText = convert(resolved.editor.text);
  theme.editorCursor = convert(resolved.editor.cursor);
  theme.paperPattern = convert(resolved.editor.paperPattern);

  // Baked from the document's mapping text keys and the palette as resolved, without the
  // slot fallback chain: `color(for:)` follows that chain when drawing.
  const auto itemColour = [&](ItemType type) -> PlatformColor {
    std::optional<kf::Text> slot;
    // The document's own assignment wins even if the palette lacks its slot. If a type is mapped
    // to a slot "x" that has no palette entry, the result is the grey below; the type's default
    // slot is not tried.
    if (const auto own = resolved.mapping.find(kf::Text(markup::rawValue(type)));
        own != resolved.mapping.end()) {
      slot = own->second;
    } else if (const auto& defaults = ItemTypeMapping::defaultAssignments();
               defaults.contains(type)) {
      slot = defaults.at(type).id;
    }
    if (!slot) return convert(resolved.chrome.heading);
    if (const auto found = resolved.palette.find(*slot); found != resolved.palette.end()) {
      return convert(found->second);
    }
    return kf::Rgba{.red = 0.5, .green = 0.5, .blue = 0.5, .alpha = 1.0};
  };
  // The array size must equal the number of rows. With fewer rows the remaining elements would
  // hold null member pointers, and the loop below would write through them. The rows cover each
  // member that `memberFor` can return.
  const std::array<std::pair<ItemType, PlatformColor Theme::*>, 13> members{{
      {ItemType::task, &Theme::task},
      {ItemType::highlight, &Theme::highlight},
      {ItemType::quotation, &Theme::quotation},
      {ItemType::bullet, &Theme::bullet},
      {ItemType::code, &Theme::code},
      {ItemType::media, &Theme::media},
      {ItemType::math, &Theme::math},
      {ItemType::timer, &Theme::timer},
      {ItemType::table, &Theme::table},
      {ItemType::move, &Theme::move},
      {ItemType::comment, &Theme::comment},
      {ItemType::find, &Theme::find},
      {ItemType::metadata, &Theme::metadata},
  }};
  for (const auto& [type, member] : members) theme.*member = itemColour(type);

  const auto& chrome = resolved.chrome;
  theme.escape = convert(chrome.escape);
  theme.heading = convert(chrome.heading);
  theme.delimiter = convert(chrome.delimiter);
  theme.completionSuccess = convert(chrome.completionSuccess);
  theme.completionFailure = convert(chrome.completionFailure);
  theme.completionAmbiguous = convert(chrome.completionAmbiguous);

  const auto& rendered = resolved.rendered;
  theme.renderedBackground = convert(rendered.background);
  theme.renderedText = convert(rendered.text);
  theme.secondary = convert(rendered.secondary);
  theme.tertiary = convert(rendered.tertiary);
  theme.codeBlockBackground = convert(rendered.codeBlockBackground);

  theme.findHighlight = convert(chrome.findHighlight);
  theme.findReplacement = convert(chrome.findReplacement);
  theme.mathError = convert(chrome.mathError);
  theme.linkColor = convert(chrome.link);
  theme.selectionBackground = convert(chrome.selectionBackground);
  theme.scrollbarKnob = convert(chrome.scrollbarKnob);
  theme.copyFlash = convert(chrome.copyFlash);
  theme.windowBackground = convert(chrome.windowBackground);

  // Keeps "not given" apart from a colour, so a view can tell that the theme sets none.
  const auto optional = [&](const std::optional<ResolvedColor>& colour) {
    return colour ? std::optional<PlatformColor>(convert(*colour)) : std::nullopt;
  };
  theme.gutterText = optional(resolved.editor.gutterText);
  theme.activeLineBackground = optional(resolved.editor.activeLineBackground);
  theme.focusOutline = optional(resolved.editor.focusOutline);

  for (const auto& [name, colour] : resolved.code) {
    // Names that are no known code token are dropped, so `codeColors` may lack tokens and a reader
    // has to handle a missing entry.
    if (const auto token = codeTokenFromRawValue(name))
      theme.codeColors.emplace(*token, convert(colour));
  }
  return theme;
}

}  // namespace kestrow::themes
