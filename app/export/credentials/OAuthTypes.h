#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.h"

// The values of OAuth sign-in: the provider, the stored token and the errors.
namespace kestrow::exporting {

// One OAuth service, described by the caller.
struct OAuthProvider {
  // Short, lower case: part of the redirect URI, of the account name and of error texts.
  std::string name;
  std::string authorizeURL;
  // The endpoint of the code exchange and of the refresh.
  std::string tokenURL;
  std::string clientId;
  std::string clientSecret;
  // Sent unchanged as the "scope" parameter.
  std::string scopes;
  bool supportsPKCE = false;
  bool operator==(const OAuthProvider&) const = default;
};

// The base addresses of the web services. The program always uses the defaults; tests point
// them at a loopback server.
struct ServiceEndpoints {
  std::string todoistOAuth = "https://todoist.com/oauth";
  std::string todoistAPI = "https://api.todoist.com/api/v1";
  std::string notionAPI = "https://api.notion.com/v1";
  bool operator==(const ServiceEndpoints&) const = default;
};

// The Todoist provider: "<todoistOAuth>/authorize" and "<todoistOAuth>/access_token", scope
// "data:read_write", no PKCE, and the client id and secret the build was configured with
// (empty when none was: then no sign-in can start).
[[nodiscard]] OAuthProvider todoistProvider(const ServiceEndpoints& endpoints = {});

// A stored token. Kept as a JSON object with the keys "accessToken", "refreshToken",
// "expiresAt" (seconds since 2001-01-01 UTC, fractional) and "scope"; absent fields left out.
struct OAuthTokenData {
  std::string accessToken;
  std::optional<std::string> refreshToken;
  std::optional<kf::Date> expiresAt;
  std::optional<std::string> scope;
  bool operator==(const OAuthTokenData&) const = default;

  // Refreshed in its last five minutes: expired at or after `expiresAt` - 300 s; a token
  // without `expiresAt` never expires.
  [[nodiscard]] bool isExpired(kf::Date now) const;
  [[nodiscard]] std::string json() const;
  // Nothing when the text is no JSON object with a string "accessToken" or a field has the
  // wrong kind.
  [[nodiscard]] static std::optional<OAuthTokenData> fromJSON(std::string_view text);
};

enum class OAuthErrorKind {
  tokenExpired,
  refreshRejected,
  networkError,
  stateMismatch,
  tokenExchangeFailed,
  notConnected,
  refreshFailed,
  sessionFailed,
  unknown,
  // The user cancelled the sign-in, or it waited too long for the browser's answer.
  cancelled,
  // The code exchange could not reach the token endpoint: `payload` says why.
  transport,
};

struct OAuthError {
  OAuthErrorKind kind = OAuthErrorKind::unknown;
  // The provider name (tokenExpired, refreshRejected) or the message (networkError, transport).
  std::string payload;
  bool operator==(const OAuthError&) const = default;

  // The text a user reads.
  [[nodiscard]] std::string description() const;
};

// "todoist" gives "Todoist": each word's first letter upper case, the rest lower case.
[[nodiscard]] std::string capitalizedProviderName(std::string_view name);

}  // namespace kestrow::exporting
