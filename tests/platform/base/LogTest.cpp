/*
 * Checks how log messages are rendered, captured and passed on, and when signposts speak. A format
 * and its arguments become one line, with private arguments hidden unless revealing is switched
 * on, and live LogCapture objects record that line with its level and category. The privacy and
 * signpost overrides outlast a single call, so the tests that set them hold a LogSettingsReset.
 */
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/Log.h"

namespace {

using kf::LogEntry;
using kf::LogLevel;

// Restores the environment-driven defaults when a test ends.
struct LogSettingsReset {
  // Being a destructor, this also runs when a fatal assertion leaves the test early.
  ~LogSettingsReset() {
    kf::overrideLogPrivacy(std::nullopt);
    kf::Signpost::overrideEnabled(std::nullopt);
  }
};

TEST(Logger, rendersArgumentsWithPrivacyByType) {
  const std::filesystem::path path = "/home/ann/Notes/Diary.md";
  const kf::Text title = u"Crème";
  const auto render = [](std::string_view format, const std::vector<kf::LogArgument>& arguments,
                         bool reveal) { return kf::renderLogMessage(format, arguments, reveal); };
  struct Rendering {
    const char* name;
    std::string_view format;
    std::vector<kf::LogArgument> arguments;
    std::string redacted;
    std::string revealed;
  };
  // Numbers, Booleans and durations are public by default, while texts and paths are private; pub
  // and priv reverse that for one argument, so priv(7) hides a number. Doubled braces print as
  // single ones, and a placeholder without an argument stays as {}. A duration of 2500
  // microseconds prints as 2.500 ms.
  const Rendering cases[] = {
      {.name = "no arguments",
       .format = "flushAllPersistence timed out at quit; proceeding",
       .redacted = "flushAllPersistence timed out at quit; proceeding",
       .revealed = "flushAllPersistence timed out at quit; proceeding"},
      {.name = "numbers public, strings private",
       .format = "loaded {} notes from {}",
       .arguments = {kf::logArgument(42), kf::logArgument(path)},
       .redacted = "loaded 42 notes from <private>",
       .revealed = "loaded 42 notes from /home/ann/Notes/Diary.md"},
      {.name = "pub and priv override the type",
       .format = "{} {} {}",
       .arguments = {kf::logArgument(kf::pub(title)), kf::logArgument(kf::priv(7)),
                     kf::logArgument(true)},
       .redacted = "Crème <private> true",
       .revealed = "Crème 7 true"},
      {.name = "doubles and durations",
       .format = "{} took {}",
       .arguments = {kf::logArgument(1.5), kf::logArgument(std::chrono::microseconds(2500))},
       .redacted = "1.5 took 2.500 ms",
       .revealed = "1.5 took 2.500 ms"},
      {.name = "braces and missing arguments",
       .format = "{{}} {} {}",
       .arguments = {kf::logArgument(kf::pub("x"))},
       .redacted = "{} x {}",
       .revealed = "{} x {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render(c.format, c.arguments, false), c.redacted);
    EXPECT_EQ(render(c.format, c.arguments, true), c.revealed);
  }
}

TEST(LogCapture, recordsLevelCategoryAndTheRenderedLine) {
  LogSettingsReset reset;
  // Set explicitly, so that the expected <private> marks don't depend on the environment.
  kf::overrideLogPrivacy(false);
  const kf::Logger lifecycle("VaultLifecycle");
  // With two arguments the logger names its own subsystem; with a category alone it gets the
  // default one seen in the entries below.
  const kf::Logger other("org.example.Other", "Probe");
  kf::LogCapture capture;
  lifecycle.debug("bind {}", kf::pub("vault-1"));
  lifecycle.info("loaded {} notes from {}", size_t{3}, std::string("/secret"));
  lifecycle.notice("plain");
  lifecycle.error("flushAllPersistence timed out at quit; proceeding");
  other.fault("broken {}", kf::priv(1));
  // Shows that a capture also records lines from other threads. Joining at once makes this line
  // arrive last and before the entries are read.
  std::thread([&] { lifecycle.info("from a worker"); }).join();

  const std::vector<LogEntry> expected = {
      {LogLevel::debug, "com.norv.Kestrow", "VaultLifecycle", "bind vault-1"},
      {LogLevel::info, "com.norv.Kestrow", "VaultLifecycle", "loaded 3 notes from <private>"},
      {LogLevel::notice, "com.norv.Kestrow", "VaultLifecycle", "plain"},
      {LogLevel::error, "com.norv.Kestrow", "VaultLifecycle",
       "flushAllPersistence timed out at quit; proceeding"},
      {LogLevel::fault, "org.example.Other", "Probe", "broken <private>"},
      {LogLevel::info, "com.norv.Kestrow", "VaultLifecycle", "from a worker"},
  };
  EXPECT_EQ(capture.entries(), expected);

  // The switch applies to the next line even though the capture is already running.
  kf::overrideLogPrivacy(true);
  lifecycle.info("path {}", std::string("/secret"));
  EXPECT_EQ(capture.messages().back(), "path /secret");
}

TEST(LogCapture, stopsRecordingWhenItEnds) {
  const kf::Logger log("Probe");
  // Captures nest: both record while both live, and the end of the inner one leaves the outer one
  // recording.
  kf::LogCapture outer;
  {
    kf::LogCapture inner;
    log.notice("both");
    EXPECT_EQ(inner.messages(), std::vector<std::string>{"both"});
  }
  log.notice("outer only");
  EXPECT_EQ(outer.messages(), (std::vector<std::string>{"both", "outer only"}));
}

TEST(Signpost, logsIntervalsAndEventsOnlyWhenEnabled) {
  LogSettingsReset reset;
  const kf::Logger log("Export");
  kf::LogCapture capture;
  kf::Signpost::overrideEnabled(false);
  { kf::Signpost quiet(log, "ExportSerialize"); }
  kf::Signpost::event(log, "LayoutPass");
  EXPECT_TRUE(capture.entries().empty());

  // An interval gives a single line that carries its elapsed time, and its scope closes before the
  // event is logged, which fixes the order of the two entries.
  kf::Signpost::overrideEnabled(true);
  { kf::Signpost interval(log, "ExportTotal"); }
  kf::Signpost::event(log, "LayoutPass");
  const auto entries = capture.entries();
  // Fatal, because the entries are indexed next.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].level, LogLevel::debug);
  // rfind with position 0 can match only at the start, so this is a prefix test. The measured time
  // varies, so only the text around it is checked.
  EXPECT_EQ(entries[0].message.rfind("signpost ExportTotal: ", 0), 0u) << entries[0].message;
  EXPECT_EQ(entries[0].message.substr(entries[0].message.size() - 3), " ms");
  EXPECT_EQ(entries[1].message, "signpost event LayoutPass");
}

TEST(Logger, writesThroughGlibWhenNothingCaptures) {
  // No capture is alive in this test, so the line goes on to standard error, which is redirected
  // before the call.
  const kf::Logger log("Probe");
  testing::internal::CaptureStderr();
  log.error("disk {} failed", kf::pub("sda"));
  const std::string written = testing::internal::GetCapturedStderr();
  // Searches rather than compares, since GLib may put text of its own around the message.
  EXPECT_NE(written.find("disk sda failed"), std::string::npos) << written;
}

}  // namespace
