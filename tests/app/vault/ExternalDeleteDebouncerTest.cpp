/*
 * Drives ExternalDeleteDebouncer on a fake clock and records which paths it commits and when. A
 * table of timed steps schedules, cancels or destroys the debouncer and compares the commits with
 * times counted from the start of the case. The last test schedules again from inside the commit
 * callback.
 */
#include <gtest/gtest.h>

#include "app/vault/ExternalDeleteDebouncer.h"
#include "platform/base/MainLoop.h"

namespace kestrow::vault {
namespace {

// The time is a whole number of seconds so that commits can be compared exactly; adding 0.5 before
// the cast rounds a clock value such as 29.9999 to 30 where the cast alone would give 29.
struct Committed {
  std::string path;
  int64_t atSeconds = 0;
  bool operator==(const Committed&) const = default;
};

class ExternalDeleteDebouncerTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock clock;
  std::vector<Committed> commits;
  // Declared last, so it is destroyed first, while `commits` and `clock`, which its callback uses,
  // still exist.
  std::unique_ptr<ExternalDeleteDebouncer> debouncer = make();

  std::unique_ptr<ExternalDeleteDebouncer> make() {
    return std::make_unique<ExternalDeleteDebouncer>([this](const std::string& path) {
      commits.push_back({path, static_cast<int64_t>(clock.elapsed() + 0.5)});
    });
  }
};

TEST_F(ExternalDeleteDebouncerTest, commitsOnceAWindowAfterTheLastSchedule) {
  enum class Op { schedule, cancel, cancelAll, release };
  struct Step {
    // Seconds since the start of the case, not since the step before; steps must be listed in
    // rising order.
    double at;
    Op op;
    std::string path = {};
  };
  struct Case {
    const char* title;
    std::vector<Step> steps;
    std::vector<Committed> expected;
  };
  const Case cases[] = {
      {.title = "one deletion commits after 30 s",
       .steps = {{0, Op::schedule, "/v/a"}},
       .expected = {{"/v/a", 30}}},
      {.title = "scheduled twice commits once, 30 s after the second",
       .steps = {{0, Op::schedule, "/v/a"}, {10, Op::schedule, "/v/a"}},
       .expected = {{"/v/a", 40}}},
      {.title = "paths have their own windows",
       .steps = {{0, Op::schedule, "/v/a"}, {5, Op::schedule, "/v/b"}},
       .expected = {{"/v/a", 30}, {"/v/b", 35}}},
      {.title = "cancelled at 29 s commits nothing; cancelling another path does nothing",
       .steps = {{0, Op::schedule, "/v/a"}, {1, Op::cancel, "/v/zzz"}, {29, Op::cancel, "/v/a"}},
       .expected = {}},
      {.title = "cancel all drops every pending path, later ones still commit",
       .steps = {{0, Op::schedule, "/v/a"},
                 {1, Op::schedule, "/v/b"},
                 {2, Op::cancelAll},
                 {3, Op::schedule, "/v/c"}},
       .expected = {{"/v/c", 33}}},
      {.title = "a released debouncer commits nothing",
       .steps = {{0, Op::schedule, "/v/a"}, {1, Op::release}},
       .expected = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    commits.clear();
    // A new debouncer for each case, as the one before may have been released or still hold state.
    debouncer = make();
    const double start = clock.elapsed();
    double now = 0;
    for (const auto& step : c.steps) {
      // Advances by the difference: steps at 0 and 10 move the clock by 0 and then by 10.
      clock.advance(step.at - now);
      now = step.at;
      switch (step.op) {
        case Op::schedule:
          debouncer->schedule(step.path);
          break;
        case Op::cancel:
          debouncer->cancel(step.path);
          break;
        case Op::cancelAll:
          debouncer->cancelAll();
          break;
        case Op::release:
          debouncer.reset();
          break;
      }
    }
    // Far longer than the 30 s window, so a commit that should not come would have come by now.
    clock.advance(100);
    // The clock runs on between cases. With a start of 100, a commit at 140 becomes the expected
    // 40.
    for (auto& commit : commits) commit.atSeconds -= static_cast<int64_t>(start + 0.5);
    EXPECT_EQ(commits, c.expected);
    // The release step leaves a null pointer, which must not be asked.
    if (debouncer) {
      EXPECT_FALSE(debouncer->isPending("/v/a"));
    }
  }
}

TEST_F(ExternalDeleteDebouncerTest, aCommitMayScheduleAgain) {
  debouncer = std::make_unique<ExternalDeleteDebouncer>([this](const std::string& path) {
    commits.push_back({path, static_cast<int64_t>(clock.elapsed() + 0.5)});
    // Only the first commit schedules again. The new window counts from that commit, giving 30 and
    // 60; without the condition a third would come at 90, within the 100 s advanced below.
    if (commits.size() == 1) debouncer->schedule(path);
  });
  const auto start = static_cast<int64_t>(clock.elapsed() + 0.5);
  debouncer->schedule("/v/a");
  EXPECT_TRUE(debouncer->isPending("/v/a"));
  clock.advance(100);
  EXPECT_EQ(commits, (std::vector<Committed>{{"/v/a", start + 30}, {"/v/a", start + 60}}));
}

}  // namespace
}  // namespace kestrow::vault
