/*
 * Drives the OAuth service through sign-in, token refresh and disconnect without a network, a
 * browser or a keyring. The fixture gives the service a keychain in memory, a scripted HTTP client
 * and an opener that records URLs, and the tests then read those fakes to see what the service
 * did. A sign-in test goes in a fixed order: start, take the state from the opened URL, queue an
 * answer, hand in the callback, turn the main loop until the result is there. Two clocks are
 * faked, one for token expiry and one for main loop timers.
 */
#include <cctype>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/export/credentials/OAuthRequests.h"
#include "app/export/credentials/OAuthService.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/credentials/FakeKeychain.h"

namespace kestrow::exporting {
namespace {

// Answers token requests from a script, in order, and keeps what it was asked. While `held`,
// answers wait (for requests that overlap).
class ScriptedHttpClient final : public net::HttpClient {
 public:
  // The request is recorded before the wait, so a test can see or count requests that are still
  // unanswered.
  kf::Task<net::HttpResult> fetch(net::HttpRequest request) override {
    requests.push_back(request);
    while (held) co_await kf::nextTurn();
    // A request beyond the script gets an error instead of popping an empty queue, so an
    // unexpected extra call shows up as a failed result.
    if (answers.empty()) co_return kf::unexpected(net::HttpError{.description = "no answer"});
    net::HttpResult answer = answers.front();
    answers.pop_front();
    co_return answer;
  }

  // Queue the answer before the step that sends the request: fetch does not wait for one to
  // arrive.
  void answer(std::string body) {
    answers.emplace_back(net::HttpResponse{.status = 200, .body = std::move(body)});
  }
  // A bad status travels on the error side of the result, together with its body, because the
  // service tells some refusals apart by the body.
  void refuse(int status, std::string body = {}) {
    answers.emplace_back(kf::unexpected(net::HttpError{
        .kind = net::HttpErrorKind::badStatus, .status = status, .body = std::move(body)}));
  }

  std::deque<net::HttpResult> answers;
  std::vector<net::HttpRequest> requests;
  bool held = false;
};

// The parameters of a form body, decoded.
std::map<std::string, std::string> formFields(const std::string& body) {
  // A name that occurs twice keeps its last value, since each item overwrites the map entry.
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start < body.size()) {
    // For the last item find gives npos, which min turns into the body's size. The start then
    // becomes size + 1 and the loop ends.
    const size_t end = std::min(body.find('&', start), body.size());
    const std::string item = body.substr(start, end - start);
    const size_t equals = item.find('=');
    // An item without '=' has npos here, and npos + 1 wraps to 0, so the whole item becomes both
    // name and value. Unescaping leaves a plain '+' alone: "code=a%2Bb%26c" gives "a+b&c".
    char* value = g_uri_unescape_string(item.substr(equals + 1).c_str(), nullptr);
    // A malformed escape yields null, which is stored as a visible marker so that a comparison
    // fails with a readable value.
    fields[item.substr(0, equals)] = value != nullptr ? value : "<undecodable>";
    g_free(value);
    start = end + 1;
  }
  return fields;
}

// Finds a parameter by its leading '&', so the first one, which follows '?', is not found. The '='
// in the pattern keeps "code_challenge" from matching "code_challenge_method". The value is
// returned still encoded, and a missing one as an empty string.
std::string queryItem(const std::string& url, const std::string& name) {
  const size_t at = url.find("&" + name + "=");
  if (at == std::string::npos) return {};
  // The 2 covers '&' and '=': for "state" the value starts 7 characters after the match.
  const size_t start = at + name.size() + 2;
  // Without a further '&' the count is npos - start, which substr cuts to the end of the URL.
  return url.substr(start, url.find('&', start) - start);
}

class OAuthServiceTest : public ::testing::Test {
 protected:
  // A sign-in needs a client id; noClientOrNoBrowserFailsToStart clears it to show the failure.
  OAuthServiceTest() {
    provider.clientId = "0123456789abcdef0123456789abcdef";
    provider.clientSecret = "fedcba9876543210fedcba9876543210";
  }

  // Lets a test call a coroutine like a plain function by turning the main loop until the task has
  // finished. An empty optional means that it did not finish within the limit, which is different
  // from a task that finished with an error.
  template <class T>
  std::optional<T> run(kf::Task<T> task) {
    std::optional<T> result;
    // The lambda is mutable because it moves the captured task out of itself.
    kf::spawnMain([&result, task = std::move(task)]() mutable -> kf::Task<void> {
      result = co_await std::move(task);
    });
    (void)kf::turnMainLoopUntil([&] { return result.has_value(); }, 5);
    return result;
  }

  // Starts a sign-in and leaves it waiting for the browser's answer.
  void startSignIn() {
    // authorize stays suspended until a callback, a cancellation or the timeout, so its outcome
    // goes to signInResult. Reset that member before a second sign-in, or the waits on has_value()
    // would stop at once on the old outcome.
    kf::spawnMain([this]() -> kf::Task<void> {
      signInResult = co_await service.authorize(provider, destination);
    });
    // Lets the coroutine run as far as its wait, so that `opened` is filled when this returns. A
    // sign-in that fails at the start already has its result here.
    kf::FakeMainLoopClock::settle();
  }

  void storeToken(const OAuthTokenData& token) {
    keychain.items[oauthAccount("todoist", destination)] = token.json();
  }
  [[nodiscard]] std::optional<OAuthTokenData> storedToken() {
    return service.loadToken(provider, destination);
  }

  // Drives the timers of the main loop, such as the sign-in timeout; advancing it does not move
  // `clock`.
  kf::FakeMainLoopClock loopClock;
  kf::LogCapture logs;
  // Gives the service its current time, against which token expiry is computed and compared.
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 800000000}};
  test::FakeKeychain keychain;
  ScriptedHttpClient http;
  // Filled even when browserOpens is false, as the opener records the URL before it answers.
  std::vector<std::string> opened;
  bool browserOpens = true;
  OAuthProvider provider = todoistProvider({.todoistOAuth = "https://todoist.test/oauth"});
  kf::Uuid destination = kf::Uuid::random();
  // Declared after the keychain, the HTTP client and the clock because it is given pointers to
  // them: members are built in this order and destroyed in reverse, so the service goes first.
  OAuthService service{{.keychain = &keychain,
                        .http = &http,
                        .openInBrowser =
                            [this](const std::string& url) {
                              opened.push_back(url);
                              return browserOpens;
                            },
                        .clock = &clock}};
  // The outer optional tells whether the sign-in has ended, the inner value how it ended.
  std::optional<kf::Expected<void, OAuthError>> signInResult;
};

TEST_F(OAuthServiceTest, signInExchangesTheReturnedCodeAndStoresTheToken) {
  // An older token is there first, so the final check proves replacement and not just storage.
  storeToken({.accessToken = "old"});
  startSignIn();
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_TRUE(opened[0].starts_with("https://todoist.test/oauth/authorize?client_id="));
  const std::string state = queryItem(opened[0], "state");
  EXPECT_TRUE(kf::Uuid::parse(state) && *kf::Uuid::parse(state) != kf::Uuid());
  // Parsing and printing again must give the same text, so the state is sent in the UUID's own
  // canonical spelling.
  EXPECT_EQ(state, kf::Uuid::parse(state)->string());
  EXPECT_TRUE(service.isSigningIn());

  http.answer(R"({"access_token":"AT","refresh_token":"RT","expires_in":3600})");
  // The code arrives encoded and stands for "a+b&c". The service has to decode it once and encode
  // it again for the form; otherwise the '&' would split the field or the '+' would be altered.
  EXPECT_TRUE(service.handleCallbackURL("kestrow://oauth/todoist?code=a%2Bb%26c&state=" + state));
  (void)kf::turnMainLoopUntil([&] { return signInResult.has_value(); }, 5);
  ASSERT_TRUE(signInResult && *signInResult) << signInResult->error().description();
  EXPECT_FALSE(service.isSigningIn());

  ASSERT_EQ(http.requests.size(), 1U);
  const net::HttpRequest& exchange = http.requests[0];
  EXPECT_EQ(exchange.method, "POST");
  EXPECT_EQ(exchange.url, "https://todoist.test/oauth/access_token");
  EXPECT_EQ(exchange.timeout, 30);
  // The whole map is compared, so an additional field fails too: without PKCE neither grant_type
  // nor code_verifier is sent.
  EXPECT_EQ(formFields(exchange.body),
            (std::map<std::string, std::string>{{"client_id", provider.clientId},
                                                {"client_secret", provider.clientSecret},
                                                {"code", "a+b&c"},
                                                {"redirect_uri", "kestrow://oauth/todoist"}}));
  for (const auto& header : exchange.headers) EXPECT_NE(header.first, "Authorization");
  // The lifetime becomes an absolute date: 800000000 + 3600 gives 800003600 on the fake clock.
  EXPECT_EQ(storedToken(), (OAuthTokenData{.accessToken = "AT",
                                           .refreshToken = "RT",
                                           .expiresAt = clock.now().addingSeconds(3600)}));
  // Neither the token nor the code may reach the log. The search is case-sensitive and plain, so
  // any message with a capital "AT" in it would fail as well.
  for (const std::string& line : logs.messages()) {
    EXPECT_EQ(line.find("AT"), std::string::npos) << line;
    EXPECT_EQ(line.find("a+b"), std::string::npos) << line;
  }
}

TEST_F(OAuthServiceTest, aPKCEProviderSendsTheChallengeAndTheVerifierWithGrantType) {
  provider.name = "other";
  provider.supportsPKCE = true;
  startSignIn();
  ASSERT_EQ(opened.size(), 1U);
  const std::string challenge = queryItem(opened[0], "code_challenge");
  // An S256 challenge is a SHA-256 digest in unpadded base64url: 32 bytes are 256 bits, and at 6
  // bits a character that takes 43 characters.
  EXPECT_EQ(challenge.size(), 43U);
  EXPECT_EQ(queryItem(opened[0], "code_challenge_method"), "S256");
  EXPECT_NE(opened[0].find("redirect_uri=kestrow://oauth/other"), std::string::npos);
  http.answer(R"({"access_token":"AT"})");
  service.handleCallbackURL("kestrow://oauth/other?code=c&state=" + queryItem(opened[0], "state"));
  (void)kf::turnMainLoopUntil([&] { return signInResult.has_value(); }, 5);
  ASSERT_TRUE(signInResult && *signInResult);
  const auto fields = formFields(http.requests.at(0).body);
  EXPECT_EQ(fields.at("grant_type"), "authorization_code");
  // Ties the two requests together: hashing the verifier sent with the code must give the
  // challenge that went to the browser earlier.
  EXPECT_EQ(codeChallenge(fields.at("code_verifier")), challenge);
}

TEST_F(OAuthServiceTest, aCallbackWithAnotherStateOrAnErrorFailsAndKeepsTheOldToken) {
  storeToken({.accessToken = "old"});
  // The first query carries no state at all, the second ends in '=' and gets the altered state
  // appended below. Both must end as a state mismatch, even the one that reports a provider error.
  for (const std::string& query :
       {std::string("error=access_denied"), std::string("code=c&state=")}) {
    SCOPED_TRACE(query);
    signInResult.reset();
    opened.clear();
    startSignIn();
    std::string state = queryItem(opened.at(0), "state");
    // Lower case still spells the same UUID, so this shows that the state is compared as text and
    // not as a parsed value.
    for (char& c : state) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    service.handleCallbackURL("kestrow://oauth/todoist?" + query +
                              (query.ends_with("=") ? state : ""));
    (void)kf::turnMainLoopUntil([&] { return signInResult.has_value(); }, 5);
    ASSERT_TRUE(signInResult && !*signInResult);
    EXPECT_EQ(signInResult->error().kind, OAuthErrorKind::stateMismatch);
  }
  // The state is checked before the code is used, so a mismatch sends no request.
  EXPECT_TRUE(http.requests.empty());
  EXPECT_EQ(storedToken(), OAuthTokenData{.accessToken = "old"});
}

TEST_F(OAuthServiceTest, signInEndsCancelledOnCancelOrAfterFiveMinutes) {
  startSignIn();
  service.cancelSignIn();
  (void)kf::turnMainLoopUntil([&] { return signInResult.has_value(); }, 1);
  ASSERT_TRUE(signInResult && !*signInResult);
  EXPECT_EQ(signInResult->error().kind, OAuthErrorKind::cancelled);

  signInResult.reset();
  startSignIn();
  // The limit is 300 seconds: at 299 the sign-in still waits, and 2 more make 301 and end it.
  loopClock.advance(299);
  EXPECT_FALSE(signInResult.has_value());
  loopClock.advance(2);
  ASSERT_TRUE(signInResult && !*signInResult);
  EXPECT_EQ(signInResult->error().kind, OAuthErrorKind::cancelled);
  EXPECT_FALSE(service.isSigningIn());
  // A late answer finds no sign-in and is still taken.
  EXPECT_TRUE(service.handleCallbackURL("kestrow://oauth/todoist?code=c&state=s"));
  EXPECT_FALSE(service.handleCallbackURL("kestrow://open?title=x"));
}

TEST_F(OAuthServiceTest, aRemovedDestinationsSignInEndsAndStoresNoToken) {
  // Another destination's cancellation leaves the waiting sign-in alone.
  startSignIn();
  // Cancelling with a destination acts on that destination's sign-in; the call without an argument
  // in the test above ends the waiting one.
  service.cancelSignIn(kf::Uuid::random());
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(service.isSigningIn());
  service.cancelSignIn(destination);
  (void)kf::turnMainLoopUntil([&] { return signInResult.has_value(); }, 1);
  ASSERT_TRUE(signInResult && !*signInResult);
  EXPECT_EQ(signInResult->error().kind, OAuthErrorKind::cancelled);

  // Removed while its code is being exchanged: the answer is dropped.
  signInResult.reset();
  startSignIn();
  // `opened` still holds the URL of the cancelled sign-in, so the current state is in the last
  // entry.
  const std::string state = queryItem(opened.back(), "state");
  // Holding the client before the callback parks the exchange inside fetch, so the cancellation
  // below falls between the request and its answer.
  http.held = true;
  http.answer(R"({"access_token":"AT"})");
  EXPECT_TRUE(service.handleCallbackURL("kestrow://oauth/todoist?code=c&state=" + state));
  kf::FakeMainLoopClock::settle();
  service.cancelSignIn(destination);
  // The answer now comes through with a valid token, yet the result must stay cancelled and
  // nothing may be stored.
  http.held = false;
  (void)kf::turnMainLoopUntil([&] { return signInResult.has_value(); }, 5);
  ASSERT_TRUE(signInResult && !*signInResult);
  EXPECT_EQ(signInResult->error().kind, OAuthErrorKind::cancelled);
  EXPECT_FALSE(storedToken());
}

TEST_F(OAuthServiceTest, noClientOrNoBrowserFailsToStart) {
  // A missing client id is noticed before the browser is asked to open anything.
  provider.clientId.clear();
  startSignIn();
  ASSERT_TRUE(signInResult && !*signInResult);
  EXPECT_EQ(signInResult->error().kind, OAuthErrorKind::sessionFailed);
  EXPECT_TRUE(opened.empty());

  provider.clientId = "0123456789abcdef0123456789abcdef";
  browserOpens = false;
  signInResult.reset();
  startSignIn();
  ASSERT_TRUE(signInResult && !*signInResult);
  EXPECT_EQ(signInResult->error().kind, OAuthErrorKind::sessionFailed);
  // A failed opener must also clear the waiting state, or the service would go on reporting a
  // sign-in that cannot finish.
  EXPECT_FALSE(service.isSigningIn());
}

TEST_F(OAuthServiceTest, aRefusedExchangeFailsWithoutTouchingTheStoredToken) {
  storeToken({.accessToken = "old"});
  // Covers two ways to fail: an HTTP refusal, and a successful answer that lacks an access token.
  for (bool refused : {true, false}) {
    SCOPED_TRACE(refused);
    signInResult.reset();
    opened.clear();
    if (refused) {
      http.refuse(400, R"({"error":"invalid_grant"})");
    } else {
      http.answer(R"({"token_type":"bearer"})");
    }
    startSignIn();
    service.handleCallbackURL("kestrow://oauth/todoist?code=c&state=" +
                              queryItem(opened.at(0), "state"));
    (void)kf::turnMainLoopUntil([&] { return signInResult.has_value(); }, 5);
    ASSERT_TRUE(signInResult && !*signInResult);
    EXPECT_EQ(signInResult->error().kind, OAuthErrorKind::tokenExchangeFailed);
  }
  EXPECT_EQ(storedToken(), OAuthTokenData{.accessToken = "old"});
}

TEST_F(OAuthServiceTest, handsOutTheStoredTokenUntilItIsDue) {
  EXPECT_EQ(run(service.validAccessToken(provider, destination))->error().kind,
            OAuthErrorKind::notConnected);
  // An unreadable item counts as no connection, the same as a missing one.
  keychain.items[oauthAccount("todoist", destination)] = "not json";
  EXPECT_EQ(run(service.validAccessToken(provider, destination))->error().kind,
            OAuthErrorKind::notConnected);

  // A token is due when less than about 300 seconds remain. With 301 left it is handed out as it
  // is; the 299 further down causes a refresh.
  storeToken(
      {.accessToken = "A", .refreshToken = "R", .expiresAt = clock.now().addingSeconds(301)});
  EXPECT_EQ(run(service.validAccessToken(provider, destination))->value(), "A");
  // Without an expiry date a token is not due by time, so no request is made.
  storeToken({.accessToken = "A"});
  EXPECT_EQ(run(service.validAccessToken(provider, destination))->value(), "A");
  EXPECT_TRUE(http.requests.empty());

  // Due (299 s left): refreshed; an answer without a refresh token keeps the old one.
  storeToken(
      {.accessToken = "A", .refreshToken = "R", .expiresAt = clock.now().addingSeconds(299)});
  http.answer(R"({"access_token":"B"})");
  EXPECT_EQ(run(service.validAccessToken(provider, destination))->value(), "B");
  ASSERT_EQ(http.requests.size(), 1U);
  EXPECT_EQ(formFields(http.requests[0].body),
            (std::map<std::string, std::string>{{"client_id", provider.clientId},
                                                {"client_secret", provider.clientSecret},
                                                {"refresh_token", "R"},
                                                {"grant_type", "refresh_token"}}));
  // The answer names no lifetime, so the new token has no expiry; the old date is not carried
  // over, unlike the refresh token.
  EXPECT_EQ(storedToken(), (OAuthTokenData{.accessToken = "B", .refreshToken = "R"}));
}

TEST_F(OAuthServiceTest, aForcedRefreshWithoutRefreshTokenDisconnects) {
  storeToken({.accessToken = "A"});
  // Forcing skips the check for being due. This token would otherwise be returned, but with
  // nothing to refresh it the service deletes it and asks for a new connection.
  const auto result = run(service.validAccessToken(provider, destination, TokenRefresh::forced));
  ASSERT_TRUE(result && !*result);
  EXPECT_EQ(result->error().description(),
            "Todoist session expired. Please reconnect in Settings.");
  EXPECT_EQ(storedToken(), std::nullopt);
  EXPECT_EQ(logs.messages().back(), "OAuth disconnected: <private> for <private>");
}

TEST_F(OAuthServiceTest, aRefusedRefreshForgetsTheTokenAndAServerFailureKeepsIt) {
  struct Case {
    int status;
    std::string body;
    std::string description;
    bool kept;
  };
  const std::string rejected = "Todoist rejected the connection. Please reconnect in Settings.";
  // A 401 or 403 rejects the token whatever the body says. A 400 does so with "invalid_grant" but
  // not with "invalid_request", and a 500 says nothing about the token, so those two keep it for
  // another try.
  const Case cases[] = {
      {500, "", "Network error: Server returned 500. Check your connection and try again.", true},
      {400, R"({"error":"invalid_request"})",
       "Network error: Server returned 400. Check your connection and try again.", true},
      {401, "", rejected, false},
      {403, "", rejected, false},
      {400, R"({"error":"invalid_grant"})", rejected, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const OAuthTokenData token{.accessToken = "A", .refreshToken = "R"};
    // Stored anew for each case, since a rejected one has deleted it.
    storeToken(token);
    http.refuse(c.status, c.body);
    const auto result = run(service.validAccessToken(provider, destination, TokenRefresh::forced));
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error().description(), c.description);
    EXPECT_EQ(storedToken(), c.kept ? std::optional(token) : std::nullopt);
  }
}

TEST_F(OAuthServiceTest, concurrentCallsShareOneRefresh) {
  // Expires right now, so both calls find the token due.
  storeToken({.accessToken = "A", .refreshToken = "R", .expiresAt = clock.now()});
  http.held = true;
  // One answer for two callers: a second request would find the script empty and put an error text
  // into `tokens`.
  http.answer(R"({"access_token":"B","refresh_token":"R2"})");
  std::vector<std::string> tokens;
  for (int i = 0; i < 2; ++i) {
    kf::spawnMain([&]() -> kf::Task<void> {
      const auto token = co_await service.validAccessToken(provider, destination);
      tokens.push_back(token ? *token : token.error().description());
    });
  }
  // Brings both calls to their wait before the answer is released, which makes them overlap.
  kf::FakeMainLoopClock::settle();
  http.held = false;
  (void)kf::turnMainLoopUntil([&] { return tokens.size() == 2; }, 5);
  EXPECT_EQ(tokens, (std::vector<std::string>{"B", "B"}));
  EXPECT_EQ(http.requests.size(), 1U);
  // A refresh token in the answer replaces the old one.
  EXPECT_EQ(storedToken()->refreshToken, "R2");
}

TEST_F(OAuthServiceTest, disconnectDeletesAndLogsEvenWithoutAToken) {
  service.disconnect(provider, destination);
  // The removal is attempted without first looking for an item.
  EXPECT_EQ(keychain.removals, std::vector<std::string>{oauthAccount("todoist", destination)});
  EXPECT_EQ(logs.messages().back(), "OAuth disconnected: <private> for <private>");
}

TEST(TodoistProvider, pointsAtTheOAuthEndpointsWithoutPKCE) {
  const OAuthProvider todoist = todoistProvider();
  EXPECT_EQ(todoist.name, "todoist");
  EXPECT_EQ(todoist.authorizeURL, "https://todoist.com/oauth/authorize");
  EXPECT_EQ(todoist.tokenURL, "https://todoist.com/oauth/access_token");
  EXPECT_EQ(todoist.scopes, "data:read_write");
  EXPECT_FALSE(todoist.supportsPKCE);
}

}  // namespace
}  // namespace kestrow::exporting
