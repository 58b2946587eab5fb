#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/themes/ColorExpression.h"
#include "core/themes/ColorExpressionError.h"
#include "core/themes/ResolvedTheme.h"
#include "core/themes/ThemeDocument.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

// Why a theme did not resolve. Carries no message; `textForm` is what the user sees.
struct ThemeResolverError {
  struct UnknownParent {
    kf::Text id;
    bool operator==(const UnknownParent&) const = default;
  };
  // The ids met on the chain, sorted by code point, then the id met a second time.
  struct CyclicExtends {
    std::vector<kf::Text> ids;
    bool operator==(const CyclicExtends&) const = default;
  };
  struct MissingField {
    kf::Text path;
    bool operator==(const MissingField&) const = default;
  };
  // `message` is the colour-expression error's text form.
  struct ExpressionError {
    kf::Text field;
    kf::Text message;
    bool operator==(const ExpressionError&) const = default;
  };
  struct InvalidSlotReferenceInPalette {
    kf::Text slot;
    kf::Text reference;
    bool operator==(const InvalidSlotReferenceInPalette&) const = default;
  };

  using Case = std::variant<UnknownParent, CyclicExtends, MissingField, ExpressionError,
                            InvalidSlotReferenceInPalette>;
  Case value;

  bool operator==(const ThemeResolverError&) const = default;

  // e.g. `missingField("editor.text")`, `cyclicExtends(["A", "B", "A"])`,
  // `expressionError(field: "palette.accent.warm", message: "unknownToken(\"ink\")")`.
  [[nodiscard]] kf::Text textForm() const;
};

// What a resolution can end with: the resolver's own error, or the error of a token that
// does not parse, passed on unwrapped.
struct ThemeResolutionError {
  std::variant<ThemeResolverError, ColorExpressionError> value;

  bool operator==(const ThemeResolutionError&) const = default;

  [[nodiscard]] kf::Text textForm() const;
};

// Turns a theme document and the documents it extends into concrete colours. Operations
// only; every resolution starts from scratch and shares nothing with another.
struct ThemeResolver {
  ThemeResolver() = delete;

  // The document with this id, or none. Called once per step of the chain with the
  // `extends` text as written.
  using ParentLookup = std::function<std::optional<ThemeDocument>(kf::TextView id)>;
  // Never called by the resolver itself: stored in the colour environments it builds.
  using SystemColor = std::function<std::optional<OKLCH>(kf::TextView name)>;

  [[nodiscard]] static kf::Expected<ResolvedTheme, ThemeResolutionError> resolve(
      const ThemeDocument& document, const ParentLookup& parentLookup,
      const SystemColor& systemColor);

  // The documents from the root of the chain to `document` itself.
  [[nodiscard]] static kf::Expected<std::vector<ThemeDocument>, ThemeResolverError> extendsChain(
      const ThemeDocument& document, const ParentLookup& parentLookup);

  // Merges `chain` (root first, never empty) nearest-wins and evaluates every colour. Token
  // expansions are remembered across the fields of this one call.
  [[nodiscard]] static kf::Expected<ResolvedTheme, ThemeResolutionError> resolveBlocks(
      const std::vector<ThemeDocument>& chain, bool isDark, const SystemColor& systemColor);

  // One field: absent → missingField(path); a parse or evaluation failure → expressionError.
  [[nodiscard]] static kf::Expected<ResolvedColor, ThemeResolverError> resolveField(
      const std::optional<kf::Text>& expression, kf::TextView path,
      const ColorEnvironment& environment);
  // The same, reusing `memo`, which belongs to `environment`.
  [[nodiscard]] static kf::Expected<ResolvedColor, ThemeResolverError> resolveField(
      const std::optional<kf::Text>& expression, kf::TextView path,
      const ColorEnvironment& environment, TokenMemo& memo);

  // The first slot reference of the tree, depth first in argument order; tokens are not
  // looked into.
  [[nodiscard]] static std::optional<kf::Text> firstSlotReference(const ColorExprNode& node);

  // Slot → the slot standing in for it when a palette lacks it (the palette's own table).
  [[nodiscard]] static const std::unordered_map<kf::Text, kf::Text>& slotFallbacks();
};

}  // namespace kestrow::themes

template <>
struct std::hash<kestrow::themes::ThemeResolverError> {
  std::size_t operator()(const kestrow::themes::ThemeResolverError& error) const noexcept;
};
