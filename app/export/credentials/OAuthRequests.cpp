/*
 * Builds and reads the texts of an OAuth authorization code sign-in, without sending anything
 * itself. A verifier is made first, its challenge goes into the authorize URL, the callback URL
 * yields the code and state, and the token answer is parsed into token data. The functions share
 * no state, so the caller must keep the verifier and the state between the steps. Malformed input
 * gives nothing, false or empty items.
 */
#include "app/export/credentials/OAuthRequests.h"

#include <array>

#include <glib.h>
#include <sys/random.h>

#include "platform/base/Base64.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Sha256.h"
#include "platform/base/Text.h"
#include "platform/base/Url.h"

namespace kestrow::exporting {

namespace {

// Query values keep ":" and "/" (the redirect URI stays readable); everything else that is
// not unreserved is escaped.
constexpr kf::UrlAllowedCharacters queryValueAllowed =
    kf::UrlAllowedCharacters::alphanumericsAnd("-._~:/");

std::string encoded(std::string_view value, const kf::UrlAllowedCharacters& allowed) {
  return kf::percentEncoded(kf::toUtf16(value), allowed).value_or(std::string(value));
}

// Works on a slice of a longer string, since the end is passed as a pointer. A broken escape or an
// escaped NUL gives nothing. The result belongs to GLib's allocator and is copied before it is
// freed.
std::optional<std::string> decoded(std::string_view text) {
  char* value = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
  if (value == nullptr) return std::nullopt;
  std::string result(value);
  g_free(value);
  return result;
}

}  // namespace

// The fixed "oauth" lands in the host position, which is what isOAuthCallbackURL tests; the
// provider name becomes the path.
std::string oauthRedirectURI(std::string_view providerName) {
  return std::string(oauthCallbackScheme) + "://oauth/" + std::string(providerName);
}

// Keeps the scheme, user info, host, port and path of the provider's address, but replaces any
// query it had and drops its fragment. The encoded flag tells GLib that the parts are already
// escaped, so the query built here is not escaped a second time.
std::optional<std::string> buildAuthorizeURL(const OAuthProvider& provider, std::string_view state,
                                             std::string_view redirectURI,
                                             const std::optional<std::string>& codeChallenge) {
  GUri* base = g_uri_parse(provider.authorizeURL.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (base == nullptr) return std::nullopt;
  std::vector<std::pair<std::string_view, std::string_view>> items{{"client_id", provider.clientId},
                                                                   {"scope", provider.scopes},
                                                                   {"state", state},
                                                                   {"redirect_uri", redirectURI},
                                                                   {"response_type", "code"}};
  // The challenge and its method travel together; without a challenge neither is sent.
  if (codeChallenge) {
    items.emplace_back("code_challenge", *codeChallenge);
    items.emplace_back("code_challenge_method", "S256");
  }
  std::string query;
  for (const auto& [name, value] : items) {
    if (!query.empty()) query += '&';
    // A scope of "a b&c" becomes "scope=a%20b%26c", so the ampersand cannot start another
    // parameter.
    query += encoded(name, queryValueAllowed) + "=" + encoded(value, queryValueAllowed);
  }
  GUri* built = g_uri_build(G_URI_FLAGS_ENCODED, g_uri_get_scheme(base), g_uri_get_userinfo(base),
                            g_uri_get_host(base), g_uri_get_port(base), g_uri_get_path(base),
                            query.c_str(), nullptr);
  // The getters above return pointers into the parsed address, so it can be released only once the
  // new one has been built from them.
  g_uri_unref(base);
  char* text = g_uri_to_string(built);
  g_uri_unref(built);
  if (text == nullptr) return std::nullopt;
  std::string result(text);
  g_free(text);
  return result;
}

// The 32 random bytes become 43 base64url characters before any padding, the shortest verifier
// PKCE accepts, so the array must not shrink.
std::optional<std::string> makeCodeVerifier() {
  std::array<char, 32> bytes{};
  size_t filled = 0;
  // The kernel may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what is filled. Any other failure gives up rather than returning a partly
  // random verifier.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    filled += static_cast<size_t>(got);
  }
  return kf::base64UrlEncode(std::string_view(bytes.data(), bytes.size()));
}

// The hash covers the verifier's encoded text, not the raw random bytes, because the server
// repeats it over the text it receives in the token exchange.
std::string codeChallenge(std::string_view verifier) {
  return kf::base64UrlEncode(kf::sha256(verifier));
}

// Keys go in as they are, so callers must pass names that need no escaping. Only values are
// escaped, and an empty one still yields "key=".
std::string formEncodedPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string body;
  for (const auto& [key, value] : pairs) {
    if (!body.empty()) body += '&';
    body += key + "=" + encoded(value, kf::urlUnreservedAllowed);
  }
  return body;
}

// Scheme and host are compared without regard to case, and the path is not examined. The
// comparison reads up to a NUL, so the scheme constant must stay a terminated literal.
bool isOAuthCallbackURL(std::string_view url) {
  GUri* parsed = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const bool matches = scheme != nullptr && host != nullptr &&
                       g_ascii_strcasecmp(scheme, oauthCallbackScheme.data()) == 0 &&
                       g_ascii_strcasecmp(host, "oauth") == 0;
  g_uri_unref(parsed);
  return matches;
}

// Takes the first "code" and the first "state" and ignores repeats. A first occurrence without a
// usable value still counts, so "code=&code=x" leaves the code unset.
OAuthCallbackItems callbackItems(std::string_view url) {
  OAuthCallbackItems items;
  GUri* parsed = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return items;
  const char* rawQuery = g_uri_get_query(parsed);
  // Copied because the raw query belongs to the parsed address released on the next line.
  const std::string query = rawQuery != nullptr ? rawQuery : "";
  g_uri_unref(parsed);
  bool codeSeen = false;
  bool stateSeen = false;
  size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    // With "code=ab&state=x" the first item ends at 7 and the next starts at 8. No further
    // ampersand is found, so the end is clamped to 15 and start becomes 16, which ends the loop.
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string_view item = std::string_view(query).substr(start, end - start);
    const size_t equals = item.find('=');
    // An item without "=" is taken whole as the name and has no value.
    const auto name = decoded(item.substr(0, equals));
    std::optional<std::string> value;
    if (equals != std::string_view::npos) value = decoded(item.substr(equals + 1));
    if (value && value->empty()) value.reset();
    if (name == "code" && !codeSeen) {
      codeSeen = true;
      items.code = std::move(value);
    } else if (name == "state" && !stateSeen) {
      stateSeen = true;
      items.state = std::move(value);
    }
    start = end + 1;
  }
  return items;
}

// Only a string access token is required; the other fields are left unset when absent or of the
// wrong type, and the token is still returned.
std::optional<OAuthTokenData> tokenFromResponse(std::string_view body, kf::Date now) {
  const auto parsed = kf::parseJson(body);
  if (!parsed) return std::nullopt;
  const kf::JsonObject* object = parsed->ifObject();
  if (object == nullptr) return std::nullopt;
  const kf::Json* access = object->find("access_token");
  if (access == nullptr || !access->isString()) return std::nullopt;
  OAuthTokenData token{.accessToken = *access->ifString()};
  if (const kf::Json* refresh = object->find("refresh_token"); refresh && refresh->isString()) {
    token.refreshToken = *refresh->ifString();
  }
  if (const kf::Json* expires = object->find("expires_in"); expires && expires->ifInteger()) {
    // The lifetime is relative, so it is added to the caller's time: 3600 gives an expiry one hour
    // after `now`.
    token.expiresAt = now.addingSeconds(static_cast<double>(*expires->ifInteger()));
  }
  if (const kf::Json* scope = object->find("scope"); scope && scope->isString()) {
    token.scope = *scope->ifString();
  }
  return token;
}

// True only for a JSON object whose "error" is exactly this code, so an unreadable body or another
// error is not mistaken for a rejected grant.
bool isInvalidGrantAnswer(std::string_view body) {
  const auto parsed = kf::parseJson(body);
  if (!parsed || !parsed->isObject()) return false;
  const kf::Json* error = parsed->ifObject()->find("error");
  return error != nullptr && error->isString() && *error->ifString() == "invalid_grant";
}

}  // namespace kestrow::exporting
