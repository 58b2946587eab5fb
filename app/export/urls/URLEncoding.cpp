/*
 * Turns note text into URL-ready ASCII and reads the scheme off a URL. Parameter values pass
 * through two stages, first losing control characters and then having the remaining bytes checked
 * against a character set.
 */
#include "app/export/urls/URLEncoding.h"

#include <optional>

#include <unicode/uchar.h>

#include "platform/base/Unicode.h"

namespace kestrow::exporting {
namespace {

bool isAsciiAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The common characters are tested first, and the switch adds only what a set has beyond them.
// Bytes of non-ASCII characters match nothing, so "é" becomes "%C3%A9".
bool isKept(char c, URLCharacterSet set) {
  if (isAsciiAlphanumeric(c)) return true;
  if (std::string_view("-._~!$'()*,;:@/?").find(c) != std::string_view::npos) return true;
  switch (set) {
    case URLCharacterSet::query:
      return c == '&' || c == '=' || c == '+';
    case URLCharacterSet::parameter:
      return false;
    case URLCharacterSet::craftParameter:
      return c == '|' || c == '`';
  }
  return false;
}

bool isStrippedControl(char32_t scalar) {
  // These three are control characters by category too, so they must be let through before the
  // category test.
  if (scalar == U'\t' || scalar == U'\n' || scalar == U'\r') return false;
  const auto type = u_charType(static_cast<UChar32>(scalar));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

}  // namespace

kf::Text stripControlCharacters(kf::TextView text) {
  kf::Text out;
  out.reserve(text.size());
  for (const char32_t scalar : kf::scalars(text)) {
    if (!isStrippedControl(scalar)) kf::appendScalar(out, scalar);
  }
  return out;
}

std::string percentEncoded(kf::TextView text, URLCharacterSet set) {
  static constexpr std::string_view hex = "0123456789ABCDEF";
  const std::string utf8 = kf::toUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    if (isKept(c, set)) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
  }
  return out;
}

std::string encodeURLParameter(kf::TextView text) {
  // Stripping has to come first: once encoded, a bell is the harmless-looking text "%07" and would
  // no longer be found.
  return percentEncoded(stripControlCharacters(text), URLCharacterSet::parameter);
}

std::string encodeCraftURLParameter(kf::TextView text) {
  return percentEncoded(stripControlCharacters(text), URLCharacterSet::craftParameter);
}

std::optional<std::string> urlScheme(std::string_view url) {
  const size_t colon = url.find(':');
  // A leading colon means an empty scheme, which also keeps front() below from reading an empty
  // view.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isLetter(scheme.front())) return std::nullopt;
  for (const char c : scheme) {
    if (!isAsciiAlphanumeric(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::string(scheme);
}

}  // namespace kestrow::exporting
