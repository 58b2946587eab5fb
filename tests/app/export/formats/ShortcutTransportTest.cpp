/*
 * Checks how an export to Apple Notes by way of a Shortcut builds its run URL and turns the
 * outcome of the run into an ExportResult. Each transport test hands exportViaShortcut its own
 * clipboard writer and runner, so no real Shortcut starts and the URL can be read afterwards. The
 * clipboard has to be filled before the runner is asked for anything; the outcome of the run then
 * decides between success and a failure message. The transport is a coroutine, so await turns the
 * main loop until it has a plain value to compare.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export/formats/ShortcutTransport.h"
#include "platform/base/MainLoop.h"
#include "platform/base/UrlComponents.h"

namespace kestrow::exporting {
namespace {

using Kind = ShortcutRunOutcome::Kind;

// The vault field carries the name of the Shortcut and the folder field the text handed to it as
// input, so both are optional here.
ExportDestination shortcutDestination(std::optional<kf::Text> vault,
                                      std::optional<kf::Text> folder) {
  return ExportDestination{.presetId = u"appleNotesShortcut",
                           .displayName = u"Apple Notes (Shortcut)",
                           .transport = ExportTransport::shortcut,
                           .vault = std::move(vault),
                           .folder = std::move(folder)};
}

// Answers every run with one outcome, recording the URLs it was asked to run.
struct ScriptedRunner : ShortcutRunning {
  ShortcutRunOutcome outcome;
  std::vector<std::string> urls;
  kf::Task<ShortcutRunOutcome> run(std::string url, kf::Text, double) override {
    urls.push_back(std::move(url));
    co_return outcome;
  }
};

template <class T>
T await(kf::Task<T> task) {
  // The coroutine writes to this local by reference, so the main loop must be turned here, before
  // the function returns. Being optional, it also shows when the value has arrived, and T needs no
  // default constructor.
  std::optional<T> value;
  kf::spawnMain([&]() -> kf::Task<void> { value = co_await std::move(task); });
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return value.has_value(); }, 10.0));
  return std::move(*value);
}

TEST(ShortcutTransport, runURLNamesTheShortcutItsInputAndTheThreeReplies) {
  const auto url = buildShortcutRunURL(u"My Notes Shortcut", kf::Text(u"  Work \n"), u"R-1");
  ASSERT_TRUE(url.has_value());
  const auto parts = kf::UrlComponents::parse(*url);
  ASSERT_TRUE(parts.has_value()) << *url;
  EXPECT_TRUE(parts->hasScheme("shortcuts"));
  EXPECT_EQ(parts->host, "x-callback-url");
  EXPECT_EQ(parts->path, "/run-shortcut");
  ASSERT_TRUE(parts->queryItems.has_value());
  const auto& items = *parts->queryItems;
  // Three items describe the run and three carry the replies. The input arrives trimmed: "  Work
  // \n" is sent as "Work".
  ASSERT_EQ(items.size(), 6U);
  EXPECT_EQ(items[0], (kf::UrlQueryItem{"name", "My Notes Shortcut"}));
  EXPECT_EQ(items[1], (kf::UrlQueryItem{"input", "text"}));
  EXPECT_EQ(items[2], (kf::UrlQueryItem{"text", "Work"}));
  // A reply address is a whole URL inside a query value, so its own ":", "/", "?" and "=" must be
  // escaped. The raw text is searched because parsed items hold decoded values.
  EXPECT_NE(url->find("&x-success=kestrow%3A%2F%2Fx-callback-url%2Fshortcut-done%3Frun-id%3DR-1&"),
            std::string::npos);
  // The "&" before cancelled=1 is written %26. A bare "&" would end the x-cancel value and make
  // "cancelled" an item of the outer URL.
  EXPECT_TRUE(
      url->ends_with("&x-cancel=kestrow%3A%2F%2Fx-callback-url%2Fshortcut-done%3Frun-id%"
                     "3DR-1%26cancelled%3D1"))
      << *url;

  // An input of spaces only counts as none: both "input" and "text" are left out, so x-success
  // follows the name directly.
  const auto bare = buildShortcutRunURL(u"Kestrow to Apple Notes", kf::Text(u"   "), u"R");
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(
      bare->starts_with("shortcuts://x-callback-url/run-shortcut?name=Kestrow%20to%20Apple"
                        "%20Notes&x-success="))
      << *bare;
}

TEST(ShortcutTransport, outcomesBecomeTheDestinationsResult) {
  struct Case {
    ShortcutRunOutcome outcome;
    ExportResult expected;
  };
  const kf::Text name = u"Apple Notes (Shortcut)";
  // A message from Kind::error is added after the destination's name, while one from
  // Kind::openFailed stands alone without that prefix. Either kind without a message falls back to
  // a general sentence.
  const Case cases[] = {
      {{.kind = Kind::success}, ExportSuccess{}},
      {{.kind = Kind::cancelled}, ExportFailure{name + u": the Shortcut run was cancelled"}},
      {{.kind = Kind::timedOut},
       ExportFailure{name + u": the Shortcut didn't report back; check that \"My Notes Shortcut\" "
                            u"is installed in Shortcuts"}},
      {{.kind = Kind::error, .message = u"No folder"},
       ExportFailure{name + u": the Shortcut reported an error: No folder"}},
      {{.kind = Kind::error}, ExportFailure{name + u": the Shortcut reported an error"}},
      {{.kind = Kind::openFailed, .message = u"Shortcuts is not installed"},
       ExportFailure{u"Shortcuts is not installed"}},
      {{.kind = Kind::openFailed}, ExportFailure{name + u": shortcut failed to run"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.outcome.kind));
    ScriptedRunner runner;
    runner.outcome = test.outcome;
    std::vector<MediaDrop> reported;
    // The Shortcut's name is padded with spaces on purpose. It must come out trimmed both in the
    // URL and in the timeout message.
    const ExportResult result = await(exportViaShortcut(
        u"Plan", u"<p>x</p>", u"x", shortcutDestination(u"  My Notes Shortcut ", u"Work"),
        [&](const ExportDestination&, const std::vector<MediaDrop>& drops) { reported = drops; },
        {.writeClipboard =
             [](kf::TextView, kf::TextView, kf::TextView) {
               // The clipboard succeeds although one image was dropped, so a missing picture must
               // not keep the Shortcut from running.
               return AppleNotesClipboardResult{
                   .success = true,
                   .drops = {{.filename = u"a.png", .reason = MediaDrop::Reason::missingFile}}};
             },
         .runner = &runner,
         .makeRunId = [] { return kf::Text(u"RUN"); }}));
    EXPECT_EQ(result, test.expected);
    // One run is asked for whatever the outcome, so a failed or timed-out run is not tried again.
    ASSERT_EQ(runner.urls.size(), 1U);
    EXPECT_NE(runner.urls[0].find("name=My%20Notes%20Shortcut&input=text&text=Work"),
              std::string::npos)
        << runner.urls[0];
    // The dropped image is reported for failed runs as well as for the successful one.
    EXPECT_EQ(reported.size(), 1U);
  }
}

TEST(ShortcutTransport, aClipboardThatCannotBeFilledRunsNoShortcut) {
  ScriptedRunner runner;
  bool reported = false;
  // A default AppleNotesClipboardResult stands for a failed write. The vault and folder are absent
  // too, but the export ends before either would be used in a run.
  const ExportResult result = await(exportViaShortcut(
      u"Plan", u"<p>x</p>", u"x", shortcutDestination(std::nullopt, std::nullopt),
      [&](const ExportDestination&, const std::vector<MediaDrop>&) { reported = true; },
      {.writeClipboard = [](kf::TextView, kf::TextView,
                            kf::TextView) { return AppleNotesClipboardResult{}; },
       .runner = &runner}));
  EXPECT_EQ(result,
            ExportResult(ExportFailure{u"Apple Notes (Shortcut): failed to prepare note content"}));
  EXPECT_TRUE(runner.urls.empty());
  // The drops callback is still called when the clipboard could not be filled, so it must not be
  // taken as a sign of success.
  EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace kestrow::exporting
