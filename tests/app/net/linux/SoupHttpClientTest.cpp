/*
 * Sends requests through SoupHttpClient to HTTP servers on loopback addresses and checks the
 * answer or the kind of error that comes back. The fixture turns the client's coroutine into a
 * plain call by running the main loop until a result is there. Routes are set on the server before
 * the request, and a scripted resolver decides what host names lead to. After the request, the
 * servers' counters and recorded requests show what really went over the wire, which matters most
 * where a request must not be sent at all.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/net/linux/SoupHttpClient.h"
#include "platform/base/Fs.h"
#include "platform/base/Task.h"
#include "tests/app/net/linux/LoopbackHttp.h"

namespace kestrow::platform {
namespace {

using net::HttpErrorKind;
using net::test::LoopbackServer;

// Members are built in the order written and destroyed in reverse, so the scripted resolver is in
// place before the server and the client exist and outlives both.
class SoupHttpClientTest : public ::testing::Test {
 protected:
  // Runs one request to its end on the main loop.
  net::HttpResult fetch(net::HttpRequest request) {
    // Empty until the coroutine ends, so has_value() serves as the signal to stop the loop. The
    // coroutine refers to this variable and to the request parameter, which is why the loop runs
    // here, while both are alive.
    std::optional<net::HttpResult> result;
    kf::spawnMain([&]() -> kf::Task<void> { result = co_await client.fetch(std::move(request)); });
    EXPECT_TRUE(net::test::runLoopUntil([&] { return result.has_value(); }));
    // A request that never ended turns into an ordinary error, so the calling test fails on its
    // own check and does not read an empty optional.
    return result.value_or(kf::unexpected(net::HttpError{.description = "never ended"}));
  }
  net::HttpRequest request(const std::string& url) {
    // The policy names the server's address and port. Tests whose redirects lead to a different
    // port replace it with one built without a port.
    return {.url = url, .policy = net::test::loopbackPolicy({{127, 0, 0, 1}}, server.port())};
  }

  net::test::FakeResolverScope resolver;
  LoopbackServer server;
  SoupHttpClient client;
};

TEST_F(SoupHttpClientTest, fetchesABodyWithItsTypeAndFollowsARedirect) {
  server.on("/a.png", {.contentType = "image/png", .body = "PNGDATA"});
  server.on("/moved", {.status = 302, .location = "/a.png"});
  // The result describes the last answer of the chain: status 200 and not 302, and a finalURL made
  // absolute from the relative location "/a.png".
  const auto result = fetch(request(server.url("/moved")));
  ASSERT_TRUE(result) << result.error().description;
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, "PNGDATA");
  EXPECT_EQ(result->contentType, "image/png");
  EXPECT_EQ(result->finalURL, server.url("/a.png"));
}

// Each route redirects to a host outside the policy in its own way: a literal address, a name that
// resolves to a forbidden address, and a name whose address changes between two lookups. The first
// request goes to an admitted host each time, so the refusal has to come from checking the
// redirect.
TEST_F(SoupHttpClientTest, refusesHostsAndRedirectsThePolicyRulesOut) {
  LoopbackServer second("127.0.0.2");
  ASSERT_NE(second.port(), 0);
  second.on("/x", {.body = "second"});
  resolver.map("second.test", {"127.0.0.2"});
  // Resolves to the admitted address first, then (when the client connects) to the other one.
  resolver.map("rebind.test", {"127.0.0.1", "127.0.0.2"});
  server.on("/private", {.status = 302, .location = "http://10.0.0.1/x"});
  server.on("/named", {.status = 302, .location = second.url("/x").replace(7, 9, "second.test")});
  server.on("/rebind", {.status = 307,
                        .location = "http://rebind.test:" + std::to_string(second.port()) + "/x"});
  for (const char* path : {"/private", "/named", "/rebind"}) {
    SCOPED_TRACE(path);
    net::HttpRequest asked = request(server.url(path));
    // Built without a port, so it is the address that rules the targets out and not their
    // differing port.
    asked.policy = net::test::loopbackPolicy({{127, 0, 0, 1}});
    const auto result = fetch(std::move(asked));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::nonPublicHost) << result.error().description;
  }
  EXPECT_EQ(second.totalRequests(), 0);
  EXPECT_EQ(resolver.lookups("rebind.test"), 2);
}

TEST_F(SoupHttpClientTest, thePublicPolicyRefusesLoopbackInEveryForm) {
  server.on("/a.png", {.contentType = "image/png", .body = "PNGDATA"});
  // A name the resolver maps to loopback is refused through its address.
  resolver.map("loopback.test", {"127.0.0.1"});
  const std::string port = std::to_string(server.port());
  for (const char* host : {"127.0.0.1", "localhost", "[::1]", "loopback.test"}) {
    SCOPED_TRACE(host);
    // No policy is set, so the default one of HttpRequest applies. The server listens and has the
    // route, so only the policy stands in the way.
    const auto result = fetch({.url = std::string("http://") + host + ":" + port + "/a.png"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::nonPublicHost) << result.error().description;
  }
  // Names to the host rule that glibc would read as 127.0.0.1: GLib's resolution refuses
  // numbers-and-dots forms that are not standard literals, whatever the resolver.
  resolver.map("127.1", {"127.0.0.1"});
  for (const char* host : {"127.1", "2130706433", "0x7f.1"}) {
    SCOPED_TRACE(host);
    const auto result = fetch({.url = std::string("http://") + host + ":" + port + "/a.png"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::transport) << result.error().description;
  }
  // Covers all seven attempts above, whichever step refused them.
  EXPECT_EQ(server.totalRequests(), 0);
}

TEST_F(SoupHttpClientTest, failsOnErrorStatusesLimitsAndRedirectLoops) {
  server.on("/gone", {.status = 404, .contentType = "text/html", .body = "<h1>Not found</h1>"});
  server.on("/big", {.contentType = "image/png", .body = std::string(101, 'x')});
  server.on("/exact", {.contentType = "image/png", .body = std::string(100, 'x')});
  server.on("/loop", {.status = 301, .location = "/loop"});
  server.on("/ftp", {.status = 302, .location = "ftp://example.com/x"});
  struct Case {
    const char* path;
    // Empty for a path that must succeed.
    std::optional<HttpErrorKind> failure;
  };
  // The limit is inclusive: with maxBytes at 100, the 100 bytes of "/exact" pass and the 101 of
  // "/big" fail. "/missing" has no route, and the answer to it counts as a bad status like the 404
  // of "/gone". A redirect to another scheme is an invalid URL.
  const Case cases[] = {
      {"/gone", HttpErrorKind::badStatus},        {"/missing", HttpErrorKind::badStatus},
      {"/big", HttpErrorKind::tooLarge},          {"/exact", std::nullopt},
      {"/loop", HttpErrorKind::tooManyRedirects}, {"/ftp", HttpErrorKind::invalidURL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    net::HttpRequest asked = request(server.url(c.path));
    asked.maxBytes = 100;
    const auto result = fetch(std::move(asked));
    if (!c.failure) {
      ASSERT_TRUE(result) << result.error().description;
      EXPECT_EQ(result->byteCount, 100);
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, *c.failure) << result.error().description;
  }
  // The first request and five followed redirects make 6; the redirect in the sixth answer is the
  // one refused.
  EXPECT_EQ(server.requests("/loop"), 6);
  EXPECT_EQ(fetch(request("file:///etc/passwd")).error().kind, HttpErrorKind::invalidURL);
}

TEST_F(SoupHttpClientTest, keepsTheFirstBytesWhenAskedToTruncate) {
  // The body has 154 bytes, so the limit of 150 cuts off exactly "tail". In this mode a body over
  // the limit is a success, where the default reports tooLarge.
  server.on("/page", {.contentType = "text/html", .body = std::string(150, 'a') + "tail"});
  net::HttpRequest asked = request(server.url("/page"));
  asked.maxBytes = 150;
  asked.overLimit = net::OverLimit::truncate;
  const auto result = fetch(std::move(asked));
  ASSERT_TRUE(result) << result.error().description;
  EXPECT_EQ(result->body, std::string(150, 'a'));
}

TEST_F(SoupHttpClientTest, timesOutASilentServer) {
  server.on("/silent", {.silent = true});
  net::HttpRequest asked = request(server.url("/silent"));
  // Kept short because the test waits out the whole time. The error has its own kind, so callers
  // can tell a timeout from other transport failures.
  asked.timeout = 0.3;
  const auto result = fetch(std::move(asked));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::timedOut);
}

TEST_F(SoupHttpClientTest, writesTheBodyToANewFileAndRemovesItOnFailure) {
  // The process id in the name keeps test runs that overlap from sharing a folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kestrow-http-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  server.on("/a.png", {.contentType = "image/png", .body = "PNGDATA"});
  server.on("/big", {.contentType = "image/png", .body = std::string(200, 'x')});

  net::HttpRequest stored = request(server.url("/a.png"));
  stored.bodyFile = folder / "a.part";
  const auto result = fetch(stored);
  ASSERT_TRUE(result) << result.error().description;
  // The bytes went to the file, so the body in memory stays empty.
  EXPECT_TRUE(result->body.empty());
  EXPECT_EQ(kf::readFile(folder / "a.part").value_or(""), "PNGDATA");

  // An existing file is never written over.
  const auto again = fetch(stored);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, HttpErrorKind::transport);
  // The second request failed on a file it had not created, so its cleanup must leave that file
  // and its content alone.
  EXPECT_EQ(kf::readFile(folder / "a.part").value_or(""), "PNGDATA");

  net::HttpRequest tooBig = request(server.url("/big"));
  tooBig.bodyFile = folder / "big.part";
  // The 200 bytes of "/big" exceed this limit, and the failed request must not leave a partial
  // file behind.
  tooBig.maxBytes = 100;
  EXPECT_FALSE(fetch(tooBig));
  EXPECT_FALSE(std::filesystem::exists(folder / "big.part"));
  std::filesystem::remove_all(folder);
}

TEST_F(SoupHttpClientTest, postsABodyAndKeepsARefusedAnswersBodyWhenAsked) {
  server.on(
      "/token",
      {.status = 400, .contentType = "application/json", .body = R"({"error":"invalid_grant"})"});
  net::HttpRequest post = request(server.url("/token"));
  post.method = "POST";
  post.body = "code=a%2Bb&x=1";
  post.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // Keeps the first 8 bytes of the refused answer: the brace, the quoted word "error" and nothing
  // more. A longer error body is cut and does not change the kind of the error.
  post.errorBodyLimit = 8;
  const auto refused = fetch(post);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::badStatus);
  EXPECT_EQ(refused.error().status, 400);
  EXPECT_EQ(refused.error().body, R"({"error")");
  // An absent header reads as an empty string.
  EXPECT_EQ(refused.error().retryAfter, "");
  const auto asked = server.lastRequest("/token");
  EXPECT_EQ(asked.method, "POST");
  // The "%2B" arrives as it was given: the client sends the body without encoding it again.
  EXPECT_EQ(asked.body, "code=a%2Bb&x=1");
  EXPECT_EQ(asked.headers.at("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(SoupHttpClientTest, aRefusedAnswerCarriesItsRetryAfter) {
  server.on("/busy", {.status = 429, .body = "slow down", .retryAfter = "1.5"});
  net::HttpRequest patch = request(server.url("/busy"));
  patch.method = "PATCH";
  patch.body = "{}";
  const auto refused = fetch(patch);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, 429);
  // The value stays text, so the fraction in "1.5" is kept and reading it is left to the caller.
  EXPECT_EQ(refused.error().retryAfter, "1.5");
  EXPECT_EQ(server.lastRequest("/busy").method, "PATCH");
  EXPECT_EQ(server.lastRequest("/busy").body, "{}");
}

TEST_F(SoupHttpClientTest, aRedirectKeepsCredentialsWithTheirOriginAndTurnsA303IntoAGet) {
  // A second server differs from the fixture's in its port, which is enough to make it another
  // origin.
  LoopbackServer other;
  ASSERT_NE(other.port(), 0);
  other.on("/x", {.body = "other"});
  server.on("/x", {.body = "same"});
  server.on("/elsewhere", {.status = 307, .location = other.url("/x")});
  server.on("/here", {.status = 303, .location = "/x"});
  for (const char* path : {"/elsewhere", "/here"}) {
    SCOPED_TRACE(path);
    net::HttpRequest asked = request(server.url(path));
    // One redirect leads to the other server's port, so the policy must not be tied to a single
    // port.
    asked.policy = net::test::loopbackPolicy({{127, 0, 0, 1}});
    asked.method = "POST";
    asked.body = "a=1";
    asked.headers = {{"Authorization", "Bearer T"}};
    ASSERT_TRUE(fetch(asked));
  }
  // A 307 repeats the method and the body, but the Authorization header is dropped because the
  // origin changed.
  const auto crossed = other.lastRequest("/x");
  EXPECT_EQ(crossed.method, "POST");
  EXPECT_EQ(crossed.body, "a=1");
  EXPECT_EQ(crossed.headers.count("authorization"), 0U);
  // A 303 turns the POST into a GET without a body. The origin is the same, so the Authorization
  // header stays.
  const auto stayed = server.lastRequest("/x");
  EXPECT_EQ(stayed.method, "GET");
  EXPECT_EQ(stayed.body, "");
  EXPECT_EQ(stayed.headers.at("authorization"), "Bearer T");
}

}  // namespace
}  // namespace kestrow::platform
