/*
 * Checks how Things requests are split into batches that fit a URL, and how those URLs are opened
 * one after the other. The batch tests use titles of known length and read the result as positions
 * in the input. The export tests run buildThingsURLs on a fake main loop with an opener that notes
 * the time of each call, so the pause between URLs can be measured without waiting.
 */
#include <memory>

#include <gtest/gtest.h>

#include "app/export/tasks/ThingsTaskExport.h"
#include "app/export/urls/URLOpening.h"
#include "platform/base/MainLoop.h"
#include "tests/app/export/tasks/TaskTestSupport.h"

namespace kestrow::exporting {
namespace {

using testing::task;

// Says which schemes have an application; records what was opened and when.
class TimedOpener final : public UrlOpener {
 public:
  // Keeps a reference to the clock, which must outlive the opener. In the fixture below loop is
  // declared before opener and so is destroyed after it.
  TimedOpener(const kf::FakeMainLoopClock& clock, bool installed)
      : clock_(clock), installed_(installed) {}
  [[nodiscard]] bool hasApplicationFor(const std::string& url) const override {
    return installed_ && url.starts_with("things:");
  }
  // Records the URL and reports success whether or not an application is installed, so an empty
  // list proves that open wasn't called.
  [[nodiscard]] bool open(const std::string& url) override {
    opened.push_back({url, clock_.elapsed()});
    return true;
  }
  struct Opened {
    std::string url;
    double at;
  };
  std::vector<Opened> opened;

 private:
  const kf::FakeMainLoopClock& clock_;
  bool installed_;
};

// Each title is one letter repeated, and each request gets the next letter. Titles are therefore
// distinct even at equal length, which spans() needs to find them again.
std::vector<ThingsTaskRequest> requestsOfLengths(const std::vector<size_t>& lengths) {
  std::vector<ThingsTaskRequest> requests;
  char16_t letter = u'a';
  for (const size_t length : lengths) {
    requests.push_back(ThingsTaskRequest{.title = kf::Text(length, letter++)});
  }
  return requests;
}

// The batches as 1-based positions of their first and last request.
std::vector<std::pair<size_t, size_t>> spans(
    const std::vector<std::vector<ThingsTaskRequest>>& batches,
    const std::vector<ThingsTaskRequest>& all) {
  std::vector<std::pair<size_t, size_t>> out;
  for (const auto& batch : batches) {
    const auto position = [&](const ThingsTaskRequest& request) {
      for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].title == request.title) return i + 1;
      }
      // 0 marks a title that isn't in the input; real positions start at 1.
      return size_t{0};
    };
    // Reads both ends of the batch, so a batch may not be empty.
    out.emplace_back(position(batch.front()), position(batch.back()));
  }
  return out;
}

TEST(ThingsBatches, halveWhatDoesNotFitKeepingOrder) {
  using Spans = std::vector<std::pair<size_t, size_t>>;
  // 35000 letters are too long for one URL. Five requests are cut after 5 / 2 = 2, and the halves
  // of 14000 and 21000 letters fit.
  const auto halves = requestsOfLengths({7000, 7000, 7000, 7000, 7000});
  EXPECT_EQ(spans(splitThingsBatches(halves, std::nullopt), halves), (Spans{{1, 2}, {3, 5}}));
  // The second half, 30000 letters and more once written as JSON, is still too long. It is cut
  // again after 3 / 2 = 1, which leaves 12000 letters alone and the two of 9000 together.
  const auto uneven = requestsOfLengths({7000, 7000, 12000, 9000, 9000});
  EXPECT_EQ(spans(splitThingsBatches(uneven, std::nullopt), uneven),
            (Spans{{1, 2}, {3, 3}, {4, 5}}));
  // A single request can't be halved, so the one of 40000 letters stays a batch of its own, over
  // the limit. It isn't dropped, and the next one still follows.
  const auto tooLong = requestsOfLengths({40000, 10});
  EXPECT_EQ(spans(splitThingsBatches(tooLong, std::nullopt), tooLong), (Spans{{1, 1}, {2, 2}}));
  EXPECT_TRUE(splitThingsBatches({}, std::nullopt).empty());
}

class ThingsExportTest : public ::testing::Test, protected testing::TaskDates {
 protected:
  void TearDown() override { installUrlOpener(nullptr); }

  // Each run installs a new opener, so opened holds the URLs of the latest run alone.
  ExportResult run(std::vector<TaskExportItem> items, bool installed = true,
                   std::optional<kf::Text> folder = std::nullopt) {
    opener = std::make_shared<TimedOpener>(loop, installed);
    installUrlOpener(opener);
    ExportDestination destination{.presetId = u"things", .displayName = u"Things"};
    destination.folder = std::move(folder);
    std::optional<ExportResult> result;
    kf::spawnMain([&]() -> kf::Task<void> {
      result =
          co_await buildThingsURLs(std::move(items), destination, markup::MetadataValues::empty(),
                                   testing::plainContext(), dates);
    });
    // Five seconds of fake time must cover the pauses between the batches; otherwise the result
    // reads "did not finish".
    loop.advance(5);
    return result.value_or(ExportFailure{.message = u"did not finish"});
  }

  kf::FakeMainLoopClock loop;
  std::shared_ptr<TimedOpener> opener;
};

TEST_F(ThingsExportTest, aShortListGoesInOneURL) {
  EXPECT_EQ(run({task(u"Buy milk")}), ExportResult(ExportSuccess{}));
  ASSERT_EQ(opener->opened.size(), 1U);
  // The encoded start is "[{", an array with an object in it.
  EXPECT_TRUE(opener->opened[0].url.starts_with("things:///json?data=%5B%7B"));
  EXPECT_NE(opener->opened[0].url.find("Buy%20milk"), std::string::npos);
}

TEST_F(ThingsExportTest, anEmptyListStillOpensOneURL) {
  EXPECT_EQ(run({}), ExportResult(ExportSuccess{}));
  ASSERT_EQ(opener->opened.size(), 1U);
  // The encoded payload is "[]".
  EXPECT_EQ(opener->opened[0].url, "things:///json?data=%5B%5D");
}

// A folder of spaces must not end up as a list name. The word is looked for in the whole URL, so a
// key such as checklist-items would be found as well; the task has no sub-tasks.
TEST_F(ThingsExportTest, aBlankFolderIsNoList) {
  EXPECT_EQ(run({task(u"t")}, true, u"   "), ExportResult(ExportSuccess{}));
  EXPECT_EQ(opener->opened.at(0).url.find("list"), std::string::npos);
}

// Uses the sizes of the first batch test, so the first URL carries the tasks a and b and the
// second c to e.
TEST_F(ThingsExportTest, batchesOpenInOrderAPauseApart) {
  std::vector<TaskExportItem> items;
  for (const char16_t letter : {u'a', u'b', u'c', u'd', u'e'}) {
    items.push_back(task(kf::Text(7000, letter)));
  }
  EXPECT_EQ(run(items), ExportResult(ExportSuccess{}));
  ASSERT_EQ(opener->opened.size(), 2U);
  EXPECT_NE(opener->opened[0].url.find("aaaa"), std::string::npos);
  EXPECT_NE(opener->opened[1].url.find("eeee"), std::string::npos);
  // The first URL is opened at once; the pause lies between URLs and doesn't delay the start.
  EXPECT_DOUBLE_EQ(opener->opened[0].at, 0);
  EXPECT_NEAR(opener->opened[1].at, thingsURLPause, 1e-6);
  for (const auto& opened : opener->opened) EXPECT_LE(opened.url.size(), thingsURLLengthLimit);
}

// Three titles of 20000 letters need several batches. The first one that can't be opened ends the
// export with one plain failure, not a partial result, and open isn't called.
TEST_F(ThingsExportTest, withoutThingsTheFirstURLFails) {
  std::vector<TaskExportItem> items;
  for (const char16_t letter : {u'a', u'b', u'c'}) items.push_back(task(kf::Text(20000, letter)));
  EXPECT_EQ(run(items, false),
            ExportResult(ExportFailure{.message = kf::Text(u"Things is not installed")}));
  EXPECT_TRUE(opener->opened.empty());
}

}  // namespace
}  // namespace kestrow::exporting
