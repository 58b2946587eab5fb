/*
 * Feeds URL texts to URLSchemeRouter::parse and compares the typed action, its path name, the
 * reply addresses and the log lines that come out. Most checks go through actionOf, which unwraps
 * a parse that must succeed, and then pick one alternative of the action's value with std::get.
 * The log checks hold a capture open while they parse and search its messages with logged. The
 * callback filter is tested both through whole URLs and by calling allowedCallbackURL directly.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "app/automation/links/URLSchemeRouter.h"
#include "platform/base/Log.h"

namespace kestrow::automation {
namespace {

using A = URLAction;

A actionOf(std::string_view url) {
  const auto parsed = URLSchemeRouter::parse(url);
  EXPECT_TRUE(parsed) << url;
  return parsed ? parsed->action : A{A::OpenDailyNote{}};
}

// Looks for a part of a message, so callers can name just the words they care about, and can also
// check that a word is absent.
bool logged(const kf::LogCapture& capture, std::string_view text) {
  const auto messages = capture.messages();
  return std::any_of(messages.begin(), messages.end(), [&](const std::string& message) {
    return message.find(text) != std::string::npos;
  });
}

TEST(URLSchemeRouter, CreateDefaultsAndFlags) {
  EXPECT_EQ(actionOf("kestrow://create"),
            (A{A::Create{.open = true, .select = true, .clipboard = false}}));
  // Without "active-note", select follows open: "open=no" turns both off. The next case shows that
  // "active-note=yes" brings select back while open stays off.
  const auto closed =
      std::get<A::Create>(actionOf("kestrow://x-callback-url/create?open=no").value);
  EXPECT_FALSE(closed.open);
  EXPECT_FALSE(closed.select);
  const auto selected = std::get<A::Create>(
      actionOf("kestrow://x-callback-url/create?open=no&active-note=yes").value);
  EXPECT_FALSE(selected.open);
  EXPECT_TRUE(selected.select);
  // The value is compared by case: "No" is not "no", so open keeps its default of true.
  EXPECT_TRUE(std::get<A::Create>(actionOf("kestrow://create?open=No").value).open);
  // A key without a value does not switch the flag on; it takes "clipboard=yes".
  EXPECT_FALSE(std::get<A::Create>(actionOf("kestrow://create?clipboard").value).clipboard);
  EXPECT_TRUE(std::get<A::Create>(actionOf("kestrow://create?clipboard=yes").value).clipboard);
  // An empty title stays an empty text and is not turned into a missing one. A plus is kept as a
  // plus, and "%20" becomes a space, so "a+b%20c" reads "a+b c".
  const auto titled = std::get<A::Create>(actionOf("kestrow://create?title=&text=a+b%20c").value);
  EXPECT_EQ(titled.title, "");
  EXPECT_EQ(titled.text, "a+b c");
}

TEST(URLSchemeRouter, ActionNamesAndShapes) {
  struct Case {
    std::string_view url;
    std::optional<std::string> pathName;  // none: no result
  };
  // In the x-callback-url form the action is the one path part, with empty parts dropped: "//open"
  // works and "/open/extra" does not. In the short form the host is the action and the path is
  // ignored. The scheme must be in lower case here.
  const Case cases[] = {
      {"kestrow://x-callback-url/open/", "open"},
      {"kestrow://x-callback-url//open", "open"},
      {"kestrow://open/anything", "open"},
      {"kestrow://x-callback-url/open/extra", std::nullopt},
      {"kestrow://x-callback-url", std::nullopt},
      {"kestrow:open", std::nullopt},
      {"kestrow://timers", std::nullopt},
      {"kestrow://pause-timers", "pause-timers"},
      {"kestrow://add-text", "add-text"},
      {"kestrow://bear-export-step", "export-step"},
      {"kestrow://copy-for-apple-notes", "copy-for-apple-notes"},
      {"kestrow://open-daily-note?x=1", "open-daily-note"},
      {"KESTROW://open", std::nullopt},
      {"https://open", std::nullopt},
      {"open?name=x", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = URLSchemeRouter::parse(c.url);
    // Comparing presence first makes the dereference of pathName below valid: whenever parsed
    // holds a value, so does pathName.
    ASSERT_EQ(parsed.has_value(), c.pathName.has_value()) << c.url;
    if (parsed) {
      EXPECT_EQ(parsed->action.pathName(), *c.pathName) << c.url;
    }
  }
}

TEST(URLSchemeRouter, ForeignSchemesAndUnknownActionsAreLogged) {
  kf::LogCapture capture;
  EXPECT_FALSE(URLSchemeRouter::parse("KESTROW://open"));
  EXPECT_TRUE(logged(capture, "Ignoring non-kestrow URL scheme"));
  // The query is there to show that the log line names the action but leaves the parameters out.
  EXPECT_FALSE(URLSchemeRouter::parse("kestrow://nothing?secret=1"));
  EXPECT_TRUE(logged(capture, "Unknown action: nothing"));
  EXPECT_FALSE(logged(capture, "secret"));
}

TEST(URLSchemeRouter, ParameterRules) {
  // With a repeated key the last value wins, unlike in InAppLinkAction, where the first does. An
  // empty name is kept as empty, and a key in another case is not found.
  EXPECT_EQ(std::get<A::Open>(actionOf("kestrow://open?name=A&name=B").value).name, "B");
  EXPECT_EQ(std::get<A::Open>(actionOf("kestrow://open?name=").value).name, "");
  EXPECT_EQ(std::get<A::Open>(actionOf("kestrow://open?Name=A").value).name, std::nullopt);
  // A format that is not known, here because of its case, falls back to raw without failing the
  // parse. The add-text mode falls back to append in the same way.
  EXPECT_EQ(std::get<A::Get>(actionOf("kestrow://get?format=HTML").value).format,
            A::ExportFormat::raw);
  EXPECT_EQ(std::get<A::Get>(actionOf("kestrow://get?format=html").value).format,
            A::ExportFormat::html);
  EXPECT_EQ(std::get<A::AddText>(actionOf("kestrow://add-text?mode=prepend").value).mode,
            A::AddTextMode::prepend);
  EXPECT_EQ(std::get<A::AddText>(actionOf("kestrow://add-text?mode=Prepend").value).mode,
            A::AddTextMode::append);

  // Text that is no number counts as absent, but a negative number passes through unchanged; the
  // router sets no range for limit and offset.
  const auto list = std::get<A::List>(actionOf("kestrow://list?limit=abc&offset=-5").value);
  EXPECT_EQ(list.limit, std::nullopt);
  EXPECT_EQ(list.offset, -5);
  // "%2B20" decodes to "+20", and a bare plus is not read as a space, so both spellings give 20.
  EXPECT_EQ(std::get<A::List>(actionOf("kestrow://list?limit=%2B20").value).limit, 20);
  EXPECT_EQ(std::get<A::List>(actionOf("kestrow://list?limit=+20").value).limit, 20);
  // Twenty nines do not fit in 64 bits, and the value is dropped, not clamped to the largest one.
  // The smallest 64-bit number, just below, still fits and is kept.
  EXPECT_EQ(std::get<A::List>(actionOf("kestrow://list?limit=99999999999999999999").value).limit,
            std::nullopt);
  EXPECT_EQ(std::get<A::List>(actionOf("kestrow://list?limit=-9223372036854775808").value).limit,
            INT64_MIN);
  EXPECT_EQ(std::get<A::List>(actionOf("kestrow://list?limit=").value).limit, std::nullopt);
  EXPECT_EQ(std::get<A::List>(actionOf("kestrow://list?limit=-").value).limit, std::nullopt);

  // A line must be at least 1: zero and -3 both count as no line given, and 2 is kept.
  EXPECT_EQ(std::get<A::Timers>(actionOf("kestrow://start-timers?line=0").value).line,
            std::nullopt);
  EXPECT_EQ(std::get<A::Timers>(actionOf("kestrow://start-timers?line=-3").value).line,
            std::nullopt);
  EXPECT_EQ(std::get<A::Timers>(actionOf("kestrow://start-timers?line=2").value).line, 2);
  EXPECT_EQ(std::get<A::Timers>(actionOf("kestrow://restart-timers").value).control,
            TimerControl::restart);

  // The prefix picks the parameter: with both present, bear takes identifier and ulysses takes
  // targetId. With no prefix the app is empty and targetId fills in for a missing identifier, yet
  // an identifier that is present but empty still wins, as the last of these cases shows.
  EXPECT_EQ(actionOf("kestrow://bear-export-step?identifier=X&targetId=Y"),
            (A{A::ExportStep{.app = "bear", .identifier = "X"}}));
  EXPECT_EQ(actionOf("kestrow://ulysses-export-step?identifier=X&targetId=Y"),
            (A{A::ExportStep{.app = "ulysses", .identifier = "Y"}}));
  EXPECT_EQ(actionOf("kestrow://x-callback-url/export-step?targetId=Y"),
            (A{A::ExportStep{.app = "", .identifier = "Y"}}));
  EXPECT_EQ(actionOf("kestrow://export-step?identifier=&targetId=Y"),
            (A{A::ExportStep{.app = "", .identifier = ""}}));

  // "true" does not count as cancelled, whereas "1" in the next case does.
  EXPECT_FALSE(std::get<A::ShortcutDone>(actionOf("kestrow://shortcut-done?cancelled=true").value)
                   .cancelled);
  EXPECT_EQ(actionOf("kestrow://x-callback-url/shortcut-done?runId=R&cancelled=1&errorMessage=E"),
            (A{A::ShortcutDone{.runId = "R", .errorMessage = "E", .cancelled = true}}));
  // Both spellings are accepted, and "dest-id" beats "destId" by its spelling. The order of the
  // two in the query would give A as well, as the last one.
  EXPECT_EQ(actionOf("kestrow://ulysses-authorize?destId=B&dest-id=A&accessToken=T"),
            (A{A::UlyssesAuthorize{.destId = "A", .token = "T"}}));
  // The new text of an update arrives under the plain key "text".
  EXPECT_EQ(actionOf("kestrow://update?name=N&newTitle=T&text=X"),
            (A{A::Update{.name = "N", .newTitle = "T", .newText = "X"}}));
}

TEST(URLSchemeRouter, ReplyAddressesPassTheFilter) {
  struct Case {
    std::string_view address;  // percent-encoded as it stands in the query
    bool kept;
  };
  // Schemes are judged after decoding and without regard to case, so "JavaScript" and "SFTP" are
  // dropped too. An address without a scheme is dropped like a blocked one, while another app's
  // own scheme is kept.
  const Case cases[] = {
      {"https%3A%2F%2Fexample.com%2Fcb%3Fa%3D1", true},
      {"otherapp%3A%2F%2Fx-callback-url%2Fdone", true},
      {"JavaScript%3Aalert(1)", false},
      {"javascript%3Aalert(1)", false},
      {"file%3A%2F%2F%2Fetc%2Fpasswd", false},
      {"data%3Atext%2Fhtml%2Cx", false},
      {"vbscript%3Ax", false},
      {"about%3Ablank", false},
      {"blob%3Ax", false},
      {"smb%3A%2F%2Fhost%2Fx", false},
      {"SFTP%3A%2F%2Fhost%2Fx", false},
      {"trash%3A%2F%2F%2F", false},
      {"google-drive%3A%2F%2Fx", false},
      {"done", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The same address goes into both reply parameters, which shows that success and error replies
    // pass the same filter.
    const std::string url =
        "kestrow://open?x-success=" + std::string(c.address) + "&x-error=" + std::string(c.address);
    const auto parsed = URLSchemeRouter::parse(url);
    // A dropped reply address does not fail the parse; the action is still returned, merely
    // without that reply.
    ASSERT_TRUE(parsed) << url;
    EXPECT_EQ(parsed->successURL.has_value(), c.kept) << c.address;
    EXPECT_EQ(parsed->errorURL.has_value(), c.kept) << c.address;
  }
  kf::LogCapture capture;
  EXPECT_FALSE(URLSchemeRouter::allowedCallbackURL("JavaScript:alert(1)"));
  // The log names the scheme in lower case, although the address spelled it "JavaScript".
  EXPECT_TRUE(logged(capture, "Dropping callback URL with blocked scheme javascript"));
  EXPECT_FALSE(URLSchemeRouter::allowedCallbackURL("done"));
  EXPECT_TRUE(logged(capture, "Dropping callback URL with no scheme"));
  EXPECT_EQ(URLSchemeRouter::allowedCallbackURL("https://example.com/cb"),
            "https://example.com/cb");
}

}  // namespace
}  // namespace kestrow::automation
