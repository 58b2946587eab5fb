#pragma once

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

// The words the settings rows and the cheat sheet use for the item types: the one place these
// names come from.
namespace kestrow::settings {

// The short name of a type ("Heading", "Write To", "Footnote"), in the user's language, looked
// up on every call.
[[nodiscard]] kf::Text displayName(markup::ItemType type);

// A one-line description of a type ("Section header", "Footnote definition"), in the user's
// language, looked up on every call.
[[nodiscard]] kf::Text displayDescription(markup::ItemType type);

}  // namespace kestrow::settings
