/*
 * Drives EditorViewModel::localizeRemoteImages with a downloader that records what it is asked
 * for, then checks both the requests and the text left in the note. The fixture switches the
 * stored allowRemoteMedia setting on before a test and puts the old value back afterwards. Two
 * clocks are faked: the main loop's clock moves a running download forward, while the one given to
 * the view model decides whether a failed address is due again.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "tests/app/sync/SyncTestSupport.h"

namespace kestrow::editor {
namespace {

// Stores every file as "stored-<n>.png" (or fails), after `delay` seconds of main-loop time.
class FakeDownloader final : public RemoteMediaDownloader {
 public:
  kf::Task<kf::Expected<kf::Text, RemoteMediaDownloadError>> downloadRemoteMedia(
      std::string url, std::optional<std::filesystem::path> vaultURL) override {
    requests.push_back(url);
    vaultURLs.push_back(vaultURL);
    // Taken before the wait: a request arriving during the delay grows the vector, yet this one
    // keeps the number of its own place.
    const size_t number = requests.size();
    if (delay > 0) co_await kf::sleepFor(delay);
    if (failing) co_return kf::unexpected(RemoteMediaDownloadError{"HTTP 404"});
    co_return kf::Text(u"stored-") + kf::toUtf16(std::to_string(number)) + u".png";
  }

  std::vector<std::string> requests;
  std::vector<std::optional<std::filesystem::path>> vaultURLs;
  bool failing = false;
  double delay = 0;
};

class RemoteMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    kf::overrideLogPrivacy(true);
    // Read before the model overwrites the key below. An empty optional means that no value was
    // stored, and TearDown then removes the key.
    savedSetting = shortcuts::appUserDefaults().storedBool("allowRemoteMedia");
    model->remoteMediaDownloader = downloader;
    model->setAllowRemoteMedia(true);
  }
  void TearDown() override {
    if (savedSetting) {
      model->setAllowRemoteMedia(*savedSetting);
    } else {
      shortcuts::appUserDefaults().remove("allowRemoteMedia");
    }
    // Released only now because restoring the setting goes through the model. The loop then runs
    // past the two seconds a download takes here, so leftover tasks end while the downloader still
    // exists.
    model.reset();
    loop.advance(5);
    kf::overrideLogPrivacy(std::nullopt);
  }

  // One pass, run to its end.
  void localize() {
    // A failed ASSERT leaves this helper only; the calling test carries on with its own checks.
    ASSERT_TRUE(sync::synctest::runTask(
        [this]() -> kf::Task<void> { co_await model->localizeRemoteImages(); }));
  }

  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 795268800}};
  std::shared_ptr<FakeDownloader> downloader = std::make_shared<FakeDownloader>();
  std::shared_ptr<EditorViewModel> model = EditorViewModel::create(clock);
  std::optional<bool> savedSetting;
};

TEST_F(RemoteMedia, downloadsPublicMediaAddressesAndPointsTheirLinesAtTheStoredFiles) {
  struct Line {
    const char16_t* text;
    const char* requested;  // null: left alone
    const char16_t* rewritten;
  };
  // The rows become one note, so their order fixes the numbers: the two requested addresses are
  // requests 1 and 2 and give stored-1 and stored-2. The second row also shows that a rewritten
  // line loses its indentation and trailing tab. An upper-case extension is accepted, an
  // upper-case scheme is not.
  const Line lines[] = {
      {u"@ https://example.com/a.PNG", "https://example.com/a.PNG", u"@ stored-1.png"},
      {u"  @ https://example.com/b.png?size=2\t", "https://example.com/b.png?size=2",
       u"@ stored-2.png"},
      {u"@ HTTPS://example.com/c.png", nullptr, nullptr},
      {u"@ https://example.com/page.html", nullptr, nullptr},
      {u"@ https://example.com/d.png and a caption", nullptr, nullptr},
      {u"@ http://127.0.0.1/e.png", nullptr, nullptr},
      {u"@ http://localhost/f.png", nullptr, nullptr},
      {u"@ http://[::1]/g.png", nullptr, nullptr},
      {u"@ https://printer.local/h.png", nullptr, nullptr},
      {u"@ http://192.168.1.4/i.png", nullptr, nullptr},
      {u"see https://example.com/j.png", nullptr, nullptr},
      {u"@ https://example.com/a.PNG", nullptr, u"@ stored-1.png"},  // the same file, once
  };
  kf::Text text;
  kf::Text expected;
  std::vector<std::string> expectedRequests;
  for (const Line& line : lines) {
    if (!text.empty()) {
      text += u"\n";
      expected += u"\n";
    }
    text += line.text;
    expected += line.rewritten != nullptr ? line.rewritten : line.text;
    if (line.requested != nullptr) expectedRequests.emplace_back(line.requested);
  }
  model->setDeps(Dependencies{.vaultManager = std::make_shared<vault::VaultManager>(
                                  "/vault", std::make_shared<vault::WriteEchoTracker>())});
  model->setText(text);
  localize();
  EXPECT_EQ(downloader->requests, expectedRequests);
  EXPECT_EQ(model->text.get(), expected);
  EXPECT_EQ(downloader->vaultURLs.front(), std::filesystem::path("/vault"));
  EXPECT_TRUE(model->activeDownloads.get().empty());
}

TEST_F(RemoteMedia, withTheSettingOffNothingIsReadOrFetched) {
  model->setAllowRemoteMedia(false);
  model->setText(u"@ https://example.com/a.png");
  localize();
  EXPECT_TRUE(downloader->requests.empty());
  EXPECT_EQ(model->text.get(), u"@ https://example.com/a.png");
}

TEST_F(RemoteMedia, anEditDuringADownloadIsKeptAndTheAddressIsNotFetchedTwice) {
  downloader->delay = 2;
  model->setText(u"@ https://example.com/a.png\nfirst");
  const kf::TaskHandle pass =
      kf::spawnMain([this]() -> kf::Task<void> { co_await model->localizeRemoteImages(); });
  loop.advance(1);
  EXPECT_EQ(model->activeDownloads.get(), (std::set<kf::Text>{u"https://example.com/a.png"}));
  // A second pass meanwhile skips what is being fetched.
  localize();
  EXPECT_EQ(downloader->requests.size(), 1U);
  model->setText(u"typed\n  @ https://example.com/a.png\nfirst");
  loop.advance(2);
  ASSERT_TRUE(pass.isFinished());
  EXPECT_EQ(model->text.get(), u"typed\n@ stored-1.png\nfirst");
}

TEST_F(RemoteMedia, aFailingAddressIsLoggedAndTriedAgainAfterAGrowingPause) {
  downloader->failing = true;
  model->setText(u"@ https://example.com/a.png");
  kf::LogCapture capture;
  localize();
  EXPECT_EQ(
      capture.messages(),
      std::vector<std::string>{"Image download failed for https://example.com/a.png: HTTP 404"});
  EXPECT_EQ(model->text.get(), u"@ https://example.com/a.png");

  // Seconds after the first failure -> whether that pass asks again.
  const std::pair<double, bool> passes[] = {
      {1, false},
      {EditorViewModel::remoteMediaRetryDelay, true},
      {EditorViewModel::remoteMediaRetryDelay + 1, false},  // now waits twice as long
      {3 * EditorViewModel::remoteMediaRetryDelay, true},
  };
  const double start = clock.now().secondsSinceReference;
  size_t asked = 1;
  for (const auto& [after, retried] : passes) {
    SCOPED_TRACE(after);
    clock.set(kf::Date{.secondsSinceReference = start + after});
    localize();
    if (retried) ++asked;
    EXPECT_EQ(downloader->requests.size(), asked);
  }
}

}  // namespace
}  // namespace kestrow::editor
