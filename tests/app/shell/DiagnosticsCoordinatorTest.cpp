#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/DiagnosticsCoordinator.h"
#include "platform/base/Defaults.h"
#include "platform/base/Log.h"
#include "platform/base/Uuid.h"

namespace kestrow::shell {
namespace {

namespace Scrub = DiagnosticsScrubbing;

const Scrub::Paths paths{.container = "/home/someone/.var/app/com.norv.Kestrow",
                         .support = "/home/someone/.local/share/Kestrow"};

// Keeps what the gate hands the client, running the client's hooks as a real one would.
class RecordingClient final : public CrashReportClient {
 public:
  struct Record {
    std::vector<CrashReportOptions> starts;
    int closes = 0;
    std::vector<std::string> users;
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::pair<DiagnosticsError, std::optional<kf::PlistDictionary>>> errors;
    std::vector<Breadcrumb> breadcrumbs;
  };
  explicit RecordingClient(std::shared_ptr<Record> record) : record_(std::move(record)) {}
  void start(CrashReportOptions options) override { record_->starts.push_back(options); }
  void close() override { ++record_->closes; }
  void setUser(const std::string& id) override { record_->users.push_back(id); }
  void setTag(const std::string& key, const std::string& value) override {
    record_->tags.emplace_back(key, value);
  }
  void captureError(const DiagnosticsError& error,
                    const std::optional<kf::PlistDictionary>& context) override {
    record_->errors.emplace_back(error, context);
  }
  void addBreadcrumb(Breadcrumb breadcrumb) override {
    record_->starts.back().beforeBreadcrumb(breadcrumb);
    record_->breadcrumbs.push_back(std::move(breadcrumb));
  }

 private:
  std::shared_ptr<Record> record_;
};

class Recorder final : public DiagnosticsTestRecording {
 public:
  void recordBreadcrumb(const std::string& category, const std::string&, BreadcrumbLevel,
                        const kf::PlistDictionary&) override {
    categories.push_back(category);
  }
  void recordError(const DiagnosticsError& error,
                   const std::optional<kf::PlistDictionary>&) override {
    errors.push_back(error);
  }
  std::vector<std::string> categories;
  std::vector<DiagnosticsError> errors;
};

class DiagnosticsTest : public ::testing::Test {
 protected:
  explicit DiagnosticsTest(std::optional<std::string> endpoint = "https://reports.example/1")
      : store_("diagnostics-test", "/nonexistent-kestrow-settings"),
        gate_(store_,
              BundleInfo{.shortVersion = "2.1", .version = "57", .crashReportEndpoint = endpoint},
              std::make_unique<RecordingClient>(record_), paths) {}

  std::shared_ptr<RecordingClient::Record> record_ = std::make_shared<RecordingClient::Record>();
  kf::Defaults store_;
  DiagnosticsCoordinator gate_;
};

class DiagnosticsWithoutEndpointTest : public DiagnosticsTest {
 protected:
  DiagnosticsWithoutEndpointTest() : DiagnosticsTest(std::string()) {}
};

TEST_F(DiagnosticsTest, theLaunchGateStartsNothingUntilTheUserAllowsReports) {
  kf::LogCapture log;
  gate_.start();
  EXPECT_FALSE(gate_.isStarted());
  EXPECT_TRUE(record_->starts.empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>{
                                "Crash reporting disabled by the user; the client is not started"});
  EXPECT_EQ(store_.object("sendCrashReports"), kf::PlistValue(false));  // registered

  gate_.capture(DiagnosticsError{.description = "dropped"});
  gate_.breadcrumb("noteOpen", "loadNote", BreadcrumbLevel::info);
  EXPECT_TRUE(record_->errors.empty());
}

TEST_F(DiagnosticsTest, aStartedClientGetsTheFixedOptionsAUserAndTheDistributionTag) {
  store_.set("sendCrashReports", true);
  gate_.start();
  gate_.startSDK();  // already running: nothing more
  ASSERT_EQ(record_->starts.size(), 1u);
  const CrashReportOptions& options = record_->starts[0];
  EXPECT_EQ(options.endpoint, "https://reports.example/1");
  EXPECT_EQ(options.releaseName, "com.norv.Kestrow@2.1+57");
  EXPECT_EQ(options.environment, "direct");
  EXPECT_TRUE(options.enableAutoSessionTracking && options.enableAppHangTracking &&
              options.attachStacktrace);
  EXPECT_FALSE(options.enableCaptureFailedRequests || options.sendDefaultPii ||
               options.enableSwizzling);
  EXPECT_EQ(options.maxBreadcrumbs, 50);
  EXPECT_EQ(options.tracesSampleRate, 0.0);
  ASSERT_EQ(record_->users.size(), 1u);
  EXPECT_TRUE(kf::Uuid::parse(std::string_view(record_->users[0])));
  EXPECT_EQ(record_->users[0], gate_.installID());
  EXPECT_EQ(record_->tags,
            (std::vector<std::pair<std::string, std::string>>{{"distribution", "direct"}}));

  gate_.capture(DiagnosticsError{.description = "e"}, kf::PlistDictionary{{"count", 2}});
  ASSERT_EQ(record_->errors.size(), 1u);
  EXPECT_EQ(record_->errors[0].second, (kf::PlistDictionary{{"count", 2}}));

  gate_.breadcrumb("noteOpen", "loadNote", BreadcrumbLevel::info,
                   {{"title", "Plan"}, {"folder", paths.support + "/Vault/Work"}});
  ASSERT_EQ(record_->breadcrumbs.size(), 1u);
  EXPECT_EQ(record_->breadcrumbs[0],
            (Breadcrumb{.level = BreadcrumbLevel::info,
                        .category = "noteOpen",
                        .message = "loadNote",
                        .data = kf::PlistDictionary{{"folder", "<app-support>/Vault/Work"}}}));

  gate_.stopSDK();
  gate_.stopSDK();
  EXPECT_EQ(record_->closes, 1);
  gate_.capture(DiagnosticsError{.description = "after stop"});
  EXPECT_EQ(record_->errors.size(), 1u);
  gate_.startSDK();  // possible again after a stop
  EXPECT_EQ(record_->starts.size(), 2u);
}

TEST_F(DiagnosticsTest, aRecorderTakesReportsInPlaceOfTheClient) {
  auto recorder = std::make_shared<Recorder>();
  gate_.setTestRecorder(recorder);
  gate_.capture(DiagnosticsError{.description = "e"});
  gate_.breadcrumb("automation", "unknown action", BreadcrumbLevel::warning);
  EXPECT_EQ(recorder->errors.size(), 1u);
  EXPECT_EQ(recorder->categories, std::vector<std::string>{"automation"});
  EXPECT_TRUE(record_->errors.empty());
}

TEST_F(DiagnosticsTest, anOverrideEndpointAndCacheFolderWin) {
  gate_.setSDKOverrides(
      DiagnosticsSDKOverrides{.dsn = "https://other.example/2", .cacheDirectoryPath = "/c"});
  gate_.startSDK();
  ASSERT_EQ(record_->starts.size(), 1u);
  EXPECT_EQ(record_->starts[0].endpoint, "https://other.example/2");
  EXPECT_EQ(record_->starts[0].cacheDirectoryPath, std::filesystem::path("/c"));
}

TEST_F(DiagnosticsTest, theInstallationIdentifierIsKeptUntilRemoved) {
  store_.set("diagnosticsInstallId", "KEPT");
  EXPECT_EQ(gate_.installID(), "KEPT");
  store_.remove("diagnosticsInstallId");
  const std::string fresh = gate_.installID();
  EXPECT_NE(fresh, "KEPT");
  EXPECT_EQ(fresh, kf::Uuid::parse(std::string_view(fresh))->string());  // upper case
  EXPECT_EQ(gate_.installID(), fresh);
}

TEST_F(DiagnosticsWithoutEndpointTest, anAllowedClientWithoutEndpointStaysOff) {
  store_.set("sendCrashReports", true);
  kf::LogCapture log;
  gate_.start();
  EXPECT_FALSE(gate_.isStarted());
  EXPECT_TRUE(record_->starts.empty());
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].level, kf::LogLevel::error);
  gate_.capture(DiagnosticsError{.description = "dropped"});
  EXPECT_TRUE(record_->errors.empty());
}

TEST(DiagnosticsCoordinator, releaseNamesFallBackToZeroVersions) {
  EXPECT_EQ(DiagnosticsCoordinator::releaseName({.shortVersion = "2.1", .version = "57"}),
            "com.norv.Kestrow@2.1+57");
  EXPECT_EQ(DiagnosticsCoordinator::releaseName({}), "com.norv.Kestrow@0.0.0+0");
}

TEST(DiagnosticsScrubbing, redactsAppFoldersAndAutomationQueries) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {.text = paths.support + "/x.json", .expected = "<app-support>/x.json"},
      {.text = "a " + paths.container + "/data and " + paths.container,
       .expected = "a <container>/data and <container>"},
      {.text = "open kestrow://open?name=Plan now", .expected = "open kestrow://<redacted> now"},
      {.text = "kestrow://open?name=A\tkestrow://new?x=1",
       .expected = "kestrow://<redacted>\tkestrow://<redacted>"},
      {.text = "see kestrow://open now", .expected = "see kestrow://open now"},
      {.text = "kestrow://a b?c kestrow://d?e", .expected = "kestrow://a b?c kestrow://<redacted>"},
      {.text = "/home/other/.local/share/Kestrow", .expected = "/home/other/.local/share/Kestrow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Scrub::redact(c.text, paths), c.expected);
  }
}

TEST(DiagnosticsScrubbing, truncatesLongTextsAtWholeCharacters) {
  EXPECT_EQ(Scrub::truncate(std::string(256, 'a')), std::string(256, 'a'));
  EXPECT_EQ(Scrub::truncate(std::string(300, 'a')), std::string(256, 'a') + "…");
  // 150 two-byte letters: 128 fit in 256 bytes.
  std::string letters;
  for (int i = 0; i < 150; ++i) letters += "é";
  std::string expected;
  for (int i = 0; i < 128; ++i) expected += "é";
  EXPECT_EQ(Scrub::truncate(letters), expected + "…");
  // "e" and a combining accent form one character: never split between them.
  std::string combined = std::string(255, 'x') + "e\u0301";
  EXPECT_EQ(Scrub::truncate(combined), std::string(255, 'x') + "…");
}

TEST(DiagnosticsScrubbing, dictionariesLoseSensitiveKeysAndScrubTheRestDeeply) {
  const kf::PlistDictionary data{
      {"title", "Plan"},
      {"count", 3},
      {"note", "secret"},
      {"body", "b"},
      {"selection", "s"},
      {"clipboard", "c"},
      {"vaultPath", "/home/someone/Notes"},
      {"path", "Work/Plan"},
      {"Title", "kept: keys match exactly"},
      {"url", "kestrow://open?name=Plan"},
      {"long", std::string(300, 'a')},
      {"nested", kf::PlistDictionary{{"title", "t"}, {"file", paths.support + "/db"}}},
      {"list", kf::PlistArray{kf::PlistValue("kestrow://x?y"), kf::PlistValue(true)}},
  };
  const kf::PlistDictionary expected{
      {"count", 3},
      {"Title", "kept: keys match exactly"},
      {"url", "kestrow://<redacted>"},
      {"long", std::string(256, 'a') + "…"},
      {"nested", kf::PlistDictionary{{"file", "<app-support>/db"}}},
      {"list", kf::PlistArray{kf::PlistValue("kestrow://<redacted>"), kf::PlistValue(true)}},
  };
  EXPECT_EQ(Scrub::scrubDictionary(data, paths), expected);
}

TEST(DiagnosticsScrubbing, theEventHookRedactsTheMessageWithoutCuttingIt) {
  const std::string longMessage = std::string(300, 'm') + " kestrow://open?name=Plan";
  CrashEvent event{.message = longMessage,
                   .extra = {{"title", "t"}, {"n", 1}},
                   .contexts = {{"context", {{"body", "b"}, {"where", paths.support}}}}};
  Scrub::scrubEvent(event, paths);
  EXPECT_EQ(event, (CrashEvent{.message = std::string(300, 'm') + " kestrow://<redacted>",
                               .extra = {{"n", 1}},
                               .contexts = {{"context", {{"where", "<app-support>"}}}}}));
}

}  // namespace
}  // namespace kestrow::shell
