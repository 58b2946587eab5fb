#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/pane/AnchorFrameSink.h"

namespace kestrow::rendered {
namespace {

struct FakeHost : AnchorHost {
  uint64_t id = 0;
  std::optional<double> origin;
  FakeHost(uint64_t hostID, std::optional<double> top) : id(hostID), origin(top) {}
  [[nodiscard]] uint64_t anchorHostID() const override { return id; }
  [[nodiscard]] std::optional<double> originYInCollectionView() const override { return origin; }
};

struct Recording {
  std::map<int64_t, double> frames;
  std::vector<int64_t> published;
  std::vector<int64_t> erased;

  // Both callbacks capture this, so the recording has to stay in place for as long as the sink may
  // call them.
  void install(AnchorFrameSink& sink) {
    sink.writeFrame = [this](int64_t line, std::optional<double> y) {
      if (y) {
        frames[line] = *y;
      } else {
        frames.erase(line);
        erased.push_back(line);
      }
    };
    sink.onPublish = [this](int64_t line) { published.push_back(line); };
  }
};

TEST(AnchorFrameSink, aNewPublishErasesTheLinesTheHostNoLongerShows) {
  AnchorFrameSink sink;
  Recording rec;
  rec.install(sink);
  FakeHost host(1, 100);
  sink.publish({{4, 10}, {7, 30}}, host);
  EXPECT_EQ(rec.frames, (std::map<int64_t, double>{{4, 110}, {7, 130}}));
  EXPECT_EQ(rec.published, (std::vector<int64_t>{4, 7}));

  host.origin = 200;
  sink.publish({{7, 5}}, host);
  EXPECT_EQ(rec.frames, (std::map<int64_t, double>{{7, 205}}));
  EXPECT_EQ(rec.erased, (std::vector<int64_t>{4}));

  // An empty publish withdraws everything but keeps the host known.
  sink.publish({}, host);
  EXPECT_TRUE(rec.frames.empty());
  EXPECT_EQ(sink.publishedLinesByHost().at(1), std::set<int64_t>{});
}

TEST(AnchorFrameSink, aHostOutsideTheCollectionViewPublishesAndWithdrawsNothing) {
  AnchorFrameSink sink;
  Recording rec;
  rec.install(sink);
  FakeHost host(1, 0);
  sink.publish({{3, 12}}, host);
  host.origin.reset();
  sink.publish({{9, 1}}, host);
  EXPECT_EQ(rec.frames, (std::map<int64_t, double>{{3, 12}}));
  EXPECT_EQ(rec.published, (std::vector<int64_t>{3}));
  EXPECT_EQ(sink.publishedLinesByHost().at(1), std::set<int64_t>{3});
}

TEST(AnchorFrameSink, unpublishingOneOfTwoHostsOfALineErasesIt) {
  AnchorFrameSink sink;
  Recording rec;
  rec.install(sink);
  FakeHost first(1, 0);
  FakeHost second(2, 500);
  sink.publish({{5, 10}, {6, 20}}, first);
  sink.publish({{5, 40}}, second);
  EXPECT_EQ(rec.frames.at(5), 540) << "the later publish wins";

  sink.unpublish(first);
  EXPECT_TRUE(rec.frames.empty()) << "line 5 goes too, though the second host still shows it";
  EXPECT_FALSE(sink.publishedLinesByHost().contains(1));
  sink.unpublish(first);
  EXPECT_EQ(rec.erased.size(), 2u) << "a host unpublished twice erases nothing more";
}

TEST(AnchorFrameSink, worksWithoutCallbacks) {
  AnchorFrameSink sink;
  FakeHost host(7, 0);
  sink.publish({{1, 2}}, host);
  sink.publish({}, host);
  sink.unpublish(host);
  EXPECT_TRUE(sink.publishedLinesByHost().empty());
}

}  // namespace
}  // namespace kestrow::rendered
