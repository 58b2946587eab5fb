// Arbitrary bytes as a colour expression: the parser either gives a tree or an error, and an
// error that carries a position points inside the text (or just past its end). A tree then
// evaluates, against an environment whose tokens refer to the same tree, to a colour or an
// error in bounded time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

#include "core/themes/ColorExpression.h"
#include "platform/base/Text.h"
#include "platform/base/Unicode.h"

namespace {

using kestrow::themes::ColorEnvironment;
using kestrow::themes::ColorExpression;
using kestrow::themes::ColorExpressionError;
using kestrow::themes::OKLCH;

std::optional<int64_t> positionOf(const ColorExpressionError& error) {
  if (const auto* e = std::get_if<ColorExpressionError::UnexpectedCharacter>(&error.value)) {
    return e->position;
  }
  if (const auto* e = std::get_if<ColorExpressionError::Expected>(&error.value)) {
    return e->position;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kf::Text text = kf::toUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto parsed = ColorExpression::parse(text);
  if (!parsed) {
    const auto position = positionOf(parsed.error());
    if (position && (*position < 0 || *position > kf::charCount(text))) std::abort();
    if (parsed.error().textForm().empty()) std::abort();
    return 0;
  }
  // The same text parses to the same tree.
  const auto again = ColorExpression::parse(text);
  if (!again || !(*again == *parsed)) std::abort();

  ColorEnvironment environment;
  for (const char16_t* name : {u"a", u"b", u"accent"}) environment.tokens.emplace(name, *parsed);
  environment.slots.emplace(u"accent.primary", OKLCH{0.6, 0.1, 200, 1});
  environment.systemColor = [](kf::TextView name) -> std::optional<OKLCH> {
    if (name == u"controlAccent") return OKLCH{0.5, 0.2, 260, 1};
    return std::nullopt;
  };
  const auto color = parsed->evaluate(environment);
  if (!color) (void)color.error().textForm();
  return 0;
}
