#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kf {

// Standard Base64 (RFC 4648 §4) with "=" padding.
std::string base64Encode(std::string_view bytes);

// Strict decoding: the standard alphabet only, the length a multiple of four, padding only at
// the end. White space, line breaks and missing padding are refused (nullopt), because a
// reader treats "not Base64" as an unreadable value rather than guessing.
std::optional<std::string> base64Decode(std::string_view text);

// base64url (RFC 4648 §5) without padding, as PKCE and URL-safe tokens use it.
std::string base64UrlEncode(std::string_view bytes);

// Decodes base64url with or without padding; any other character is refused.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace kf
