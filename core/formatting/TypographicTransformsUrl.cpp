#include <algorithm>
#include <string_view>

#include "core/formatting/TypographicTransforms.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CharClass.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::formatting {

namespace {

// Characters a link detector never takes into a web link: whitespace, controls and the
// characters that delimit links in running text.
bool endsLink(char32_t scalar) {
  if (kf::isWhitespaceOrNewline(scalar) || scalar < 0x20 || scalar == 0x7F) return true;
  static constexpr std::u32string_view delimiters = U"<>\"`{}|\\^";
  return delimiters.find(scalar) != std::u32string_view::npos;
}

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

// "host", "host:port", "user@host", "[v6]:port": the part between "://" and the path.
bool isAuthority(std::u32string_view authority) {
  if (const size_t at = authority.rfind(U'@'); at != std::u32string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (!authority.empty() && authority.front() == U'[') {
    const size_t close = authority.find(U']');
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
    if (!isHostLabel(host.substr(start, dot == std::u32string_view::npos ? dot : dot - start))) {
      return false;
    }
    if (dot == std::u32string_view::npos) return true;
    start = dot + 1;
  }
}

// Whether a link detector would take all of `link` (which starts with a web scheme) as one link:
// nothing that ends a link inside, a valid authority, and no trailing punctuation, which
// detectors leave to the sentence around the link.
bool isWholeWebLink(std::u32string_view link, size_t schemeLength) {
  if (std::any_of(link.begin(), link.end(), endsLink)) return false;
  const std::u32string_view afterScheme = link.substr(schemeLength);
  const size_t pathStart = afterScheme.find_first_of(U"/?#");
  if (!isAuthority(afterScheme.substr(0, pathStart))) return false;
  static constexpr std::u32string_view trailingPunctuation = U".,;:!?'";
  if (trailingPunctuation.find(link.back()) != std::u32string_view::npos) return false;
  if (link.back() == U')') {
    const auto opens = std::count(link.begin(), link.end(), U'(');
    const auto closes = std::count(link.begin(), link.end(), U')');
    if (closes > opens) return false;
  }
  return true;
}

}  // namespace

std::optional<kf::Text> soleURL(kf::TextView text) {
  kf::Text candidate = kf::trimmedWhitespaceAndNewlines(text);
  if (candidate.size() >= 2 && candidate.front() == u'<' && candidate.back() == u'>') {
    candidate =
        kf::trimmedWhitespaceAndNewlines(kf::TextView(candidate).substr(1, candidate.size() - 2));
  }
  if (candidate.empty()) return std::nullopt;
  const kf::Text lowered = kf::lowerPosix(kf::TextView(candidate).substr(0, 8));
  size_t schemeLength = 0;
  if (lowered.starts_with(u"https://")) {
    schemeLength = 8;
  } else if (lowered.starts_with(u"http://")) {
    schemeLength = 7;
  } else {
    return std::nullopt;
  }
  if (!isWholeWebLink(kf::scalars(candidate), schemeLength)) return std::nullopt;
  return candidate;
}

}  // namespace kestrow::formatting
