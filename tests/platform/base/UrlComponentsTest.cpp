/*
 * Checks how URL text is parsed into parts, built back from them, and mapped to file paths. parse
 * returns decoded parts, or no value if the text is not a URL, and string encodes the parts again.
 * Several tests hand the result of string back to parse and expect equal parts, so the two have to
 * agree on what is escaped.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/UrlComponents.h"

namespace kf {
namespace {

TEST(UrlComponents, takesADeeplinkApart) {
  const auto url = UrlComponents::parse(
      std::string_view("craftdocs://open?blockId=B%20one&spaceId=S1&flag&empty=#top%2Fpart"));
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "craftdocs");
  EXPECT_EQ(url->host, "open");
  EXPECT_EQ(url->path, "");
  EXPECT_EQ(url->fragment, "top/part");
  const std::vector<UrlQueryItem> items = {
      {.name = "blockId", .value = "B one"},
      {.name = "spaceId", .value = "S1"},
      {.name = "flag", .value = std::nullopt},
      {.name = "empty", .value = ""},
  };
  EXPECT_EQ(url->queryItems, items);
  EXPECT_EQ(url->queryValue("spaceId"), "S1");
  // A name without "=" has no value, while "empty=" has an empty one. queryValue answers the same
  // for "flag" as for an unknown name, so only queryItems tells these two apart.
  EXPECT_EQ(url->queryValue("flag"), std::nullopt);
  EXPECT_EQ(url->queryValue("SpaceId"), std::nullopt);
}

TEST(UrlComponents, readsAuthorityParts) {
  const auto url = UrlComponents::parse(std::string_view("https://me%40x@[::1]:8080/a%2Fb/c?"));
  ASSERT_TRUE(url);
  // The text is split before it is decoded: %40 becomes part of the user, and the plain "@" after
  // it ends the user. In the path, %2F reads back as an ordinary slash.
  EXPECT_EQ(url->user, "me@x");
  EXPECT_EQ(url->host, "[::1]");
  EXPECT_EQ(url->port, 8080);
  EXPECT_EQ(url->path, "/a/b/c");
  // A "?" with nothing after it gives an empty list, which is not the same as no list.
  EXPECT_EQ(url->queryItems, std::vector<UrlQueryItem>{});

  const auto relative = UrlComponents::parse(std::string_view("open?x=1+2"));
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->scheme, std::nullopt);
  EXPECT_EQ(relative->host, std::nullopt);
  EXPECT_EQ(relative->path, "open");
  // "+" stays a plus sign and is not read as a space.
  EXPECT_EQ(relative->queryValue("x"), "1+2");
}

TEST(UrlComponents, refusesWhatIsNoUrl) {
  // Among these, 99999 is above the highest port, 65535, and "%4" lacks its second hex digit.
  // Letters outside ASCII are refused unless they are escaped.
  for (const char* text : {"a b", "x://h?q=a|b", "x://h?q=`", "x://h/{}", "x://h/%4", "x://h/%zz",
                           "x://h/#a#b", "x://h:99999/", "x://h:8a/", "1x://h", "x://[::1/",
                           "x://h/\xC3\xA9", "x://a@b@c/", "x://h/p[1]", "x://h\\p", "x://h/^"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(UrlComponents::parse(std::string_view(text)), std::nullopt);
  }
  EXPECT_EQ(UrlComponents::parse(TextView(u"x://h/\u00E9")), std::nullopt);
}

TEST(UrlComponents, buildsQueriesThatReadBackUnchanged) {
  UrlComponents url{.scheme = "obsidian", .host = "new"};
  url.queryItems = std::vector<UrlQueryItem>{
      {.name = "content", .value = "a&b=c+d#e%"},
      {.name = "n&m=", .value = "x y/é?"},
      {.name = "bare", .value = std::nullopt},
  };
  const std::string text = url.string();
  // The characters that would split the query or start an escape or fragment are encoded, while
  // "/" and "?" may stand as they are. The accented letter becomes its two UTF-8 bytes, and the
  // item without a value is written without "=".
  EXPECT_EQ(text, "obsidian://new?content=a%26b%3Dc%2Bd%23e%25&n%26m%3D=x%20y/%C3%A9?&bare");
  EXPECT_EQ(UrlComponents::parse(std::string_view(text)), url);
}

TEST(UrlComponents, roundTripsAwkwardParts) {
  // Written out plainly, the first path would read as scheme "a" and the second as a host. An
  // empty host and port 0 are values of their own and must not come back as absent.
  const std::vector<UrlComponents> cases = {
      {.path = "a:b/c"},
      {.path = "//not-a-host"},
      {.scheme = "x", .host = "h:st", .path = "/p?#"},
      {.scheme = "x", .user = "u@:", .host = "", .port = 0, .path = "/"},
      {.scheme = "x", .path = "", .fragment = "f#g"},
  };
  for (const UrlComponents& url : cases) {
    SCOPED_TRACE(url.string());
    EXPECT_EQ(UrlComponents::parse(std::string_view(url.string())), url);
  }
}

TEST(UrlComponents, mapsFileUrlsToPathsAndBack) {
  const auto url = UrlComponents::fileUrl("/home/me/My Notes/a#1%.md");
  ASSERT_TRUE(url);
  // Left as it is, the "#" in the file name would start a fragment and cut the path short.
  EXPECT_EQ(url->string(), "file:///home/me/My%20Notes/a%231%25.md");
  const auto parsed = UrlComponents::parse(std::string_view(url->string()));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->filePath(), std::filesystem::path("/home/me/My Notes/a#1%.md"));
  EXPECT_EQ(UrlComponents::fileUrl("relative/path"), std::nullopt);

  struct Case {
    const char* text;
    std::optional<std::filesystem::path> path;
  };
  // Each text parses, but only an absolute path with no host or localhost maps to a file, and the
  // scheme matches in any case. %00 decodes to a null character, which would end the path early in
  // system calls.
  for (const Case& c : std::vector<Case>{
           {"FILE://localhost/tmp/x", "/tmp/x"},
           {"file:/tmp/y", "/tmp/y"},
           {"file://server/tmp/x", std::nullopt},
           {"file:relative", std::nullopt},
           {"file:///a%00b", std::nullopt},
           {"https:///tmp/x", std::nullopt},
       }) {
    SCOPED_TRACE(c.text);
    const auto parsedCase = UrlComponents::parse(std::string_view(c.text));
    ASSERT_TRUE(parsedCase);
    EXPECT_EQ(parsedCase->filePath(), c.path);
  }
}

}  // namespace
}  // namespace kf
