#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace kf {

// Text is UTF-16 throughout: every range the system hands around counts UTF-16 code units,
// as the editor page does. UTF-8 appears only at the edges (files, JSON, GTK, paths, logs).
using Text = std::u16string;
using TextView = std::u16string_view;

// The absent location of a range: the largest signed 64-bit integer.
inline constexpr int64_t notFound = std::numeric_limits<int64_t>::max();

// A span of UTF-16 code units.
struct Range {
  int64_t location = notFound;
  int64_t length = 0;

  bool operator==(const Range&) const = default;
  [[nodiscard]] constexpr int64_t end() const { return location + length; }
  [[nodiscard]] constexpr bool isFound() const { return location != notFound; }
  [[nodiscard]] constexpr bool contains(int64_t offset) const {
    return isFound() && offset >= location && offset < end();
  }
};

// UTF-8 to UTF-16. Ill-formed byte sequences become U+FFFD, one per maximal bad subpart.
Text toUtf16(std::string_view utf8);

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string toUtf8(TextView text);

// True when `utf8` is well-formed UTF-8.
bool isValidUtf8(std::string_view utf8);

}  // namespace kf
