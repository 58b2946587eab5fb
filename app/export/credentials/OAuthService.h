#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/credentials/KeychainService.h"
#include "app/export/credentials/OAuthTypes.h"
#include "app/net/HttpClient.h"
#include "platform/base/Clock.h"
#include "platform/base/Expected.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

// What the service works with. The keychain, the client and the clock are borrowed and must
// outlive the service.
struct OAuthServiceDependencies {
  KeychainService* keychain = nullptr;
  net::HttpClient* http = nullptr;
  // Which hosts the token requests may reach (the public network in the program).
  net::HostPolicy policy = net::HostPolicy::publicHosts();
  // Opens the authorisation page in the user's web browser; false when it cannot.
  std::function<bool(const std::string& url)> openInBrowser;
  const kf::Clock* clock = &kf::systemClock();
};

enum class TokenRefresh {
  // Refreshed only in the token's last five minutes.
  whenDue,
  // Refreshed now: the service has just refused the token.
  forced,
};

// Signs export destinations in to a web service with the OAuth 2 authorisation-code flow
// (PKCE when the provider has it) in the user's browser, keeps each destination's token in
// the keychain under "oauth-<provider>-<uuid>", hands out valid access tokens, refreshing them
// when due, and forgets them on disconnect or when the service refuses them.
//
// The browser returns to "kestrow://oauth/<provider>?…", which the application hands to
// `handleCallbackURL`. Codes, tokens and secrets are never logged. Main thread.
class OAuthService {
 public:
  // How long a sign-in waits for the browser's answer.
  static constexpr double signInTimeout = 300;

  explicit OAuthService(OAuthServiceDependencies dependencies);
  ~OAuthService();
  OAuthService(const OAuthService&) = delete;
  OAuthService& operator=(const OAuthService&) = delete;

  // The program's service, installed at launch; null before (and in tests that install none).
  [[nodiscard]] static OAuthService* shared();
  static void setShared(OAuthService* service);

  // Opens the provider's sign-in page and waits for its answer, then exchanges the code and
  // stores the token, replacing an earlier one. Ends with `cancelled` on `cancelSignIn`, when
  // `signInTimeout` passes, or when a newer sign-in starts. Any failure keeps the stored
  // token as it was.
  [[nodiscard]] kf::Task<kf::Expected<void, OAuthError>> authorize(OAuthProvider provider,
                                                                   kf::Uuid destination);
  // Ends the sign-in that is waiting, if any, with `cancelled`.
  void cancelSignIn();
  // Ends the destination's sign-in, waiting or exchanging its code, with `cancelled` and
  // stores nothing for it (the destination was removed).
  void cancelSignIn(const kf::Uuid& destination);
  [[nodiscard]] bool isSigningIn() const { return pending_ != nullptr; }
  // Hands a "kestrow://oauth/…" URL to the waiting sign-in. True when the URL is a sign-in
  // callback (taken, even when no sign-in waits for it); false for any other URL.
  bool handleCallbackURL(std::string_view url);

  // A valid access token for the destination, refreshed when due or `forced`. Concurrent
  // calls for one account share one refresh.
  [[nodiscard]] kf::Task<kf::Expected<std::string, OAuthError>> validAccessToken(
      OAuthProvider provider, kf::Uuid destination, TokenRefresh refresh = TokenRefresh::whenDue);

  // The stored token; nothing when none is stored or it does not decode. The "connected"
  // test of a destination.
  [[nodiscard]] std::optional<OAuthTokenData> loadToken(const OAuthProvider& provider,
                                                        const kf::Uuid& destination) const;
  // Deletes the stored token (whether or not there was one) and logs it.
  void disconnect(const OAuthProvider& provider, const kf::Uuid& destination);

 private:
  using TokenResult = kf::Expected<OAuthTokenData, OAuthError>;
  using AccessResult = kf::Expected<std::string, OAuthError>;
  struct PendingSignIn;

  void saveToken(const OAuthTokenData& token, const OAuthProvider& provider,
                 const kf::Uuid& destination);
  [[nodiscard]] net::HttpRequest tokenRequest(
      const OAuthProvider& provider,
      const std::vector<std::pair<std::string, std::string>>& parameters) const;
  [[nodiscard]] kf::Task<TokenResult> exchangeCodeForToken(
      const OAuthProvider& provider, const std::string& code, const std::string& redirectURI,
      const std::optional<std::string>& verifier);
  [[nodiscard]] kf::Task<TokenResult> refreshAccessToken(const OAuthProvider& provider,
                                                         const std::string& refreshToken);
  [[nodiscard]] kf::Task<AccessResult> refreshAndStore(const OAuthProvider& provider,
                                                       const kf::Uuid& destination,
                                                       const OAuthTokenData& stored);
  void finishPending(std::optional<std::string> callbackURL);

  OAuthServiceDependencies dependencies_;
  std::shared_ptr<PendingSignIn> pending_;
  // The sign-ins under way by id, and those abandoned before their token was stored.
  std::map<uint64_t, kf::Uuid> signIns_;
  std::set<uint64_t> abandonedSignIns_;
  // The callers waiting for a refresh already under way, by account.
  std::map<std::string, std::vector<kf::StreamSender<AccessResult>>> refreshWaiters_;
};

}  // namespace kestrow::exporting
