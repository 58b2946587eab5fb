#include "platform/base/UrlComponents.h"

#include <charconv>

#include "platform/base/Url.h"

namespace kf {
namespace {

constexpr UrlAllowedCharacters hostCharacters =
    UrlAllowedCharacters::alphanumericsAnd("-._~!$&'()*+,;=");
// The characters a URL may hold unescaped anywhere, "%" aside (it must start an escape).
constexpr UrlAllowedCharacters urlCharacters =
    UrlAllowedCharacters::alphanumericsAnd("-._~!$&'()*+,;=:@/?#[]");
constexpr UrlAllowedCharacters pathCharacters =
    UrlAllowedCharacters::alphanumericsAnd("-._~!$&'()*+,;=:@/");
// A query name or value never keeps its separators raw, nor "+" (read as a space by many
// servers).
constexpr UrlAllowedCharacters queryPieceCharacters =
    UrlAllowedCharacters::alphanumericsAnd("-._~!$'()*,;:@/?");
constexpr UrlAllowedCharacters fragmentCharacters =
    UrlAllowedCharacters::alphanumericsAnd("-._~!$&'()*+,;=:@/?");
constexpr UrlAllowedCharacters userCharacters =
    UrlAllowedCharacters::alphanumericsAnd("-._~!$&'()*+,;=:");

bool isUrlHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int urlHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool isSchemeLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "[::1]", "[2001:db8::7]", "[::ffff:1.2.3.4]": written and read as they stand.
bool isBracketedAddress(std::string_view host) {
  if (host.size() < 2 || host.front() != '[' || host.back() != ']') return false;
  for (const char c : host.substr(1, host.size() - 2)) {
    if (!isUrlHexDigit(c) && c != ':' && c != '.') return false;
  }
  return true;
}

// Only URL characters, each "%" starting a two-digit escape, at most one "#".
bool hasOnlyUrlCharacters(std::string_view text) {
  bool seenFragment = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !isUrlHexDigit(text[i + 1]) || !isUrlHexDigit(text[i + 2])) {
        return false;
      }
      i += 2;
      continue;
    }
    if (!urlCharacters.contains(static_cast<unsigned char>(c))) return false;
    if (c == '#') {
      if (seenFragment) return false;
      seenFragment = true;
    }
  }
  return true;
}

// Escapes have been checked by `hasOnlyUrlCharacters`.
std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      out.push_back(static_cast<char>(urlHexValue(text[i + 1]) * 16 + urlHexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void appendEncoded(std::string& out, std::string_view bytes, const UrlAllowedCharacters& allowed) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (allowed.contains(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hexDigits[byte >> 4]);
      out.push_back(hexDigits[byte & 0xF]);
    }
  }
}

bool isValidScheme(std::string_view scheme) {
  if (scheme.empty() || !isSchemeLetter(scheme.front())) return false;
  for (const char c : scheme) {
    if (!isSchemeLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

bool hasNo(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) == std::string_view::npos;
}

// "user@host:port"; false when it is not a valid authority.
bool parseAuthority(std::string_view authority, UrlComponents& out) {
  if (const size_t at = authority.find('@'); at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    if (!hasNo(user, "[]")) return false;
    out.user = percentDecoded(user);
    authority.remove_prefix(at + 1);
    if (!hasNo(authority, "@")) return false;
  }
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return false;
    if (!rest.empty()) port = rest.substr(1);
    if (!isBracketedAddress(host)) return false;
    out.host = std::string(host);
  } else {
    if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (!hasNo(host, "[]")) return false;
    out.host = percentDecoded(host);
  }
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value > 65535) return false;
    out.port = static_cast<uint16_t>(value);
  }
  return true;
}

std::vector<UrlQueryItem> parseQuery(std::string_view query) {
  std::vector<UrlQueryItem> items;
  if (query.empty()) return items;
  size_t start = 0;
  while (true) {
    const size_t end = query.find('&', start);
    const std::string_view piece =
        query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      items.push_back({.name = percentDecoded(piece), .value = std::nullopt});
    } else {
      items.push_back({.name = percentDecoded(piece.substr(0, equals)),
                       .value = percentDecoded(piece.substr(equals + 1))});
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

}  // namespace

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
  if (!hasOnlyUrlCharacters(text)) return std::nullopt;
  UrlComponents out;
  std::string_view rest = text;
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    out.fragment = percentDecoded(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    out.queryItems = parseQuery(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  // A ":" before the first "/" ends the scheme; a relative reference may not have one there.
  if (const size_t colon = rest.find_first_of(":/");
      colon != std::string_view::npos && rest[colon] == ':') {
    const std::string_view scheme = rest.substr(0, colon);
    if (!isValidScheme(scheme)) return std::nullopt;
    out.scheme = std::string(scheme);
    rest.remove_prefix(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (!parseAuthority(rest.substr(0, slash), out)) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!hasNo(rest, "[]")) return std::nullopt;
  out.path = percentDecoded(rest);
  return out;
}

std::optional<UrlComponents> UrlComponents::parse(TextView text) {
  // Any non-ASCII character makes the text no URL, so the UTF-8 form decides as well.
  return parse(std::string_view(toUtf8(text)));
}

std::optional<UrlComponents> UrlComponents::fileUrl(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  return UrlComponents{.scheme = "file", .host = "", .path = path.string()};
}

std::string UrlComponents::string() const {
  std::string out;
  if (scheme) {
    out += *scheme;
    out += ':';
  }
  if (host) {
    out += "//";
    if (user) {
      appendEncoded(out, *user, userCharacters);
      out += '@';
    }
    if (isBracketedAddress(*host)) {
      out += *host;
    } else {
      appendEncoded(out, *host, hostCharacters);
    }
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  }
  std::string_view pathRest = path;
  if (host && !path.empty() && !path.starts_with('/')) out += '/';
  if (!host && path.starts_with("//")) {
    // Two raw slashes would read back as an authority.
    out += "%2F";
    pathRest.remove_prefix(1);
  }
  // Without a scheme, a ":" in the first segment would read back as one.
  appendEncoded(out, pathRest, scheme ? pathCharacters : pathCharacters.removing(":"));
  if (queryItems) {
    out += '?';
    for (size_t i = 0; i < queryItems->size(); ++i) {
      if (i > 0) out += '&';
      const UrlQueryItem& item = (*queryItems)[i];
      appendEncoded(out, item.name, queryPieceCharacters);
      if (item.value) {
        out += '=';
        appendEncoded(out, *item.value, queryPieceCharacters);
      }
    }
  }
  if (fragment) {
    out += '#';
    appendEncoded(out, *fragment, fragmentCharacters);
  }
  return out;
}

bool UrlComponents::hasScheme(std::string_view name) const {
  if (!scheme || scheme->size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower((*scheme)[i]) != lower(name[i])) return false;
  }
  return true;
}

std::optional<std::filesystem::path> UrlComponents::filePath() const {
  if (!hasScheme("file")) return std::nullopt;
  if (host && !host->empty() && *host != "localhost") return std::nullopt;
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

std::optional<std::string> UrlComponents::queryValue(std::string_view name) const {
  if (!queryItems) return std::nullopt;
  for (const UrlQueryItem& item : *queryItems) {
    if (item.name == name) return item.value;
  }
  return std::nullopt;
}

}  // namespace kf
