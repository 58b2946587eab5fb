/*
 * Tests the pure parts of the OAuth sign-in in the order a sign-in uses them. An authorize URL is
 * built, optionally with a PKCE challenge, the callback URL is taken apart, and the token answer
 * is read into data that can be stored and checked for expiry. Nothing here opens a connection,
 * and the current time is passed in, so expiry results are exact.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/export/credentials/OAuthRequests.h"
#include "platform/base/Base64.h"
#include "platform/base/Sha256.h"

namespace kestrow::exporting {
namespace {

OAuthProvider provider(bool pkce = false) {
  OAuthProvider todoist = todoistProvider({.todoistOAuth = "https://todoist.test/oauth"});
  // The leftover "old=1" is there to show that building the URL replaces an existing query instead
  // of adding to it.
  todoist.authorizeURL = "https://todoist.test/oauth/authorize?old=1";
  todoist.clientId = "0123456789abcdef0123456789abcdef";
  todoist.supportsPKCE = pkce;
  return todoist;
}

TEST(OAuthAuthorizeURL, carriesExactlyTheFiveItemsInOrderAndPKCEAfter) {
  const auto url = buildAuthorizeURL(provider(), "STATE-1", oauthRedirectURI("todoist"), {});
  // Colons and slashes stay as they are in this query, and no challenge items appear because the
  // provider does not support PKCE.
  EXPECT_EQ(url,
            "https://todoist.test/oauth/authorize?client_id=0123456789abcdef0123456789abcdef"
            "&scope=data:read_write&state=STATE-1&redirect_uri=kestrow://oauth/todoist"
            "&response_type=code");
  const auto withChallenge =
      buildAuthorizeURL(provider(true), "S", oauthRedirectURI("todoist"), "ch_1-x");
  ASSERT_TRUE(withChallenge);
  EXPECT_TRUE(
      withChallenge->ends_with("&response_type=code&code_challenge=ch_1-x"
                               "&code_challenge_method=S256"));
  // An address that is not a URL gives no result rather than a broken link.
  OAuthProvider broken = provider();
  broken.authorizeURL = "not a url";
  EXPECT_EQ(buildAuthorizeURL(broken, "S", "kestrow://oauth/todoist", {}), std::nullopt);
}

TEST(OAuthAuthorizeURL, escapesValuesThatWouldChangeTheQuery) {
  OAuthProvider odd = provider();
  odd.scopes = "a b&c=d+e";
  const auto url = buildAuthorizeURL(odd, "S", "kestrow://oauth/todoist", {});
  ASSERT_TRUE(url);
  // Left raw, "&" and "=" would start a new item and "+" could be read as a space. So "a b&c=d+e"
  // becomes "a%20b%26c%3Dd%2Be".
  EXPECT_NE(url->find("&scope=a%20b%26c%3Dd%2Be&"), std::string::npos) << *url;
}

TEST(OAuthPKCE, verifierIs43Base64urlCharactersAndChallengeIsItsDigest) {
  const auto first = makeCodeVerifier();
  const auto second = makeCodeVerifier();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const std::string& text : {*first, codeChallenge(*first)}) {
    SCOPED_TRACE(text);
    // 32 bytes are 256 bits, and at 6 bits a character they need 43 characters once padding is
    // left off. A SHA-256 digest has that size too.
    EXPECT_EQ(text.size(), 43U);
    EXPECT_EQ(text.find_first_of("=+/"), std::string::npos);
  }
  // The digest is taken over the verifier's text, not over the bytes it encodes.
  EXPECT_EQ(codeChallenge(*first), kf::base64UrlEncode(kf::sha256(*first)));
  // RFC 7636's example pair.
  EXPECT_EQ(codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(OAuthFormBody, keepsEveryValueIntactThroughEncoding) {
  // Stricter than the authorize URL: colons and slashes are escaped too. A space becomes %20
  // rather than "+", "é" becomes its two UTF-8 bytes, and "~" stays.
  EXPECT_EQ(formEncodedPairs(
                {{"code", "a+b&c"}, {"redirect_uri", "kestrow://oauth/todoist"}, {"x", "é ~"}}),
            "code=a%2Bb%26c&redirect_uri=kestrow%3A%2F%2Foauth%2Ftodoist&x=%C3%A9%20~");
}

TEST(OAuthCallback, takesTheFirstCodeAndStateAndDecodesThem) {
  struct Case {
    std::string url;
    OAuthCallbackItems items;
  };
  // The first of several equal names wins, and values are decoded after splitting, so "%2B" and
  // "%26" come back as "+" and "&". An empty or missing value leaves its field unset. An escaped
  // zero byte drops only the code, while the state is still read.
  const Case cases[] = {
      {"kestrow://oauth/todoist?code=a%2Bb%26c&state=S1", {.code = "a+b&c", .state = "S1"}},
      {"kestrow://oauth/todoist?state=S1&code=x&code=y&state=S2", {.code = "x", .state = "S1"}},
      {"kestrow://oauth/todoist?error=access_denied", {}},
      {"kestrow://oauth/todoist?code=&state", {}},
      {"kestrow://oauth/todoist", {}},
      // A broken escape makes the whole URL unreadable.
      {"kestrow://oauth/todoist?code=%zz&state=s", {}},
      {"kestrow://oauth/todoist?code=%00&state=s", {.state = "s"}},
      {"not a url", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(callbackItems(c.url), c.items);
  }
  // Scheme and host are compared without regard to case, and both must match: "oauth" in a query
  // or under https is not enough.
  EXPECT_TRUE(isOAuthCallbackURL("KESTROW://OAuth/todoist?code=1"));
  EXPECT_FALSE(isOAuthCallbackURL("kestrow://open?title=oauth"));
  EXPECT_FALSE(isOAuthCallbackURL("https://oauth/todoist"));
}

TEST(OAuthTokenAnswer, readsTheTokenFieldsAndRefusesAnythingElse) {
  const kf::Date now{.secondsSinceReference = 1000};
  // The answer gives a lifetime, which is turned into a point in time: 1000 + 3600 = 4600.
  EXPECT_EQ(tokenFromResponse(
                R"({"access_token":"A","refresh_token":"R","expires_in":3600,"scope":"s"})", now),
            (OAuthTokenData{.accessToken = "A",
                            .refreshToken = "R",
                            .expiresAt = kf::Date{.secondsSinceReference = 4600},
                            .scope = "s"}));
  // Optional fields of the wrong type are left out and the token is still accepted, here without
  // expiry or scope.
  EXPECT_EQ(tokenFromResponse(R"({"access_token":"A","expires_in":"3600","scope":1})", now),
            OAuthTokenData{.accessToken = "A"});
  // Without a string "access_token" there is no token at all.
  for (const char* body : {"", "[]", R"({"access_token":5})", R"({"token":"A"})", "{"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(tokenFromResponse(body, now), std::nullopt);
  }
  EXPECT_TRUE(isInvalidGrantAnswer(R"({"error":"invalid_grant"})"));
  EXPECT_FALSE(isInvalidGrantAnswer(R"({"error":"invalid_request"})"));
  // The bare word is not JSON, so it does not count as the server's invalid_grant error.
  EXPECT_FALSE(isInvalidGrantAnswer("invalid_grant"));
}

TEST(OAuthTokenData, storesAsJSONAndReadsBackOnlyWellFormedObjects) {
  const OAuthTokenData token{.accessToken = "A",
                             .refreshToken = "R",
                             .expiresAt = kf::Date{.secondsSinceReference = 12.5},
                             .scope = "data:read_write"};
  EXPECT_EQ(OAuthTokenData::fromJSON(token.json()), token);
  // Unset fields are left out of the stored JSON instead of being written as null.
  EXPECT_EQ(OAuthTokenData{.accessToken = "A"}.json(), R"({"accessToken":"A"})");
  EXPECT_EQ(OAuthTokenData::fromJSON(R"({"accessToken":"A","expiresAt":700000000})"),
            (OAuthTokenData{.accessToken = "A",
                            .expiresAt = kf::Date{.secondsSinceReference = 700000000}}));
  // Stored data is read more strictly than a server's answer: an optional field of the wrong type
  // makes the whole item unreadable.
  for (const char* text : {"not json", "{}", R"({"accessToken":"A","expiresAt":"soon"})",
                           R"({"accessToken":"A","refreshToken":3})"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(OAuthTokenData::fromJSON(text), std::nullopt);
  }
}

TEST(OAuthTokenData, isDueInItsLastFiveMinutes) {
  const kf::Date now{.secondsSinceReference = 5000};
  // A token counts as expired 300 seconds early, with the limit included. At time 5000, one that
  // ends at 5300 is due and one that ends at 5301 is not.
  EXPECT_TRUE(OAuthTokenData{.expiresAt = now.addingSeconds(299)}.isExpired(now));
  EXPECT_TRUE(OAuthTokenData{.expiresAt = now.addingSeconds(300)}.isExpired(now));
  EXPECT_FALSE(OAuthTokenData{.expiresAt = now.addingSeconds(301)}.isExpired(now));
  // A token without an expiry time never becomes due.
  EXPECT_FALSE(OAuthTokenData{}.isExpired(now));
}

TEST(OAuthError, describesEachCaseForTheUser) {
  // The payload is the provider's name here and is capitalized for display. For a network error it
  // is the detail text, used as it stands.
  EXPECT_EQ((OAuthError{.kind = OAuthErrorKind::tokenExpired, .payload = "todoist"}).description(),
            "Todoist session expired. Please reconnect in Settings.");
  EXPECT_EQ(
      (OAuthError{.kind = OAuthErrorKind::refreshRejected, .payload = "todoist"}).description(),
      "Todoist rejected the connection. Please reconnect in Settings.");
  EXPECT_EQ((OAuthError{.kind = OAuthErrorKind::networkError, .payload = "Server returned 500"})
                .description(),
            "Network error: Server returned 500. Check your connection and try again.");
  EXPECT_EQ(OAuthError{.kind = OAuthErrorKind::stateMismatch}.description(),
            "Authorization failed: state mismatch.");
  // Each word gets an upper-case first letter and the rest in lower case.
  EXPECT_EQ(capitalizedProviderName("my PROVIDER"), "My Provider");
}

}  // namespace
}  // namespace kestrow::exporting
