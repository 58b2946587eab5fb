#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "core/themes/Palette.h"
#include "core/themes/PlatformColor.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

// The kinds of highlighted code a theme colours. The raw value of each is its name, except
// `operator_`, whose raw value is "operator" (the name is a C++ keyword). Never reorder:
// the declaration order is the order of `allCodeTokens`.
enum class CodeToken : uint8_t {
  keyword,
  string,
  number,
  comment,
  type,
  function,
  constant,
  operator_,
  tag,
  attribute,
  punctuation,
  title,
  built_in,
  literal,
  regexp,
  meta,
  params,
  deletion,
  addition,
  emphasis,
  strong,
};

inline constexpr std::size_t codeTokenCount = 21;

// All tokens in declaration order.
const std::array<CodeToken, codeTokenCount>& allCodeTokens();
kf::TextView rawValue(CodeToken token);
// Exact, case-sensitive: "built_in" is a token, "builtIn" and "Keyword" are not.
std::optional<CodeToken> codeTokenFromRawValue(kf::TextView raw);

// Colours a theme gives code tokens directly.
struct CodeColorMap {
  std::unordered_map<CodeToken, PlatformColor> assignments;

  // Same tokens with equal colours, whatever the order.
  bool operator==(const CodeColorMap&) const = default;

  static const CodeColorMap& empty();

  // The token's own colour in this map; none when unassigned (the caller then tries the
  // token's default slot in the palette, then the surrounding text colour).
  [[nodiscard]] std::optional<PlatformColor> color(CodeToken token) const;

  // Every token whose default slot (after the slot fallback) has a colour in `palette`;
  // tokens whose chain ends without one stay unassigned.
  static CodeColorMap fromPalette(const Palette& palette);

  // The slot of every token. Built once, never changed.
  static const std::unordered_map<CodeToken, PaletteSlot>& defaultSlots();
};

// The colour code views draw `token` in: the theme's own code colour, else the colour of the
// token's default slot (after the slot fallback) in the theme's palette; none means the
// surrounding text colour.
std::optional<PlatformColor> colorForCodeToken(CodeToken token, const CodeColorMap& codeColors,
                                               const Palette& palette);

}  // namespace kestrow::themes

// Order-independent: the entries' hashes are summed.
template <>
struct std::hash<kestrow::themes::CodeColorMap> {
  std::size_t operator()(const kestrow::themes::CodeColorMap& map) const noexcept;
};
