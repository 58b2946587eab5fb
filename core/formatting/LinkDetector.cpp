#include "core/formatting/LinkDetector.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/formatting/UrlAuthority.h"
#include "platform/base/CharClass.h"
#include "platform/base/Unicode.h"

namespace kestrow::formatting {

namespace {

// Top-level domains common enough that a bare "name.tld" in a note is meant as a link. File
// names ("notes.md", "Makefile.in") and words run together after a full stop ("end.It") must stay
// text, so the list is short on purpose and leaves out codes that are English words.
constexpr std::array<std::u32string_view, 32> commonTopLevelDomains = {
    U"com", U"org", U"net", U"edu", U"gov", U"mil", U"int", U"info", U"biz", U"io", U"co",
    U"ai",  U"app", U"dev", U"xyz", U"uk",  U"de",  U"fr",  U"jp",   U"cn",  U"ru", U"es",
    U"nl",  U"eu",  U"ca",  U"au",  U"ch",  U"se",  U"dk",  U"fi",   U"pl",  U"br"};

constexpr std::array<std::u32string_view, 3> schemes = {U"https://", U"http://", U"ftp://"};

char32_t asciiLower(char32_t scalar) {
  return scalar >= U'A' && scalar <= U'Z' ? scalar + (U'a' - U'A') : scalar;
}

bool startsWithCi(std::u32string_view text, std::u32string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char32_t a, char32_t b) { return a == asciiLower(b); });
}

bool isAlphanumeric(char32_t scalar) {
  return kf::isLetterScalar(scalar) || kf::isDecimalDigit(scalar);
}

// The host of `authority` without user part and port (no IPv6 literal: only scheme links may
// use those).
std::u32string_view plainHost(std::u32string_view authority) {
  if (const size_t colon = authority.rfind(U':'); colon != std::u32string_view::npos) {
    authority = authority.substr(0, colon);
  }
  if (!authority.empty() && authority.back() == U'.') authority.remove_suffix(1);
  return authority;
}

bool hasCommonTopLevelDomain(std::u32string_view host) {
  const size_t dot = host.rfind(U'.');
  if (dot == std::u32string_view::npos) return false;
  std::u32string tld(host.substr(dot + 1));
  std::transform(tld.begin(), tld.end(), tld.begin(), asciiLower);
  return std::find(commonTopLevelDomains.begin(), commonTopLevelDomains.end(), tld) !=
         commonTopLevelDomains.end();
}

// A dotted host whose last label is at least two letters, as an e-mail domain needs.
bool isMailDomain(std::u32string_view domain) {
  if (!isUrlAuthority(domain) || domain.find_first_of(U":@[") != std::u32string_view::npos) {
    return false;
  }
  if (domain.back() == U'.') return false;
  const size_t dot = domain.rfind(U'.');
  if (dot == std::u32string_view::npos) return false;
  const std::u32string_view tld = domain.substr(dot + 1);
  return tld.size() >= 2 && std::all_of(tld.begin(), tld.end(), kf::isLetterScalar);
}

bool isMailLocalPart(std::u32string_view local) {
  static constexpr std::u32string_view allowed = U"._%+-";
  return !local.empty() && local.front() != U'.' && local.back() != U'.' &&
         std::all_of(local.begin(), local.end(), [](char32_t scalar) {
           return isAlphanumeric(scalar) || allowed.find(scalar) != std::u32string_view::npos;
         });
}

struct Candidate {
  size_t start = 0;  // in scalars of the word
  size_t length = 0;
  std::u32string prefix;  // what the URL puts before the link text
};

// The link within one word (a run of scalars between link-ending characters), if any.
std::optional<Candidate> linkInWord(std::u32string_view word) {
  // A scheme link starts at its scheme, wherever that stands in the word, unless a letter or
  // digit runs into it ("xhttp://").
  for (size_t at = 0; at < word.size(); ++at) {
    if (at > 0 && isAlphanumeric(word[at - 1])) continue;
    for (const std::u32string_view scheme : schemes) {
      if (!startsWithCi(word.substr(at), scheme)) continue;
      const std::u32string_view link = word.substr(at);
      const size_t length = linkLengthWithoutTrailingPunctuation(link);
      const std::u32string_view rest =
          link.substr(scheme.size(), length - std::min(length, scheme.size()));
      if (length <= scheme.size() || !isUrlAuthority(rest.substr(0, rest.find_first_of(U"/?#")))) {
        return std::nullopt;
      }
      return Candidate{.start = at, .length = length};
    }
  }
  // Otherwise the link is the word without the brackets and quotes that open a phrase.
  static constexpr std::u32string_view openers = U"([{'";
  size_t start = 0;
  while (start < word.size() && openers.find(word[start]) != std::u32string_view::npos) ++start;
  const std::u32string_view link =
      word.substr(start, linkLengthWithoutTrailingPunctuation(word.substr(start)));
  if (link.empty()) return std::nullopt;
  const size_t pathStart = link.find_first_of(U"/?#");
  const std::u32string_view authority = link.substr(0, pathStart);
  if (const size_t at = authority.find(U'@'); at != std::u32string_view::npos) {
    if (pathStart != std::u32string_view::npos ||
        authority.find(U'@', at + 1) != std::u32string_view::npos ||
        !isMailLocalPart(authority.substr(0, at)) || !isMailDomain(authority.substr(at + 1))) {
      return std::nullopt;
    }
    return Candidate{.start = start, .length = link.size(), .prefix = U"mailto:"};
  }
  if (authority.empty() || authority.front() == U'[' || !isUrlAuthority(authority)) {
    return std::nullopt;
  }
  const std::u32string_view host = plainHost(authority);
  const bool isWww = startsWithCi(host, U"www.") && host.size() > 4;
  if (host.find(U'.') == std::u32string_view::npos || (!isWww && !hasCommonTopLevelDomain(host))) {
    return std::nullopt;
  }
  return Candidate{.start = start, .length = link.size(), .prefix = U"http://"};
}

}  // namespace

std::vector<LinkMatch> detectLinks(kf::TextView text) {
  // Scalars of the text and the UTF-16 offset each starts at (plus the end).
  std::u32string scalars;
  std::vector<int64_t> offsets;
  for (size_t offset = 0; offset < text.size();) {
    const char32_t scalar = kf::scalarAt(text, static_cast<int64_t>(offset));
    scalars.push_back(scalar);
    offsets.push_back(static_cast<int64_t>(offset));
    offset += scalar > 0xFFFF ? 2 : 1;
  }
  offsets.push_back(static_cast<int64_t>(text.size()));

  std::vector<LinkMatch> matches;
  size_t wordStart = 0;
  while (wordStart < scalars.size()) {
    if (endsLink(scalars[wordStart])) {
      ++wordStart;
      continue;
    }
    size_t wordEnd = wordStart;
    while (wordEnd < scalars.size() && !endsLink(scalars[wordEnd])) ++wordEnd;
    const std::u32string_view word =
        std::u32string_view(scalars).substr(wordStart, wordEnd - wordStart);
    if (const auto candidate = linkInWord(word)) {
      const size_t first = wordStart + candidate->start;
      const size_t last = first + candidate->length;
      const kf::Range range{offsets[first], offsets[last] - offsets[first]};
      kf::Text url = kf::fromScalars(candidate->prefix);
      url += text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
      matches.push_back({.range = range, .url = std::move(url)});
    }
    wordStart = wordEnd;
  }
  return matches;
}

}  // namespace kestrow::formatting
