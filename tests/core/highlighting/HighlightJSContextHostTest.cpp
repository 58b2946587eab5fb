/*
 * Checks the life of the worker process that runs highlight.js for the host: started on first use,
 * kept between requests, ended when idle and replaced after a time-out. Tests of output and
 * language files use the real worker, and those of failures and timing a fake one with predictable
 * answers. The counters for launches, time-outs and loaded files show what the host did behind a
 * result. The idle tests move time forward through a `FakeMainLoopClock` instead of waiting.
 */
#include <thread>

#include <gtest/gtest.h>

#include "core/highlighting/HighlightJSContextHost.h"
#include "core/highlighting/HighlightJSRegistry.h"
#include "platform/base/MainLoop.h"

namespace kestrow::highlighting {
namespace {

HighlightJSHostOptions realWorker() {
  return {.workerProgram = KESTROW_TEST_HLJS_WORKER, .scriptFolder = KESTROW_TEST_HLJS_SCRIPTS};
}

// Starting a worker and loading highlight.js takes seconds in a sanitized build on a busy
// machine; these tests are not about the watchdog.
struct RealHost : HighlightJSContextHost {
  RealHost() : HighlightJSContextHost(realWorker()) { setWatchdogTimeout(60); }
};

// The fake worker needs no scripts, hence the missing folder. Its behaviour is chosen by the
// request: the code "sleep" outlasts the short time-outs used below, and the language "none" is
// refused.
HighlightJSHostOptions fakeWorker() {
  return {.workerProgram = KESTROW_TEST_FAKE_HLJS_WORKER, .scriptFolder = "/nonexistent"};
}

TEST(HighlightJSContextHost, everyTableLanguageGivesHtml) {
  RealHost host;
  for (const auto& id : HighlightJSRegistry::canonicalIDs()) {
    SCOPED_TRACE(kf::toUtf8(id));
    // The code contains a "<" for every language, so finding "&lt;" shows that the text itself
    // came back escaped.
    const auto html = host.highlight(u"x = 1 # note\nif (a < b) { print \"s\" }", id);
    ASSERT_TRUE(html.has_value());
    EXPECT_NE(html->find("&lt;"), std::string::npos);
  }
  // Exactly the nine languages with files of their own were loaded from files: the others,
  // armasm and http included, are in the main script.
  EXPECT_EQ(host.languageFilesEvaluated(),
            static_cast<int64_t>(HighlightJSRegistry::perLanguagePacks().size()));
  EXPECT_EQ(host.wedgedCount(), 0);
  // All languages are served by one process; a crash or restart on the way would raise this count.
  EXPECT_EQ(host.workerLaunchCount(), 1);
}

TEST(HighlightJSContextHost, loadsALanguageFileOnlyWhenTheMainScriptLacksTheLanguage) {
  RealHost host;
  ASSERT_TRUE(host.highlight(u"my $x = 1;", u"perl"));
  EXPECT_EQ(host.languageFilesEvaluated(), 0);
  ASSERT_TRUE(host.highlight(u"Get-Item $x", u"powershell"));
  EXPECT_EQ(host.languageFilesEvaluated(), 1);
  // The file loaded for the first powershell request stays in the worker, so a second request must
  // not raise the count.
  ASSERT_TRUE(host.highlight(u"Get-Item $y", u"powershell"));
  EXPECT_EQ(host.languageFilesEvaluated(), 1);
  // Known to neither the main script nor the table's language files.
  EXPECT_FALSE(host.highlight(u"x", u"brainfuck"));
  // A name is not taken as a path: although perl is known, this spelling of it gives nothing and
  // loads no file.
  EXPECT_FALSE(host.highlight(u"x", u"../languages/perl"));
  EXPECT_EQ(host.languageFilesEvaluated(), 1);
}

TEST(HighlightJSContextHost, keepsTheCodeExactAndEscapesMarkup) {
  RealHost host;
  // The emoji and the markup stand together inside a string literal, so the expected run is not
  // split by a span tag.
  const auto html = host.highlight(u"print('😀<&>')", u"perl");
  ASSERT_TRUE(html);
  EXPECT_NE(html->find("😀&lt;&amp;&gt;"), std::string::npos) << *html;
}

TEST(HighlightJSContextHost, detectsALanguageAutomatically) {
  RealHost host;
  const auto detection = host.highlightAuto(
      u"#!/usr/bin/perl\nuse strict;\nmy @list = (1, 2);\nforeach my $x (@list) { print \"$x\\n\"; "
      u"}\n");
  ASSERT_TRUE(detection);
  // Which language wins is left open, since highlight.js judges that by its own scoring; the host
  // only has to pass on a name and a positive relevance.
  EXPECT_FALSE(detection->language.empty());
  EXPECT_GT(detection->relevance, 0);
}

TEST(HighlightJSContextHost, aMissingScriptOrWorkerGivesNothingAndIsTriedAgain) {
  HighlightJSContextHost noScript(
      {.workerProgram = KESTROW_TEST_HLJS_WORKER, .scriptFolder = "/nonexistent"});
  EXPECT_FALSE(noScript.highlight(u"x", u"perl"));
  EXPECT_FALSE(noScript.highlightAuto(u"x = 1"));
  // A missing script is a failure but no time-out, so it does not count towards the three that
  // switch highlight.js off.
  EXPECT_EQ(noScript.wedgedCount(), 0);

  HighlightJSContextHost noWorker(
      {.workerProgram = "/nonexistent/worker", .scriptFolder = KESTROW_TEST_HLJS_SCRIPTS});
  EXPECT_FALSE(noWorker.highlight(u"x", u"perl"));
  EXPECT_FALSE(noWorker.highlight(u"x", u"perl"));
  EXPECT_EQ(noWorker.wedgedCount(), 0);
  // Starts that fail are not counted as launches, even after two requests.
  EXPECT_EQ(noWorker.workerLaunchCount(), 0);
}

TEST(HighlightJSContextHost, aWedgedWorkerIsReplacedAndTheThirdSwitchesHighlightJSOff) {
  // The launches add up as follows: the first request starts worker 1, and the requests after the
  // first and second time-out start workers 2 and 3. The third time-out starts none, so the count
  // stays at 3.
  HighlightJSContextHost host(fakeWorker());
  for (int64_t wedge = 1; wedge <= 3; ++wedge) {
    SCOPED_TRACE(wedge);
    // The short limit is set again in each round because the successful request at the end of the
    // round raised it to 60 seconds.
    host.setWatchdogTimeout(0.2);
    EXPECT_FALSE(host.highlight(u"sleep", u"perl"));
    EXPECT_EQ(host.wedgedCount(), wedge);
    EXPECT_FALSE(host.hasRunningWorker());
    if (wedge < 3) {
      // The next request runs on a new worker (given time to start one, however busy the
      // machine).
      host.setWatchdogTimeout(60);
      EXPECT_EQ(host.highlight(u"ab", u"perl"), "<span class=\"hljs-keyword\">ab</span>");
      EXPECT_EQ(host.workerLaunchCount(), wedge + 1);
    }
  }
  // Off for good: not even fast input reaches a worker.
  EXPECT_FALSE(host.highlight(u"ab", u"perl"));
  EXPECT_FALSE(host.highlightAuto(u"ab"));
  EXPECT_EQ(host.workerLaunchCount(), 3);
  EXPECT_EQ(host.wedgedCount(), 3);
}

TEST(HighlightJSContextHost, aTimeOutOnAnAbandonedEngineIsNotCountedAgain) {
  HighlightJSContextHost host(fakeWorker());
  host.setWatchdogTimeout(0.3);
  std::optional<std::string> first;
  std::optional<std::string> second;
  std::thread wedging([&] { first = host.highlight(u"sleep", u"perl"); });
  // Queued behind the wedged request on the same worker.
  std::thread queued([&] { second = host.highlight(u"sleep", u"perl"); });
  // Both threads write their results through references to locals, so they must be joined before
  // the results are read and before the locals go away.
  wedging.join();
  queued.join();
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  // Both requests time out, but on the same worker. Counting each would bring the host closer to
  // switching off for a single hang.
  EXPECT_EQ(host.wedgedCount(), 1);
}

TEST(HighlightJSContextHost, workerAnswersThatAreNotOkGiveNothing) {
  HighlightJSContextHost host(fakeWorker());
  host.setWatchdogTimeout(60);
  // A refusal is an ordinary answer: it gives no HTML, but the worker stays in use, as the launch
  // count of 1 after the next request shows.
  EXPECT_FALSE(host.highlight(u"ab", u"none"));
  EXPECT_EQ(host.highlightAuto(u"ab"),
            (HighlightJSDetection{.language = u"fake", .relevance = 10}));
  EXPECT_EQ(host.wedgedCount(), 0);
  EXPECT_EQ(host.workerLaunchCount(), 1);
}

TEST(HighlightJSContextHost, anIdleWorkerIsEndedAndStartedAgainOnUse) {
  kf::FakeMainLoopClock clock;
  HighlightJSContextHost host(fakeWorker());
  host.setWatchdogTimeout(60);
  ASSERT_TRUE(host.highlight(u"ab", u"perl"));
  // No interval is set here, so this pins the default: still running 59 seconds after the last
  // use, gone at 61.
  clock.advance(59);
  EXPECT_TRUE(host.hasRunningWorker());
  clock.advance(2);
  EXPECT_FALSE(host.hasRunningWorker());
  // Ending an idle worker is not a time-out and must leave this count alone, or quiet periods
  // would switch highlight.js off.
  EXPECT_EQ(host.wedgedCount(), 0);

  ASSERT_TRUE(host.highlight(u"ab", u"perl"));
  EXPECT_TRUE(host.hasRunningWorker());
  EXPECT_EQ(host.workerLaunchCount(), 2);
}

TEST(HighlightJSContextHost, aUseBeforeTheCheckKeepsTheWorker) {
  kf::FakeMainLoopClock clock;
  HighlightJSContextHost host(fakeWorker());
  host.setWatchdogTimeout(60);
  host.setIdleTeardownInterval(10);
  ASSERT_TRUE(host.highlight(u"ab", u"perl"));
  clock.advance(8);
  ASSERT_TRUE(host.highlight(u"ab", u"perl"));
  clock.advance(4);  // 12 s after the first use, 4 s after the last
  EXPECT_TRUE(host.hasRunningWorker());
  // Now 19 seconds after the first use and 11 after the last, which exceeds the interval of 10.
  clock.advance(7);
  EXPECT_FALSE(host.hasRunningWorker());
  EXPECT_EQ(host.workerLaunchCount(), 1);
}

}  // namespace
}  // namespace kestrow::highlighting
