#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/base/Text.h"

// The rules both link finders of this area apply to the text of a web link: which characters end
// a link in running text and which authorities ("host", "host:port", "user@host", "[v6]:port")
// count as valid. Keeping them in one place makes the typographic transforms leave alone exactly
// the links that the attributed-text builder turns into link attributes.
namespace kestrow::formatting {

// Whitespace, controls and the characters that delimit links in running text.
[[nodiscard]] bool endsLink(char32_t scalar);

// Whether `authority` (the part between "://" and the path) is a valid host with an optional
// user part and port. Host labels are letters, digits and inner hyphens; one trailing dot (a
// fully qualified name) is allowed.
[[nodiscard]] bool isUrlAuthority(std::u32string_view authority);

// The length of `link` without the punctuation a sentence puts after a link: trailing ".,;:!?'"
// and closing parentheses that have no opening one inside the link.
[[nodiscard]] size_t linkLengthWithoutTrailingPunctuation(std::u32string_view link);

// The host of an absolute URL with an authority ("scheme://user@host:port/..."): no user part, no
// port, brackets of an IPv6 literal removed. Absent when the URL has no "://" or an empty host.
[[nodiscard]] std::optional<kf::Text> urlHost(kf::TextView url);

}  // namespace kestrow::formatting
