#pragma once

#include <optional>

#include "platform/base/Text.h"

namespace kestrow::interchange {

// How a destination writes tags inline: not at all, "#tag", or "#tag#".
enum class InlineTagSyntax { none, hash, hashClosed };

// What becomes of a space inside an exported tag.
enum class TagSpaceHandling {
  replaceWithDash,        // "-"
  replaceWithUnderscore,  // "_"
  drop,                   // removed
};

// The tag as a destination can take it: each space (U+0020) replaced by `handling`, then only
// letters, decimal digits, "-", "/" and "_" kept. Nothing when no character is left, so the
// tag is not exported. "Project Plan" gives "Project-Plan"; "work/urgent!" gives "work/urgent".
[[nodiscard]] std::optional<kf::Text> sanitize(TagSpaceHandling handling, kf::TextView tag);

// The text with only the characters a tag may hold: letters (marks included) and decimal
// digits of any script, "-", "/" and "_". Punctuation, symbols (emoji), other white space
// and "#" are removed.
[[nodiscard]] kf::Text filterTagCharacters(kf::TextView text);

}  // namespace kestrow::interchange
