#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

// One "name=value" piece of a URL's query, percent-decoded. A piece without "=" has no value
// ("?flag"); "?flag=" has the empty value.
struct UrlQueryItem {
  std::string name;
  std::optional<std::string> value;

  bool operator==(const UrlQueryItem&) const = default;
};

// A URL taken apart (RFC 3986): scheme, authority, path, query items and fragment, every
// part but the scheme percent-decoded to the bytes it stands for (usually UTF-8, not checked,
// since a file URL may name a path of any bytes).
//
// Parsing is strict: only the characters a URL may hold unescaped are accepted, so a text with
// a space, "|", "`", "{", "}", "^", "\", "<", ">", a double quote, a control or any non-ASCII
// character, or with a "%" not followed by two hexadecimal digits, is not a URL. The query is
// split at "&" and each piece at its first "="; "+" is a plus, not a space.
//
// Building (`string`) encodes every part so that it reads back the same: in query names and
// values "&", "=", "+", "#" and "%" are always escaped, whatever the part holds.
struct UrlComponents {
  // As written ("craftdocs", "File"); compare with `hasScheme`.
  std::optional<std::string> scheme;
  // The user information before "@" in the authority, decoded.
  std::optional<std::string> user;
  // Present exactly when the URL has an authority ("//..."), possibly empty ("file:///a").
  std::optional<std::string> host;
  std::optional<uint16_t> port;
  std::string path;
  // Absent without "?"; "?" alone gives an empty list.
  std::optional<std::vector<UrlQueryItem>> queryItems;
  std::optional<std::string> fragment;

  bool operator==(const UrlComponents&) const = default;

  // Nothing when the text is not a URL by the rules above (a relative reference without a
  // scheme is one: "open?x=1" parses with no scheme).
  [[nodiscard]] static std::optional<UrlComponents> parse(std::string_view text);
  [[nodiscard]] static std::optional<UrlComponents> parse(TextView text);

  // "file://" and the absolute path, each byte outside the unreserved path characters escaped.
  // Nothing for a relative path.
  [[nodiscard]] static std::optional<UrlComponents> fileUrl(const std::filesystem::path& path);

  // The URL's text.
  [[nodiscard]] std::string string() const;

  // Case-insensitive ASCII comparison with the scheme.
  [[nodiscard]] bool hasScheme(std::string_view name) const;

  // The path a "file" URL names: its host empty or "localhost", its path absolute and free of
  // NUL bytes; nothing otherwise.
  [[nodiscard]] std::optional<std::filesystem::path> filePath() const;

  // The value of the first query item called exactly `name`; nothing when there is no such
  // item or it has no value.
  [[nodiscard]] std::optional<std::string> queryValue(std::string_view name) const;
};

}  // namespace kf
