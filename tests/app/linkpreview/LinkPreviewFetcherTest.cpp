/*
 * Runs the fetcher over real HTTP against a server on the loopback address and checks the page
 * data, the image rules, the refusals and the time limit. Each test registers its responses first,
 * then calls the fixture's fetch(), which turns the asynchronous call into a blocking one by
 * running the main loop. Since loopback is not a public host, the shared fetcher needs a policy
 * that admits it. Request counts and captured log lines show what was skipped, not just what came
 * back.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/linkpreview/LinkPreviewFetcher.h"
#include "app/net/linux/SoupHttpClient.h"
#include "platform/base/Log.h"
#include "tests/app/net/linux/LoopbackHttp.h"

namespace kestrow::linkpreview {
namespace {

using net::test::LoopbackServer;

// Only the eight signature bytes are real; the filler brings the body to the exact size a test
// needs.
std::string pngBytes(size_t size) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  bytes.resize(size, 'x');
  return bytes;
}

class LinkPreviewFetcherTest : public ::testing::Test {
 protected:
  LinkPreviewFetchOutcome fetch(LinkPreviewFetcher& fetcher, const std::string& url,
                                FinalHostCheck check = {}) {
    std::optional<LinkPreviewFetchOutcome> outcome;
    // The task writes to a local by reference, so the loop has to run here until the outcome is
    // set. If it does not arrive, the default error returned below lets the caller fail on an
    // ordinary outcome instead of an empty optional.
    kf::spawnMain([&]() -> kf::Task<void> { outcome = co_await fetcher.fetch(url, check); });
    EXPECT_TRUE(net::test::runLoopUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(kf::unexpected(LinkPreviewFetchError{}));
  }

  net::test::FakeResolverScope resolver;
  LoopbackServer server;
  // The fetcher is built on the client, so the client is declared first and destroyed after it.
  platform::SoupHttpClient client;
  LinkPreviewFetcher fetcher{client, 12, net::test::loopbackPolicy()};
};

TEST_F(LinkPreviewFetcherTest, readsTheTitleImageAndVideoOfAPage) {
  server.on("/page", {.contentType = "text/html",
                      .body = "<meta property=\"og:title\" content=\"Story\">"
                              "<meta property=\"og:image\" content=\"/cover.png\">"
                              "<meta property=\"og:video\" content=\"/clip.mp4\">"});
  server.on("/cover.png", {.contentType = "image/png", .body = pngBytes(64)});
  // The relative image and video addresses are resolved against this page, which is why the video
  // is expected as a full server address.
  const auto outcome = fetch(fetcher, server.url("/page"));
  ASSERT_TRUE(outcome) << outcome.error().description;
  EXPECT_EQ(outcome->title, "Story");
  EXPECT_EQ(outcome->hostname, "127.0.0.1");
  EXPECT_TRUE(outcome->isVideo);
  EXPECT_EQ(outcome->remoteVideoURL, server.url("/clip.mp4"));
  EXPECT_EQ(outcome->imageData, pngBytes(64));
  // The default icon is asked for and is missing.
  EXPECT_EQ(outcome->iconData, std::nullopt);
  EXPECT_EQ(server.requests("/favicon.ico"), 1);
}

TEST_F(LinkPreviewFetcherTest, aTitleOnlyPageHasNoImageAndIconsMustBeAllowlisted) {
  server.on("/page", {.contentType = "text/html",
                      .body = "<title>Only words</title><link rel=icon href=/i.ico>"});
  // The explicit length of 4 keeps the zero bytes. With the ten that follow, the body has 14
  // bytes, so the icon is dropped for its format and not for being too short.
  server.on("/i.ico",
            {.contentType = "image/x-icon", .body = std::string("\0\0\1\0", 4) + "icondata12"});
  kf::LogCapture log;
  const auto outcome = fetch(fetcher, server.url("/page"));
  ASSERT_TRUE(outcome) << outcome.error().description;
  EXPECT_EQ(outcome->title, "Only words");
  EXPECT_EQ(outcome->imageData, std::nullopt);
  EXPECT_EQ(outcome->iconData, std::nullopt);
  EXPECT_FALSE(outcome->isVideo);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"LinkPreview dropped image with non-allowlisted format"});
}

TEST_F(LinkPreviewFetcherTest, capsImagesAtTenMebibytes) {
  server.on("/exact",
            {.contentType = "text/html", .body = "<meta property=og:image content=/exact.png>"});
  server.on("/over",
            {.contentType = "text/html", .body = "<meta property=og:image content=/over.png>"});
  // The limit is inclusive: 10485760 bytes are kept and one more is dropped. The page itself still
  // succeeds, only without an image.
  server.on("/exact.png", {.contentType = "image/png", .body = pngBytes(10485760)});
  server.on("/over.png", {.contentType = "image/png", .body = pngBytes(10485761)});
  EXPECT_EQ(fetch(fetcher, server.url("/exact"))->imageData->size(), 10485760u);
  kf::LogCapture log;
  EXPECT_EQ(fetch(fetcher, server.url("/over"))->imageData, std::nullopt);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"LinkPreview dropped oversized image (10485761 bytes)"});
}

TEST_F(LinkPreviewFetcherTest, refusesHostsBeforeAnyRequestAndTimesOut) {
  LinkPreviewFetcher publicOnly{client};
  kf::LogCapture log;
  // The second address has no host at all; it gets the same error kind and is logged as <nil>.
  for (const std::string& url : {server.url("/page"), std::string("about:blank")}) {
    SCOPED_TRACE(url);
    const auto outcome = fetch(publicOnly, url);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, LinkPreviewFetchError::Kind::nonPublicHost);
  }
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"LinkPreview rejected non-public host 127.0.0.1",
                                      "LinkPreview rejected non-public host <nil>"}));
  // No request arrived, so the refusal came before any connection to the page was used.
  EXPECT_EQ(server.totalRequests(), 0);

  server.on("/silent", {.silent = true});
  LinkPreviewFetcher hurried{client, 0.3, net::test::loopbackPolicy()};
  const auto outcome = fetch(hurried, server.url("/silent"));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, LinkPreviewFetchError::Kind::timedOut);
}

TEST_F(LinkPreviewFetcherTest, skipsTheImagesOfAPageThatEndedOnAnotherHost) {
  resolver.map("other.test", {"127.0.0.1"});
  server.on("/page", {.status = 302,
                      .location = "http://other.test:" + std::to_string(server.port()) + "/real"});
  server.on("/real", {.contentType = "text/html",
                      .body = "<title>Elsewhere</title><meta property=og:image content=/a.png>"});
  server.on("/a.png", {.contentType = "image/png", .body = pngBytes(64)});
  const auto outcome = fetch(fetcher, server.url("/page"),
                             [](const std::string& host) { return host == "127.0.0.1"; });
  ASSERT_TRUE(outcome) << outcome.error().description;
  EXPECT_EQ(outcome->hostname, "other.test");
  EXPECT_EQ(outcome->title, "Elsewhere");
  EXPECT_EQ(server.requests("/a.png"), 0);
}

TEST(LinkPreviewImages, allowlistsFormatsByTheirFirstTwelveBytes) {
  struct Case {
    std::string bytes;
    bool allowed;
  };
  // Twelve bytes are the minimum: the PNG signature with four more passes, with three it fails.
  // RIFF alone is not enough, since the bytes at offset 8 must say WEBP. Literals with zero bytes
  // need an explicit length, and the ftyp literal is split so that its "f" is not read as part of
  // the hex escape.
  const Case cases[] = {
      {"\x89PNG\r\n\x1a\n0000", true},
      {std::string("\x89PNG\r\n\x1a\n000"), false},
      {"\xFF\xD8\xFF\xE0 jpeg data", true},
      {"GIF89a......", true},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false},
      {std::string("\0\0\0\x18"
                   "ftypheic",
                   12),
       true},
      {std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0", 12), false},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(isAllowlistedPreviewImage(c.bytes), c.allowed);
  }
}

}  // namespace
}  // namespace kestrow::linkpreview
