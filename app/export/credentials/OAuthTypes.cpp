#include "app/export/credentials/OAuthTypes.h"

#include <cctype>

#include "app/export/credentials/TodoistClientCredentials.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::exporting {

OAuthProvider todoistProvider(const ServiceEndpoints& endpoints) {
  // The name is more than a label: the code exchange compares it to choose its parameters, and the
  // keychain account is built from it, so changing it would leave stored tokens unfound.
  return {.name = "todoist",
          .authorizeURL = endpoints.todoistOAuth + "/authorize",
          .tokenURL = endpoints.todoistOAuth + "/access_token",
          .clientId = std::string(todoistClientId()),
          .clientSecret = std::string(todoistClientSecret()),
          .scopes = "data:read_write",
          .supportsPKCE = false};
}

bool OAuthTokenData::isExpired(kf::Date now) const {
  if (!expiresAt) return false;
  // With expiresAt at 1000, a token is still good at 699 and expired from 700 on, which leaves
  // time to refresh before the service refuses it.
  return now.secondsSinceReference >= expiresAt->secondsSinceReference - 300;
}

std::string OAuthTokenData::json() const {
  kf::JsonObject object;
  object.set("accessToken", accessToken);
  if (refreshToken) object.set("refreshToken", *refreshToken);
  if (expiresAt) object.set("expiresAt", expiresAt->secondsSinceReference);
  if (scope) object.set("scope", *scope);
  // A failed write gives an empty string, which saveToken takes as nothing to store.
  return kf::writeJson(kf::Json(std::move(object))).value_or(std::string());
}

std::optional<OAuthTokenData> OAuthTokenData::fromJSON(std::string_view text) {
  const auto parsed = kf::parseJson(text);
  if (!parsed) return std::nullopt;
  const kf::JsonObject* object = parsed->ifObject();
  if (object == nullptr) return std::nullopt;
  const kf::Json* access = object->find("accessToken");
  if (access == nullptr || !access->isString()) return std::nullopt;
  OAuthTokenData token{.accessToken = *access->ifString()};
  // Returns false only for a value of the wrong kind. A missing key and a JSON null both succeed
  // and leave the field empty.
  const auto optionalText = [object](std::string_view key, std::optional<std::string>& into) {
    const kf::Json* value = object->find(key);
    if (value == nullptr || value->isNull()) return true;
    if (!value->isString()) return false;
    into = *value->ifString();
    return true;
  };
  if (!optionalText("refreshToken", token.refreshToken) || !optionalText("scope", token.scope)) {
    return std::nullopt;
  }
  if (const kf::Json* expires = object->find("expiresAt");
      expires != nullptr && !expires->isNull()) {
    // A whole number of seconds may be read back as an integer, so both number kinds are accepted.
    if (const auto* whole = expires->ifInteger()) {
      token.expiresAt = kf::Date{.secondsSinceReference = static_cast<double>(*whole)};
    } else if (const auto* fraction = expires->ifDouble()) {
      token.expiresAt = kf::Date{.secondsSinceReference = *fraction};
    } else {
      return std::nullopt;
    }
  }
  return token;
}

// Only white space starts a new word: "acme NOTES" gives "Acme Notes", while "my-app" gives
// "My-app".
std::string capitalizedProviderName(std::string_view name) {
  std::string result(name);
  bool wordStart = true;
  for (char& c : result) {
    // The character functions are undefined for negative values, which a plain char may hold for
    // bytes above 127.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte) != 0) {
      wordStart = true;
      continue;
    }
    c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
    wordStart = false;
  }
  return result;
}

std::string OAuthError::description() const {
  switch (kind) {
    case OAuthErrorKind::tokenExpired:
      return capitalizedProviderName(payload) + " session expired. Please reconnect in Settings.";
    case OAuthErrorKind::refreshRejected:
      return capitalizedProviderName(payload) +
             " rejected the connection. Please reconnect in Settings.";
    case OAuthErrorKind::networkError:
      // A refresh answered with 500 reads "Network error: Server returned 500. Check your
      // connection and try again."
      return "Network error: " + payload + ". Check your connection and try again.";
    case OAuthErrorKind::stateMismatch:
      return "Authorization failed: state mismatch.";
    case OAuthErrorKind::tokenExchangeFailed:
      return "Failed to exchange authorization code for token.";
    case OAuthErrorKind::notConnected:
      return "Not connected. Please authorize first.";
    case OAuthErrorKind::refreshFailed:
      return "Token refresh failed. Please reconnect.";
    case OAuthErrorKind::sessionFailed:
      return "Failed to open authorization browser. Check that the app can open links in your "
             "web browser.";
    case OAuthErrorKind::unknown:
      return "An unknown authorization error occurred.";
    case OAuthErrorKind::cancelled:
      return "The sign-in was cancelled.";
    case OAuthErrorKind::transport:
      return payload;
  }
  // Reached only by a value outside the enumerators; with no default case, a compiler can warn
  // when a new kind lacks its text.
  return "An unknown authorization error occurred.";
}

}  // namespace kestrow::exporting
