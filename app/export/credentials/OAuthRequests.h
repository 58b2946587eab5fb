#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/export/credentials/OAuthTypes.h"
#include "platform/base/Date.h"

// The pure steps of OAuth sign-in: the addresses, the PKCE pair, the form bodies and the
// readers of what the browser and the token endpoint send back. Any thread.
namespace kestrow::exporting {

inline constexpr std::string_view oauthCallbackScheme = "kestrow";

// "kestrow://oauth/" + the provider's name.
[[nodiscard]] std::string oauthRedirectURI(std::string_view providerName);

// The provider's authorisation address with exactly these query items, in order: client_id,
// scope, state, redirect_uri, response_type "code", then code_challenge and
// code_challenge_method "S256" when a challenge is given. Any query the address had is
// replaced. Nothing when the address is no absolute URL.
[[nodiscard]] std::optional<std::string> buildAuthorizeURL(
    const OAuthProvider& provider, std::string_view state, std::string_view redirectURI,
    const std::optional<std::string>& codeChallenge);

// 32 bytes of the kernel's random source as base64url without padding (43 characters);
// nothing when the random source fails.
[[nodiscard]] std::optional<std::string> makeCodeVerifier();
// base64url without padding of the SHA-256 digest of the verifier (43 characters).
[[nodiscard]] std::string codeChallenge(std::string_view verifier);

// "key=value" pairs joined with "&", each value percent-encoded so that only letters, digits
// and -._~ stay as they are: a value holding "+", "&" or "=" reaches the server unchanged.
// Keys are sent as given (they are fixed ASCII names).
[[nodiscard]] std::string formEncodedPairs(
    const std::vector<std::pair<std::string, std::string>>& pairs);

// Whether `url` is a sign-in callback: scheme "kestrow" and host "oauth", in any case.
[[nodiscard]] bool isOAuthCallbackURL(std::string_view url);

// The first "code" and the first "state" items of a callback's query, percent-decoded; an
// item without a value, or one whose escapes do not decode, counts as absent.
struct OAuthCallbackItems {
  std::optional<std::string> code;
  std::optional<std::string> state;
  bool operator==(const OAuthCallbackItems&) const = default;
};
[[nodiscard]] OAuthCallbackItems callbackItems(std::string_view url);

// The token of a token endpoint's answer: a JSON object whose "access_token" is a string;
// "refresh_token" and "scope" when strings, and `expiresAt` = `now` + "expires_in" when that
// is a whole number. Nothing for any other answer.
[[nodiscard]] std::optional<OAuthTokenData> tokenFromResponse(std::string_view body, kf::Date now);

// Whether a refused token answer names the OAuth error "invalid_grant".
[[nodiscard]] bool isInvalidGrantAnswer(std::string_view body);

}  // namespace kestrow::exporting
