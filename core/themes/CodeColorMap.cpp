#include "core/themes/CodeColorMap.h"

#include <algorithm>

namespace kestrow::themes {

namespace {

struct TokenName {
  CodeToken token;
  kf::TextView raw;
};

constexpr std::array<TokenName, codeTokenCount> tokenNames{{
    {CodeToken::keyword, u"keyword"},
    {CodeToken::string, u"string"},
    {CodeToken::number, u"number"},
    {CodeToken::comment, u"comment"},
    {CodeToken::type, u"type"},
    {CodeToken::function, u"function"},
    {CodeToken::constant, u"constant"},
    {CodeToken::operator_, u"operator"},
    {CodeToken::tag, u"tag"},
    {CodeToken::attribute, u"attribute"},
    {CodeToken::punctuation, u"punctuation"},
    {CodeToken::title, u"title"},
    {CodeToken::built_in, u"built_in"},
    {CodeToken::literal, u"literal"},
    {CodeToken::regexp, u"regexp"},
    {CodeToken::meta, u"meta"},
    {CodeToken::params, u"params"},
    {CodeToken::deletion, u"deletion"},
    {CodeToken::addition, u"addition"},
    {CodeToken::emphasis, u"emphasis"},
    {CodeToken::strong, u"strong"},
}};

}  // namespace

const std::array<CodeToken, codeTokenCount>& allCodeTokens() {
  static const std::array<CodeToken, codeTokenCount> tokens = [] {
    std::array<CodeToken, codeTokenCount> result{};
    std::transform(tokenNames.begin(), tokenNames.end(), result.begin(),
                   [](const TokenName& entry) { return entry.token; });
    return result;
  }();
  return tokens;
}

kf::TextView rawValue(CodeToken token) { return tokenNames[static_cast<std::size_t>(token)].raw; }

std::optional<CodeToken> codeTokenFromRawValue(kf::TextView raw) {
  for (const TokenName& entry : tokenNames) {
    if (entry.raw == raw) return entry.token;
  }
  return std::nullopt;
}

const CodeColorMap& CodeColorMap::empty() {
  static const CodeColorMap map{};
  return map;
}

std::optional<PlatformColor> CodeColorMap::color(CodeToken token) const {
  if (auto found = assignments.find(token); found != assignments.end()) return found->second;
  return std::nullopt;
}

CodeColorMap CodeColorMap::fromPalette(const Palette& palette) {
  CodeColorMap map;
  for (const auto& [token, slot] : defaultSlots()) {
    if (auto color = palette.color(slot.id)) map.assignments.emplace(token, std::move(*color));
  }
  return map;
}

const std::unordered_map<CodeToken, PaletteSlot>& CodeColorMap::defaultSlots() {
  static const std::unordered_map<CodeToken, PaletteSlot> table{
      {CodeToken::keyword, PaletteSlot::accentAlt()},
      {CodeToken::string, PaletteSlot::accentSupport()},
      {CodeToken::number, PaletteSlot::accentWarm()},
      {CodeToken::comment, PaletteSlot::neutralMuted()},
      {CodeToken::type, PaletteSlot::accentPrimary()},
      {CodeToken::function, PaletteSlot::accentCool()},
      {CodeToken::constant, PaletteSlot::accentSignal()},
      {CodeToken::operator_, PaletteSlot::accentPrimary()},
      {CodeToken::tag, PaletteSlot::accentAlt()},
      {CodeToken::attribute, PaletteSlot::accentWarm()},
      {CodeToken::punctuation, PaletteSlot::neutralAnnotation()},
      {CodeToken::title, PaletteSlot::accentPrimary()},
      {CodeToken::built_in, PaletteSlot::accentCool()},
      {CodeToken::literal, PaletteSlot::accentSignal()},
      {CodeToken::regexp, PaletteSlot::accentAlt()},
      {CodeToken::meta, PaletteSlot::neutralAnnotation()},
      {CodeToken::params, PaletteSlot::neutralStrong()},
      {CodeToken::deletion, PaletteSlot::accentWarm()},
      {CodeToken::addition, PaletteSlot::accentSupport()},
      {CodeToken::emphasis, PaletteSlot::neutralStrong()},
      {CodeToken::strong, PaletteSlot::neutralStrong()},
  };
  return table;
}

std::optional<PlatformColor> colorForCodeToken(CodeToken token, const CodeColorMap& codeColors,
                                               const Palette& palette) {
  if (auto own = codeColors.color(token)) return own;
  return palette.color(CodeColorMap::defaultSlots().at(token).id);
}

}  // namespace kestrow::themes

std::size_t std::hash<kestrow::themes::CodeColorMap>::operator()(
    const kestrow::themes::CodeColorMap& map) const noexcept {
  std::size_t sum = 0;
  for (const auto& [token, color] : map.assignments) {
    const std::size_t tokenHash = std::hash<kf::TextView>{}(kestrow::themes::rawValue(token));
    sum += tokenHash * 31 + std::hash<kestrow::themes::PlatformColor>{}(color);
  }
  return sum;
}
