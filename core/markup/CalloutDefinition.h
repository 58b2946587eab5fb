#pragma once

#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// How one callout looks: a coloured card with an icon, in a weight and slant. It holds no
// prefix: a custom callout's prefix is the prefix mapping's entry "callout:" + `id`, and the
// built-in ones use the highlight and quotation prefixes.
struct CalloutDefinition {
  // "highlight" and "quotation" for the built-ins.
  kf::Text id;
  // Empty for the built-ins, which show `builtInDefaultName` instead.
  kf::Text name;
  // A symbol name, e.g. "exclamationmark.triangle.fill".
  kf::Text icon;
  // An entry of the callout colour palette, e.g. "yellow"; kept as written, never resolved.
  kf::Text paletteColorId;
  // "medium" (shown bold) or "regular".
  kf::Text fontWeight;
  bool isItalic = false;
  bool isBuiltIn = false;

  bool operator==(const CalloutDefinition&) const = default;

  static const CalloutDefinition& highlight();
  static const CalloutDefinition& quotation();
  // What the settings start a new custom callout from; never stored as such.
  static const CalloutDefinition& placeholder();

  // "Important" for "highlight", "Quote" for "quotation", in the user's language; empty for
  // any other id.
  static kf::Text builtInDefaultName(kf::TextView calloutId);

  [[nodiscard]] kf::Text displayName() const;
  [[nodiscard]] bool isBold() const;
  // The type name in foreign callout syntaxes on copy and export: "important", "quote", or
  // the id itself.
  [[nodiscard]] kf::Text exportTypeName() const;
};

// An object with exactly the seven fields under their own names.
kf::Json toJson(const CalloutDefinition& definition);

}  // namespace kestrow::markup

// Every one of the seven keys is required with its own kind; other keys are ignored.
template <>
struct kf::JsonDecode<kestrow::markup::CalloutDefinition> {
  static kf::JsonResult<kestrow::markup::CalloutDefinition> decode(const kf::Json& value,
                                                                   const std::string& path);
};
