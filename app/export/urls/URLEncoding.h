#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Text.h"

namespace kestrow::exporting {

// The text without control and format characters (Unicode categories Cc and Cf: a bell, U+200B,
// U+FEFF, ...) except tab, line feed and carriage return, which stay. Nothing else changes.
[[nodiscard]] kf::Text stripControlCharacters(kf::TextView text);

// The characters a URL query may hold unescaped (RFC 3986).
enum class URLCharacterSet {
  // Letters, digits, - . _ ~, the sub-delimiters ! $ & ' ( ) * + , ; =, ":", "@", "/" and "?".
  query,
  // `query` without "&", "=" and "+", so a value cannot split or change its parameter.
  parameter,
  // `parameter` with "|" and "`", which Craft reads literally.
  craftParameter,
};

// The UTF-8 bytes of every character outside `set` as "%XX" (upper-case hexadecimal); a lone
// surrogate, which has no UTF-8 form, is written as U+FFFD.
[[nodiscard]] std::string percentEncoded(kf::TextView text, URLCharacterSet set);

// A value for a URL query parameter: control characters stripped, then encoded with the
// parameter set ("A&B=C+D" gives "A%26B%3DC%2BD"; a tab gives "%09").
[[nodiscard]] std::string encodeURLParameter(kf::TextView text);
// The same with the Craft parameter set: "|" and "`" stay as they are.
[[nodiscard]] std::string encodeCraftURLParameter(kf::TextView text);

// The scheme of a URL text ("obsidian" of "obsidian://new"): the letters, digits, "+", "-" and
// "." before the first ":", starting with a letter; nothing otherwise.
[[nodiscard]] std::optional<std::string> urlScheme(std::string_view url);

}  // namespace kestrow::exporting
