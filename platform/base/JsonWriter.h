#pragma once

#include <string>

#include "platform/base/Expected.h"
#include "platform/base/Json.h"

namespace kf {

enum class JsonStyle {
  compact,  // no white space at all
  pretty,   // two-space indent, "key" : value, one element per line
};

enum class JsonKeyOrder {
  insertion,  // members as the object holds them
  sorted,     // by key in Unicode code point order (UTF-8 byte order)
};

struct JsonWriteOptions {
  JsonStyle style = JsonStyle::compact;
  JsonKeyOrder keyOrder = JsonKeyOrder::insertion;
};

enum class JsonWriteError {
  nonFiniteNumber,  // NaN or an infinity: JSON has no form for them
  invalidUtf8,      // a string or key holds bytes that are not UTF-8
};

// Writes `value` as the platform's encoder does, byte for byte:
// - strings escape `"`, `\`, `/` (as `\/`), \b \f \n \r \t, other C0 controls as \u00xx
//   (lower-case hex); everything else, non-ASCII included, is written as raw UTF-8;
// - integers in decimal; doubles in the shortest form that reads back to the same value,
//   with an integral value written without ".0" ("3", "1e+16", "1.5e-05", "-0");
// - pretty output puts an empty array or object on three lines: the bracket, an empty line,
//   then the closing bracket at the container's indent ("[\n\n  ]" one level in);
// - no trailing newline in either style.
// Fails, writing nothing, when any number is not finite or any text is not UTF-8; callers
// fall back to their own default text.
[[nodiscard]] Expected<std::string, JsonWriteError> writeJson(const Json& value,
                                                              JsonWriteOptions options = {});

}  // namespace kf
