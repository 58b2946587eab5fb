/*
 * Checks how a URL is handed to its application and what is reported when that fails. The scheme
 * is looked up first; without a handler nothing is opened, and an error is logged. A handler that
 * refuses gives a different message and no log entry. The opener is either passed in or taken from
 * a process-wide one, which tests must reset after use.
 */
#include <gtest/gtest.h>

#include "app/export/urls/URLOpening.h"
#include "platform/base/Log.h"
#include "tests/app/export/urls/FakeUrlOpener.h"

namespace kestrow::exporting {
namespace {

using testing::FakeUrlOpener;

TEST(URLOpening, namesTheMissingApplicationAndLogsItsScheme) {
  struct Case {
    std::string url;
    kf::Text message;
    std::string scheme;
  };
  // The message capitalises the scheme after hyphens too, so ia-writer gives Ia-Writer, while the
  // log keeps it as written. Text without a scheme is reported as Unknown.
  const Case cases[] = {
      {"obsidian://new?x=1", u"Obsidian is not installed", "obsidian"},
      {"ia-writer://new", u"Ia-Writer is not installed", "ia-writer"},
      {"craftdocs://createdocument?a=|", u"Craftdocs is not installed", "craftdocs"},
      {"things:///json?data=x", u"Things is not installed", "things"},
      {"no scheme at all", u"Unknown is not installed", "unknown"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.url);
    // Opener and log capture are made anew for each case, so the single log entry below belongs to
    // this URL.
    FakeUrlOpener opener({"bear"});
    const kf::LogCapture log;
    EXPECT_EQ(openURLWithInstalledApp(item.url, &opener),
              (URLOpenResult{.isOpened = false, .message = item.message}));
    EXPECT_TRUE(opener.opened.empty());
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, kf::LogLevel::error);
    EXPECT_EQ(entries[0].category, "ExportDestinationService");
    EXPECT_EQ(entries[0].message, "No app registered for URL scheme '" + item.scheme +
                                      "' \u2014 is the app installed?");
  }
}

TEST(URLOpening, reportsARefusalWithoutLogging) {
  // The scheme is registered but opening is refused, so the lookup passes and the failure comes
  // from the open call itself.
  FakeUrlOpener opener({"bear"}, false);
  const kf::LogCapture log;
  EXPECT_EQ(openURLWithInstalledApp("bear://x-callback-url/create", &opener),
            (URLOpenResult{.isOpened = false, .message = u"Failed to open bear"}));
  EXPECT_TRUE(log.entries().empty());
}

TEST(URLOpening, opensThroughTheRegisteredApplication) {
  FakeUrlOpener opener({"bear"});
  const kf::LogCapture log;
  EXPECT_EQ(openURLWithInstalledApp("bear://x-callback-url/create", &opener),
            (URLOpenResult{.isOpened = true}));
  EXPECT_EQ(opener.opened, std::vector<std::string>{"bear://x-callback-url/create"});
  EXPECT_TRUE(log.entries().empty());
}

TEST(URLOpening, usesTheInstalledOpenerAndTreatsNoneAsNothingRegistered) {
  const kf::LogCapture log;
  // With no opener installed, the lookup ends as if no application were registered, and the user
  // sees the same message.
  installUrlOpener(nullptr);
  EXPECT_EQ(openURLWithInstalledApp("bear://x").message, u"Bear is not installed");
  const auto opener = std::make_shared<FakeUrlOpener>(std::set<std::string>{"bear"});
  installUrlOpener(opener);
  EXPECT_TRUE(openURLWithInstalledApp("bear://x").isOpened);
  EXPECT_EQ(opener->opened.size(), 1u);
  // The installed opener outlives the test body, so it is removed again to keep later tests from
  // opening through it.
  installUrlOpener(nullptr);
}

}  // namespace
}  // namespace kestrow::exporting
