// A whole sign-in against a loopback stand-in of the provider: the "browser" fetches the
// authorisation page, follows its redirect to the kestrow: callback, and the token lands in the
// real keyring.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "app/export/credentials/OAuthService.h"
#include "app/export/credentials/linux/LibsecretKeychain.h"
#include "app/net/linux/SoupHttpClient.h"
#include "tests/app/net/linux/LoopbackHttp.h"

namespace kestrow::platform {
namespace {

using exporting::OAuthService;

// Plays the user's browser: asks for the page without following redirects and hands the
// Location it is sent to the service, as the desktop would hand a kestrow: link.
class LoopbackBrowser {
 public:
  LoopbackBrowser() : session_(soup_session_new()) {}
  ~LoopbackBrowser() { g_object_unref(session_); }
  // The destructor drops the one reference to the session, so a copy would drop it twice.
  LoopbackBrowser(const LoopbackBrowser&) = delete;
  LoopbackBrowser& operator=(const LoopbackBrowser&) = delete;

  // Starts the visit and returns at once; true means that the request is under way, not that the
  // page has answered. The callback reaches the service later, from the main loop.
  bool open(const std::string& url, OAuthService& service) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    // libsoup returns null for a URL it cannot parse.
    if (message == nullptr) return false;
    // Keeps the 302 as the final response, so that its Location can be read. The target is a
    // kestrow: link, which is not for an HTTP client to fetch.
    soup_message_set_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    struct Visit {
      OAuthService* service;
      SoupMessage* message;
    };
    // Lives on the heap because the request ends after open has returned. The callback deletes it
    // and drops the reference to the message.
    auto* visit = new Visit{&service, message};
    soup_session_send_and_read_async(
        session_, message, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* visit = static_cast<Visit*>(data);
          // The body and a possible error are of no interest here; the outcome shows in the
          // Location header, which is absent if the visit failed.
          GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
          if (body != nullptr) g_bytes_unref(body);
          const char* location = soup_message_headers_get_one(
              soup_message_get_response_headers(visit->message), "Location");
          // The string belongs to the message's headers, so it must be used before the message is
          // released.
          if (location != nullptr) visit->service->handleCallbackURL(location);
          g_object_unref(visit->message);
          delete visit;
        },
        visit);
    return true;
  }

 private:
  SoupSession* session_;
};

TEST(SignInEndToEnd, storesTheTokenInTheKeyringUnderTheDestinationsAccount) {
  net::test::LoopbackServer provider;
  ASSERT_NE(provider.port(), 0);
  // The token route has to exist before the sign-in starts, as the exchange follows the callback
  // without a further step from the test.
  provider.on("/oauth/access_token",
              {.contentType = "application/json",
               .body = R"({"access_token":"AT-1","refresh_token":"RT-1","expires_in":3600})"});
  LibsecretKeychain keychain;
  LoopbackBrowser browser;
  // The opener below needs the service, but it is itself an argument of the service's constructor.
  // It therefore captures this pointer by reference, and the pointer is set before authorize can
  // call the opener.
  OAuthService* serviceRef = nullptr;
  OAuthService service(
      {.keychain = &keychain,
       .http = &SoupHttpClient::shared(),
       .policy = net::test::loopbackPolicy({{127, 0, 0, 1}}, provider.port()),
       .openInBrowser = [&](const std::string& url) {
         // The stand-in provider sends the browser back with a code and the
         // state it was given.
         const size_t at = url.find("&state=");
         // "&state=" has 7 characters, and a UUID written with hyphens has 36.
         const std::string state = url.substr(at + 7, 36);
         // The redirect can be set up no earlier than here, because the state is made anew for the
         // sign-in; it must be in place before the browser asks for the page.
         provider.on(
             "/oauth/authorize",
             {.status = 302, .location = "kestrow://oauth/todoist?code=a%2Bb%26c&state=" + state});
         return browser.open(url, *serviceRef);
       }});
  serviceRef = &service;
  exporting::OAuthProvider todoist =
      exporting::todoistProvider({.todoistOAuth = provider.url("/oauth")});
  todoist.clientId = "0123456789abcdef0123456789abcdef";
  todoist.clientSecret = "fedcba9876543210fedcba9876543210";
  const kf::Uuid destination = kf::Uuid::random();

  std::optional<kf::Expected<void, exporting::OAuthError>> result;
  kf::spawnMain(
      [&]() -> kf::Task<void> { result = co_await service.authorize(todoist, destination); });
  // The opener, the browser's callback and the exchange run while this loop turns; the test itself
  // just waits for the result.
  ASSERT_TRUE(net::test::runLoopUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(*result) << result->error().description();

  EXPECT_EQ(provider.requests("/oauth/authorize"), 1);
  const auto exchange = provider.lastRequest("/oauth/access_token");
  EXPECT_EQ(exchange.method, "POST");
  EXPECT_EQ(exchange.headers.at("content-type"), "application/x-www-form-urlencoded");
  // Compares the raw body, so it shows the encoding on the wire: the code was decoded from the
  // callback and encoded again with both escapes.
  EXPECT_NE(exchange.body.find("code=a%2Bb%26c"), std::string::npos) << exchange.body;
  EXPECT_EQ(exchange.headers.count("authorization"), 0U);

  // The account name is spelled out instead of computed, which pins the format: with another one,
  // tokens already stored would no longer be found.
  const auto stored = keychain.load("oauth-todoist-" + destination.string());
  ASSERT_TRUE(stored);
  const auto token = exporting::OAuthTokenData::fromJSON(*stored);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->accessToken, "AT-1");
  EXPECT_EQ(token->refreshToken, "RT-1");

  // A refresh goes to the same stand-in, and its answer replaces the item.
  provider.on("/oauth/access_token",
              {.contentType = "application/json", .body = R"({"access_token":"AT-2"})"});
  std::optional<kf::Expected<std::string, exporting::OAuthError>> access;
  kf::spawnMain([&]() -> kf::Task<void> {
    // The first token has 3600 seconds to live and is not due, so the refresh has to be forced.
    access =
        co_await service.validAccessToken(todoist, destination, exporting::TokenRefresh::forced);
  });
  ASSERT_TRUE(net::test::runLoopUntil([&] { return access.has_value(); }));
  ASSERT_TRUE(*access) << access->error().description();
  EXPECT_EQ(**access, "AT-2");
  // The second answer carries no refresh token, so the one from the sign-in must still be stored.
  EXPECT_EQ(service.loadToken(todoist, destination)->refreshToken, "RT-1");
  // Takes the item out of the real keyring again, and the result confirms that it was stored under
  // this name.
  EXPECT_TRUE(keychain.remove("oauth-todoist-" + destination.string()));
}

}  // namespace
}  // namespace kestrow::platform
