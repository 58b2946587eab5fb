/*
 * Reads a clause as a type prefix when its first character is mapped and is followed by a space or
 * by nothing; otherwise the whole clause becomes a heading name.
 */
#include "core/markup/DirectiveLocation.h"

#include "core/markup/MarkupText.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

DirectiveLocation DirectiveLocation::parse(kf::TextView text, const PrefixMapping& mapping) {
  DirectiveLocation location{.rawText = kf::Text(text)};
  const kf::TextView first = text::clusterAt(text, 0);
  const std::optional<ItemType> type =
      first.empty() ? std::nullopt : mapping.itemTypeForPrefix(first);
  const kf::TextView rest = text.substr(first.size());
  // If "#" is mapped, "# Intro" gives its type with block name "Intro", while "#Intro" is a
  // heading.
  if (!type || (!rest.empty() && text::clusterAt(rest, 0) != u" ")) {
    location.heading = kf::Text(text);
    return location;
  }
  location.type = type;
  if (!rest.empty()) {
    const kf::TextView name = kf::trimmedView(rest.substr(1));
    if (!name.empty()) location.blockName = kf::Text(name);
  }
  return location;
}

}  // namespace kestrow::markup
