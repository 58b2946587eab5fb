/*
 * Turns a directive scope into its text form and back; the match is exact, and other text gives
 * nothing.
 */
#include "core/markup/ParsedLine.h"

namespace kestrow::markup {

kf::TextView rawValue(DirectiveScope scope) {
  return scope == DirectiveScope::block ? u"block" : u"item";
}

std::optional<DirectiveScope> directiveScopeFromRawValue(kf::TextView raw) {
  if (raw == u"item") return DirectiveScope::item;
  if (raw == u"block") return DirectiveScope::block;
  return std::nullopt;
}

}  // namespace kestrow::markup
