/*
 * Checks which characters end a web link, whether its authority is well formed and where trailing
 * punctuation starts, and cuts the host out of a URL. The checks read UTF-32 scalars; urlHost
 * reads UTF-16 and only slices, so its result has not passed isUrlAuthority. Both readers of an
 * authority drop the user part first, then handle a bracketed literal before looking for a port,
 * because the literal's own colons would otherwise be taken for the port's.
 */
#include "core/formatting/UrlAuthority.h"

#include <algorithm>

#include "platform/base/CharClass.h"
#include "platform/base/Whitespace.h"

namespace kestrow::formatting {

namespace {

bool isHostLabel(std::u32string_view label) {
  if (label.empty() || label.front() == U'-' || label.back() == U'-') return false;
  return std::all_of(label.begin(), label.end(), [](char32_t scalar) {
    return scalar == U'-' || kf::isLetterScalar(scalar) || kf::isDecimalDigit(scalar);
  });
}

bool isPort(std::u32string_view port) {
  return !port.empty() && std::all_of(port.begin(), port.end(), [](char32_t scalar) {
    return scalar >= U'0' && scalar <= U'9';
  });
}

}  // namespace

bool endsLink(char32_t scalar) {
  if (kf::isWhitespaceOrNewline(scalar) || scalar < 0x20 || scalar == 0x7F) return true;
  static constexpr std::u32string_view delimiters = U"<>\"`{}|\\^";
  return delimiters.find(scalar) != std::u32string_view::npos;
}

bool isUrlAuthority(std::u32string_view authority) {
  // The last "@" is the separator, so in "a@b@host" only "host" goes on to the checks below.
  if (const size_t at = authority.rfind(U'@'); at != std::u32string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (!authority.empty() && authority.front() == U'[') {
    const size_t close = authority.find(U']');
    // An index of 1 means "[]", a literal with nothing in it.
    if (close == std::u32string_view::npos || close == 1) return false;
    const std::u32string_view rest = authority.substr(close + 1);
    return rest.empty() || (rest.front() == U':' && isPort(rest.substr(1)));
  }
  std::u32string_view host = authority;
  if (const size_t colon = authority.rfind(U':'); colon != std::u32string_view::npos) {
    if (!isPort(authority.substr(colon + 1))) return false;
    host = authority.substr(0, colon);
  }
  if (host.empty()) return false;
  if (host.back() == U'.') host.remove_suffix(1);  // a fully qualified name
  size_t start = 0;
  while (true) {
    const size_t dot = host.find(U'.', start);
    // An empty label fails, so "a..b" and a lone "." are rejected; a dot at the end leaves start
    // equal to the size, which substr still accepts.
    if (!isHostLabel(host.substr(start, dot == std::u32string_view::npos ? dot : dot - start))) {
      return false;
    }
    if (dot == std::u32string_view::npos) return true;
    start = dot + 1;
  }
}

size_t linkLengthWithoutTrailingPunctuation(std::u32string_view link) {
  static constexpr std::u32string_view trailingPunctuation = U".,;:!?'";
  auto opens = std::count(link.begin(), link.end(), U'(');
  auto closes = std::count(link.begin(), link.end(), U')');
  size_t length = link.size();
  while (length > 0) {
    const char32_t last = link[length - 1];
    if (trailingPunctuation.find(last) != std::u32string_view::npos) {
      --length;
    } else if (last == U')' && closes > opens) {
      --length;
      --closes;
    } else {
      break;
    }
  }
  return length;
}

std::optional<kf::Text> urlHost(kf::TextView url) {
  const size_t schemeEnd = url.find(u"://");
  if (schemeEnd == kf::TextView::npos) return std::nullopt;
  kf::TextView authority = url.substr(schemeEnd + 3);
  // Cutting at the path first keeps an "@" or ":" in the path or query from being read as part of
  // the authority.
  authority = authority.substr(0, authority.find_first_of(u"/?#"));
  if (const size_t at = authority.rfind(u'@'); at != kf::TextView::npos) {
    authority.remove_prefix(at + 1);
  }
  kf::TextView host = authority;
  if (!authority.empty() && authority.front() == u'[') {
    const size_t close = authority.find(u']');
    host = close == kf::TextView::npos ? authority.substr(1) : authority.substr(1, close - 1);
  } else if (const size_t colon = authority.rfind(u':'); colon != kf::TextView::npos) {
    host = authority.substr(0, colon);
  }
  if (host.empty()) return std::nullopt;
  return kf::Text(host);
}

}  // namespace kestrow::formatting
