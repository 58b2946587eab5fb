/*
 * Runs browser sign-ins and keeps access tokens fresh, all as coroutines on the main thread. A
 * sign-in suspends on a one-answer stream; a callback URL, a cancellation, a timeout or a newer
 * sign-in ends that wait through finishPending, and only then is the code exchanged and the token
 * stored. Access requests read the keychain first and refresh over HTTP when needed, with one
 * refresh per account whose result goes to all callers waiting on it. State checked before a
 * suspension may have changed after it, so ids tell an old sign-in from a newer one.
 */
#include "app/export/credentials/OAuthService.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <glib.h>

#include "app/export/credentials/OAuthRequests.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::exporting {

namespace {

const kf::Logger& serviceLog() {
  static const kf::Logger logger("OAuthService");
  return logger;
}

const kf::Logger& browserLog() {
  static const kf::Logger logger("WebAuthenticationFlow");
  return logger;
}

// Returns a reference to the one static pointer, so the getter, the setter and the destructor all
// work on the same variable.
OAuthService*& sharedService() {
  static OAuthService* service = nullptr;
  return service;
}

kf::Unexpected<OAuthError> failure(OAuthErrorKind kind, std::string payload = {}) {
  return kf::unexpected(OAuthError{.kind = kind, .payload = std::move(payload)});
}

// A refused answer's body for the log: empty when it is not UTF-8 text.
std::string loggableBody(const std::string& body) {
  // GLib also rejects text with embedded NUL bytes when it is given a length, so such a body is
  // logged as empty too.
  return g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr) ? body
                                                                                 : std::string();
}

constexpr int64_t tokenAnswerLimit = 16 * 1048576;
// The body of a refused answer is kept up to 65536 bytes because refreshAccessToken looks for
// invalid_grant in it, besides logging it.
constexpr int64_t refusedAnswerLimit = 65536;

}  // namespace

// The sign-in that waits for the browser: its answer arrives through `answer` (a callback
// URL, or nothing when it was cancelled or timed out).
struct OAuthService::PendingSignIn {
  // Tells this wait from a later one, so that a timer or a resumed coroutine does not end a
  // sign-in that is not its own.
  uint64_t id = 0;
  kf::StreamSender<std::optional<std::string>> answer;
  kf::MainTimer timeout;
};

OAuthService::OAuthService(OAuthServiceDependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

OAuthService::~OAuthService() {
  // Clears the shared pointer only while it still names this object; a service installed in its
  // place stays installed.
  if (sharedService() == this) sharedService() = nullptr;
}

OAuthService* OAuthService::shared() { return sharedService(); }

void OAuthService::setShared(OAuthService* service) { sharedService() = service; }

// Takes its arguments by value because a coroutine does not copy what a reference parameter refers
// to, and this one outlives the caller's statement while the browser is open. The checks before
// the older sign-in is ended can fail without disturbing it.
kf::Task<kf::Expected<void, OAuthError>> OAuthService::authorize(OAuthProvider provider,
                                                                 kf::Uuid destination) {
  kf::assertMain();
  if (provider.clientId.empty() || provider.clientSecret.empty() || !dependencies_.openInBrowser) {
    co_return failure(OAuthErrorKind::sessionFailed);
  }
  // A fresh random value for each attempt, compared with the callback's state to tie the answer to
  // this request.
  const std::string state = kf::Uuid::random().string();
  const std::string redirectURI = oauthRedirectURI(provider.name);
  std::optional<std::string> verifier;
  std::optional<std::string> challenge;
  if (provider.supportsPKCE) {
    // The verifier stays in this coroutine until the code exchange; only its digest travels
    // through the browser.
    verifier = makeCodeVerifier();
    if (!verifier) co_return failure(OAuthErrorKind::sessionFailed);
    challenge = codeChallenge(*verifier);
  }
  const std::optional<std::string> url = buildAuthorizeURL(provider, state, redirectURI, challenge);
  if (!url) co_return failure(OAuthErrorKind::sessionFailed);

  // One sign-in waits at a time: an older one ends as cancelled.
  if (pending_) finishPending(std::nullopt);
  auto [answers, sender] = kf::makeStream<std::optional<std::string>>();
  // Shared by all instances and counted up from 1, so an id is not reused when one sign-in
  // replaces another.
  static uint64_t lastId = 0;
  const uint64_t id = ++lastId;
  // Set before the browser is opened, because handleCallbackURL can only deliver to a sign-in that
  // is already pending.
  pending_ = std::make_shared<PendingSignIn>(PendingSignIn{.id = id, .answer = sender});
  signIns_[id] = destination;
  // Forgets the sign-in however it ends.
  class SignInEntry {
   public:
    SignInEntry(OAuthService* service, uint64_t id) : service_(service), id_(id) {}
    SignInEntry(const SignInEntry&) = delete;
    SignInEntry& operator=(const SignInEntry&) = delete;
    // Also runs when the suspended task is dropped, so no id stays behind in either collection.
    ~SignInEntry() {
      service_->signIns_.erase(id_);
      service_->abandonedSignIns_.erase(id_);
    }

   private:
    OAuthService* service_;
    uint64_t id_;
  };
  const SignInEntry entry(this, id);
  pending_->timeout =
      kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(signInTimeout), [this, id] {
        // The id test keeps a late timer from ending a newer sign-in.
        if (!pending_ || pending_->id != id) return;
        serviceLog().info("OAuth sign-in timed out");
        finishPending(std::nullopt);
      });
  if (!dependencies_.openInBrowser(*url)) {
    // No answer can come without a page, so the wait is dropped here and isSigningIn turns false
    // again.
    pending_.reset();
    browserLog().error("The sign-in page could not be opened in the web browser");
    co_return failure(OAuthErrorKind::sessionFailed);
  }
  const std::optional<std::optional<std::string>> answer = co_await answers.next();
  // finishPending has usually emptied this already; the id test spares a newer sign-in that
  // started before this coroutine resumed.
  if (pending_ && pending_->id == id) pending_.reset();
  // The outer optional is empty when the stream ended without a value, the inner one when
  // finishPending sent nothing. Both mean cancelled.
  if (!answer || !*answer) co_return failure(OAuthErrorKind::cancelled);

  const OAuthCallbackItems items = callbackItems(**answer);
  // Checked before the code is sent anywhere. A callback without a code, for example one carrying
  // only a state, ends with the same error as a wrong state.
  if (!items.code || !items.state || *items.state != state) {
    co_return failure(OAuthErrorKind::stateMismatch);
  }
  const TokenResult token =
      co_await exchangeCodeForToken(provider, *items.code, redirectURI, verifier);
  if (!token) co_return kf::unexpected(token.error());
  // The destination may have been cancelled during the exchange, when nothing was pending any
  // more. There is no suspension between this test and the save, so a cancellation cannot slip in
  // between.
  if (abandonedSignIns_.contains(id)) co_return failure(OAuthErrorKind::cancelled);
  saveToken(*token, provider, destination);
  serviceLog().info("OAuth connected: {} for {}", provider.name, destination.string());
  co_return kf::Expected<void, OAuthError>{};
}

void OAuthService::cancelSignIn() {
  kf::assertMain();
  // Reaches only a sign-in still waiting for the browser; one already exchanging its code has left
  // pending_ and goes on.
  if (pending_) finishPending(std::nullopt);
}

void OAuthService::cancelSignIn(const kf::Uuid& destination) {
  kf::assertMain();
  // Goes through all entries, since one destination may have an older sign-in exchanging its code
  // while a newer one waits. The mark covers the first case, finishPending the second.
  for (const auto& [id, signingIn] : signIns_) {
    if (signingIn != destination) continue;
    abandonedSignIns_.insert(id);
    if (pending_ && pending_->id == id) finishPending(std::nullopt);
  }
}

bool OAuthService::handleCallbackURL(std::string_view url) {
  kf::assertMain();
  if (!isOAuthCallbackURL(url)) return false;
  if (!pending_) {
    serviceLog().info("OAuth callback arrived with no sign-in waiting");
    return true;
  }
  // The state is not compared here; authorize does that when it resumes with the URL.
  finishPending(std::string(url));
  return true;
}

void OAuthService::finishPending(std::optional<std::string> callbackURL) {
  // Needs a pending sign-in, which callers check first. Emptying the member before sending means
  // code run by the answer sees no sign-in waiting, while the local pointer keeps the object alive
  // to the end.
  const std::shared_ptr<PendingSignIn> pending = std::exchange(pending_, nullptr);
  pending->timeout.cancel();
  (void)pending->answer.send(std::move(callbackURL));
  pending->answer.finish();
}

net::HttpRequest OAuthService::tokenRequest(
    const OAuthProvider& provider,
    const std::vector<std::pair<std::string, std::string>>& parameters) const {
  return {.url = provider.tokenURL,
          .policy = dependencies_.policy,
          .maxBytes = tokenAnswerLimit,
          .timeout = 30,
          .headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                      {"Accept", "application/json"}},
          .method = "POST",
          .body = formEncodedPairs(parameters),
          .errorBodyLimit = refusedAnswerLimit};
}

// The reference parameters live in the frame of authorize, which stays suspended until this ends.
kf::Task<OAuthService::TokenResult> OAuthService::exchangeCodeForToken(
    const OAuthProvider& provider, const std::string& code, const std::string& redirectURI,
    const std::optional<std::string>& verifier) {
  std::vector<std::pair<std::string, std::string>> parameters{
      {"client_id", provider.clientId},
      {"client_secret", provider.clientSecret},
      {"code", code},
      {"redirect_uri", redirectURI}};
  if (provider.name != "todoist") parameters.emplace_back("grant_type", "authorization_code");
  if (verifier) parameters.emplace_back("code_verifier", *verifier);
  if (!net::hostOfWebURL(provider.tokenURL)) co_return failure(OAuthErrorKind::tokenExchangeFailed);

  const net::HttpResult answer =
      co_await dependencies_.http->fetch(tokenRequest(provider, parameters));
  // A refusal or an unusable address is a failed exchange; other errors pass on their description
  // as transport, which the user then reads unchanged.
  if (!answer) {
    const net::HttpError& error = answer.error();
    if (error.kind == net::HttpErrorKind::badStatus) {
      serviceLog().error("Token exchange failed ({}): {}", error.status, loggableBody(error.body));
      co_return failure(OAuthErrorKind::tokenExchangeFailed);
    }
    if (error.kind == net::HttpErrorKind::invalidURL) {
      co_return failure(OAuthErrorKind::tokenExchangeFailed);
    }
    co_return failure(OAuthErrorKind::transport, error.description);
  }
  // The clock is read after the answer arrives: with now at 1000 and expires_in 3600 the token
  // expires at 4600, and is due for refresh from 4300.
  std::optional<OAuthTokenData> token = tokenFromResponse(answer->body, dependencies_.clock->now());
  if (!token) co_return failure(OAuthErrorKind::tokenExchangeFailed);
  co_return std::move(*token);
}

kf::Task<OAuthService::TokenResult> OAuthService::refreshAccessToken(
    const OAuthProvider& provider, const std::string& refreshToken) {
  const std::vector<std::pair<std::string, std::string>> parameters{
      {"client_id", provider.clientId},
      {"client_secret", provider.clientSecret},
      {"refresh_token", refreshToken},
      {"grant_type", "refresh_token"}};
  if (!net::hostOfWebURL(provider.tokenURL)) {
    co_return failure(OAuthErrorKind::refreshRejected, provider.name);
  }
  const net::HttpResult answer =
      co_await dependencies_.http->fetch(tokenRequest(provider, parameters));
  if (!answer) {
    const net::HttpError& error = answer.error();
    if (error.kind == net::HttpErrorKind::badStatus) {
      serviceLog().error("Token refresh rejected ({}): {}", error.status, loggableBody(error.body));
      // A refresh token the service no longer honours is answered 400 "invalid_grant".
      if (error.status == 401 || error.status == 403 ||
          (error.status == 400 && isInvalidGrantAnswer(error.body))) {
        co_return failure(OAuthErrorKind::refreshRejected, provider.name);
      }
      co_return failure(OAuthErrorKind::networkError,
                        "Server returned " + std::to_string(error.status));
    }
    if (error.kind == net::HttpErrorKind::invalidURL) {
      co_return failure(OAuthErrorKind::refreshRejected, provider.name);
    }
    serviceLog().error("Network error during token refresh: {}", error.description);
    co_return failure(OAuthErrorKind::networkError, error.description);
  }
  std::optional<OAuthTokenData> token = tokenFromResponse(answer->body, dependencies_.clock->now());
  // A successful status with an unreadable token counts as a refusal, so the stored token is
  // dropped as well.
  if (!token) co_return failure(OAuthErrorKind::refreshRejected, provider.name);
  // An answer may leave out the refresh token when the old one stays valid. Without this line the
  // save would lose it, and the next expiry would force a new sign-in.
  if (!token->refreshToken) token->refreshToken = refreshToken;
  co_return std::move(*token);
}

kf::Task<kf::Expected<std::string, OAuthError>> OAuthService::validAccessToken(
    OAuthProvider provider, kf::Uuid destination, TokenRefresh refresh) {
  kf::assertMain();
  const std::optional<OAuthTokenData> stored = loadToken(provider, destination);
  if (!stored) co_return failure(OAuthErrorKind::notConnected);
  if (refresh == TokenRefresh::whenDue && !stored->isExpired(dependencies_.clock->now())) {
    co_return stored->accessToken;
  }
  // Nothing can renew this token, so it is deleted and later calls report notConnected.
  if (!stored->refreshToken) {
    disconnect(provider, destination);
    co_return failure(OAuthErrorKind::tokenExpired, provider.name);
  }
  const std::string account = oauthAccount(provider.name, destination);
  // Joins the running refresh instead of sending a second request with the same refresh token. A
  // stream that closes without a value means the refreshing call was dropped.
  if (const auto running = refreshWaiters_.find(account); running != refreshWaiters_.end()) {
    auto [results, sender] = kf::makeStream<AccessResult>();
    running->second.push_back(sender);
    std::optional<AccessResult> shared = co_await results.next();
    if (!shared) co_return failure(OAuthErrorKind::cancelled);
    co_return std::move(*shared);
  }
  // Creates an empty list, whose presence marks the refresh as running. No suspension lies between
  // the lookup and this line, so two calls cannot both start one.
  refreshWaiters_[account];
  // Whatever ends this call (its result, or the task being dropped), the waiters hear of it.
  struct WaiterRelease {
    OAuthService* service;
    std::string account;
    std::optional<AccessResult> result;
    ~WaiterRelease() {
      const auto found = service->refreshWaiters_.find(account);
      if (found == service->refreshWaiters_.end()) return;
      // The list is taken out and erased before anyone is told, so a waiter that asks again starts
      // a new refresh rather than joining a finished one.
      std::vector<kf::StreamSender<AccessResult>> waiters = std::move(found->second);
      service->refreshWaiters_.erase(found);
      for (const auto& waiter : waiters) {
        if (result) (void)waiter.send(*result);
        waiter.finish();
      }
    }
  } release{.service = this, .account = account, .result = std::nullopt};
  AccessResult result = co_await refreshAndStore(provider, destination, *stored);
  // Must be set before returning, because the destructor of release sends it; left empty, waiters
  // would end as cancelled.
  release.result = result;
  co_return result;
}

// Needs stored.refreshToken to be present, which validAccessToken has checked.
kf::Task<kf::Expected<std::string, OAuthError>> OAuthService::refreshAndStore(
    const OAuthProvider& provider, const kf::Uuid& destination, const OAuthTokenData& stored) {
  const TokenResult refreshed = co_await refreshAccessToken(provider, *stored.refreshToken);
  if (refreshed) {
    saveToken(*refreshed, provider, destination);
    co_return refreshed->accessToken;
  }
  // A network failure keeps the token for the next try; a refusal forgets it.
  if (refreshed.error().kind != OAuthErrorKind::networkError) disconnect(provider, destination);
  co_return kf::unexpected(refreshed.error());
}

std::optional<OAuthTokenData> OAuthService::loadToken(const OAuthProvider& provider,
                                                      const kf::Uuid& destination) const {
  const std::optional<std::string> bytes =
      dependencies_.keychain->load(oauthAccount(provider.name, destination));
  // Missing and undecodable tokens look alike to callers: validAccessToken answers notConnected
  // for both.
  if (!bytes) return std::nullopt;
  return OAuthTokenData::fromJSON(*bytes);
}

void OAuthService::saveToken(const OAuthTokenData& token, const OAuthProvider& provider,
                             const kf::Uuid& destination) {
  const std::string json = token.json();
  // An empty text means the token could not be written as JSON; the entry already in the keychain
  // is left alone.
  if (json.empty()) return;
  (void)dependencies_.keychain->save(oauthAccount(provider.name, destination), json);
}

void OAuthService::disconnect(const OAuthProvider& provider, const kf::Uuid& destination) {
  (void)dependencies_.keychain->remove(oauthAccount(provider.name, destination));
  serviceLog().info("OAuth disconnected: {} for {}", provider.name, destination.string());
}

}  // namespace kestrow::exporting
