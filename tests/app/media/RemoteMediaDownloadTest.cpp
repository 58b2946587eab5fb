/*
 * Tests downloading a remote file into the vault's media folder without a network. A table-driven
 * client plays the server and writes the body where the request tells it to, and a scripted random
 * source forces two downloads to pick the same name. The coroutine is driven to its end by
 * iterating the main context, so each test reads as plain sequential code. The choice of the file
 * extension is tested separately as pure functions.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/media/RemoteMediaDownload.h"
#include "platform/base/Fs.h"
#include "tests/app/media/MediaTesting.h"

namespace kestrow::media {
namespace {

// Answers every URL from a table, writing the body to the request's file as the real client
// does; a URL not in the table fails as a 404 would, leaving no file.
class TableHttpClient final : public net::HttpClient {
 public:
  struct Page {
    std::string contentType;
    std::string body;
  };

  kf::Task<net::HttpResult> fetch(net::HttpRequest request) override {
    // Logged before the lookup, so requests that fail are listed too.
    asked.push_back(request);
    const auto found = pages.find(request.url);
    if (found == pages.end()) {
      co_return kf::unexpected(net::HttpError{
          .kind = net::HttpErrorKind::badStatus, .description = "HTTP 404", .status = 404});
    }
    // The body goes to a file only when the request names one. An existing file is kept and the
    // fetch fails, so a temporary name that is already taken would surface as the error "exists".
    if (request.bodyFile) {
      if (!kf::writeFileAtomically(*request.bodyFile, found->second.body, kf::ExistingFile::keep)) {
        co_return kf::unexpected(net::HttpError{.description = "exists"});
      }
    }
    co_return net::HttpResponse{.status = 200,
                                .finalURL = request.url,
                                .contentType = found->second.contentType,
                                .byteCount = static_cast<int64_t>(found->second.body.size())};
  }

  std::map<std::string, Page> pages;
  std::vector<net::HttpRequest> asked;
};

// Each download's draws alike: the temporary name's words, then the same stored name every
// time, then new names; so a second download first draws the name the first one took.
RandomSource sameFirstName() {
  // The count lives inside the returned function, so each call of sameFirstName() starts the
  // sequence again. That is what makes two downloads collide.
  return [count = 0]() mutable -> uint64_t {
    ++count;
    // A name takes three draws. Calls 1 to 3 give word 1076 and calls 4 to 6 give word 2152. From
    // call 7 on the values are small: (7 << 40) * 4305 is below 2^64, so the next name is the
    // first table word three times, which differs from both.
    if (count <= 3) return 1ULL << 62;
    if (count <= 6) return 1ULL << 63;
    return static_cast<uint64_t>(count) << 40;
  };
}

kf::Expected<std::string, RemoteMediaError> runDownload(net::HttpClient& client,
                                                        const std::string& url,
                                                        const std::filesystem::path& vault,
                                                        RandomSource random = secureRandom64) {
  // Empty until the coroutine has finished, so it serves as the loop's end condition as well as
  // the result.
  std::optional<kf::Expected<std::string, RemoteMediaError>> result;
  // The body refers to this function's locals and parameters. They stay valid because the function
  // does not return before the result is set. Each pass of the loop blocks until the main context
  // has something to run.
  kf::spawnMain([&]() -> kf::Task<void> {
    result = co_await downloadRemoteMedia(client, url, vault, random);
  });
  while (!result) g_main_context_iteration(nullptr, TRUE);
  return *result;
}

TEST(RemoteMediaDownload, mapsContentTypesExactly) {
  struct Case {
    const char* header;
    std::optional<std::string> extension;
  };
  // Everything from the first semicolon after the type is cut off, and leading empty parts are
  // skipped, so ";;image/webp" still works. Spaces and tabs around the type are dropped but a line
  // break is not, and the match is case-sensitive.
  const Case cases[] = {
      {"image/png", "png"},
      {"image/jpeg; charset=binary", "jpg"},
      {" image/gif\t;x=y", "gif"},
      {";;image/webp", "webp"},
      {"image/svg+xml", "svg"},
      {"video/quicktime", "mov"},
      {"video/x-msvideo", "avi"},
      {"Image/PNG", std::nullopt},
      {"image/avif", std::nullopt},
      {"audio/mpeg", std::nullopt},
      {"", std::nullopt},
      {";;", std::nullopt},
      {"image/png\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(extensionForContentType(c.header), c.extension);
  }
}

TEST(RemoteMediaDownload, choosesTheURLExtensionThenTheTypeThenPng) {
  struct Case {
    const char* url;
    const char* type;
    const char* extension;
  };
  // An extension in the URL wins over the header and is lowered, so a.JPG sent as image/png is
  // stored as jpg. It counts only if it is an accepted one: .avif is, although image/avif maps to
  // nothing, while .mp3 is passed over and ends as png. Query and fragment are not searched.
  const Case cases[] = {
      {"https://example.com/a.JPG", "image/png", "jpg"},
      {"https://example.com/photo", "image/jpeg; charset=binary", "jpg"},
      {"https://example.com/a.avif", "", "avif"},
      {"https://example.com/photo", "image/avif", "png"},
      {"https://example.com/a.mp3", "audio/mpeg", "png"},
      {"https://example.com/photo", "", "png"},
      {"https://example.com/photo?x=a.gif", "", "png"},
      {"https://example.com/clip.webm#t=1", "", "webm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(remoteMediaExtension(c.url, c.type), c.extension);
  }
}

TEST(RemoteMediaDownload, storesTheBodyUnderAFreshNameAndNeverOverwrites) {
  testing::TemporaryMediaWorld world;
  TableHttpClient client;
  client.pages["https://example.com/a.JPG"] = {.contentType = "image/png", .body = "JPEG"};
  const auto first =
      runDownload(client, "https://example.com/a.JPG", world.vault(), sameFirstName());
  ASSERT_TRUE(first) << first.error().description;
  // The header says image/png, so this ending can only come from the URL.
  EXPECT_TRUE(first->ends_with(".jpg"));
  EXPECT_EQ(world.read(world.vaultMedia() / *first), "JPEG");
  ASSERT_EQ(client.asked.size(), 1u);
  // The size limit has to travel with the request, as it is the client that receives the body.
  EXPECT_EQ(client.asked[0].maxBytes, maxRemoteMediaBytes);

  // The next download draws the taken name first and gives way to another.
  client.pages["https://example.com/a.JPG"].body = "OTHER";
  const auto second =
      runDownload(client, "https://example.com/a.JPG", world.vault(), sameFirstName());
  ASSERT_TRUE(second) << second.error().description;
  EXPECT_NE(*second, *first);
  // Read again after the second download to show that the first file was not replaced.
  EXPECT_EQ(world.read(world.vaultMedia() / *first), "JPEG");
  EXPECT_EQ(world.read(world.vaultMedia() / *second), "OTHER");
  // names() lists hidden files too, so a temporary file left behind would show up here.
  EXPECT_EQ(world.names(world.vaultMedia()), (std::set<std::string>{*first, *second}));
}

TEST(RemoteMediaDownload, storesNothingWhenTheFetchFails) {
  testing::TemporaryMediaWorld world;
  TableHttpClient client;
  const auto result = runDownload(client, "https://example.com/gone.png", world.vault());
  ASSERT_FALSE(result);
  // The client's own description must reach the caller unchanged.
  EXPECT_EQ(result.error().description, "HTTP 404");
  // Holds both for an empty media folder and for one that was never created, since names() returns
  // an empty set in either case.
  EXPECT_TRUE(world.names(world.vaultMedia()).empty());
}

}  // namespace
}  // namespace kestrow::media
