#include "core/themes/CalloutColorPalette.h"

namespace kestrow::themes {

namespace {

constexpr double darkTintAlpha = 0.08;
constexpr double lightTintAlpha = 0.1;

CalloutColorPalette::Entry makeEntry(const char16_t* id, const char16_t* name,
                                     const char16_t* systemName) {
  return {.id = id, .name = name, .baseNSColor = SystemColor{.name = systemName}};
}

}  // namespace

PlatformColor CalloutColorPalette::Entry::backgroundColor(bool isDark) const {
  return backgroundNSColor(isDark);
}

PlatformColor CalloutColorPalette::Entry::backgroundNSColor(bool isDark) const {
  return withAlphaComponent(baseNSColor, isDark ? darkTintAlpha : lightTintAlpha);
}

const std::vector<CalloutColorPalette::Entry>& CalloutColorPalette::entries() {
  static const std::vector<Entry> list{
      makeEntry(u"yellow", u"Yellow", u"systemYellow"),
      makeEntry(u"orange", u"Orange", u"systemOrange"),
      makeEntry(u"red", u"Red", u"systemRed"),
      makeEntry(u"purple", u"Purple", u"systemPurple"),
      makeEntry(u"indigo", u"Indigo", u"systemIndigo"),
      makeEntry(u"blue", u"Blue", u"systemBlue"),
      makeEntry(u"teal", u"Teal", u"systemTeal"),
      makeEntry(u"mint", u"Mint", u"systemMint"),
      makeEntry(u"green", u"Green", u"systemGreen"),
      makeEntry(u"brown", u"Brown", u"systemBrown"),
      makeEntry(u"gray", u"Gray", u"systemGray"),
  };
  return list;
}

const std::unordered_map<kf::Text, kf::Text>& CalloutColorPalette::legacyAliases() {
  static const std::unordered_map<kf::Text, kf::Text> aliases{
      {u"amber", u"yellow"},
      {u"pink", u"red"},
  };
  return aliases;
}

const CalloutColorPalette::Entry& CalloutColorPalette::resolveEntry(kf::TextView id) {
  kf::TextView wanted = id;
  const auto& aliases = legacyAliases();
  if (auto alias = aliases.find(kf::Text(id)); alias != aliases.end()) wanted = alias->second;
  const auto& list = entries();
  for (const Entry& candidate : list) {
    if (candidate.id == wanted) return candidate;
  }
  return list.front();
}

PlatformColor CalloutColorPalette::color(kf::TextView id) { return resolveEntry(id).color(); }

PlatformColor CalloutColorPalette::nsColor(kf::TextView id) { return resolveEntry(id).baseNSColor; }

PlatformColor CalloutColorPalette::backgroundColor(kf::TextView id, bool isDark) {
  return resolveEntry(id).backgroundColor(isDark);
}

PlatformColor CalloutColorPalette::backgroundNSColor(kf::TextView id, bool isDark) {
  return resolveEntry(id).backgroundNSColor(isDark);
}

}  // namespace kestrow::themes
