/*
 * Checks the recording of timed phases, their JSON form and a running tally of durations. A
 * recorder takes named phases from several threads, and timePhase runs a callable, passes on its
 * result and records the time if given a recorder.
 */
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Json.h"
#include "platform/base/PerfRecorder.h"
#include "platform/base/PerfRecorderJson.h"

namespace {

TEST(PerfRecorder, keepsPhasesInTheOrderRecordedFromAnyThread) {
  kf::PerfRecorder recorder;
  recorder.record("Parse", 1.5);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) recorder.record("Worker", 0.25);
    });
  }
  for (auto& thread : threads) thread.join();
  const auto phases = recorder.phases();
  // One phase from this thread plus 4 threads times 100; a lost write would lower the count.
  ASSERT_EQ(phases.size(), 401u);
  EXPECT_EQ(phases.front(), (kf::PerfRecorder::Phase{.name = "Parse", .ms = 1.5}));
}

TEST(PerfRecorder, timesAPhaseOnlyWithARecorder) {
  kf::PerfRecorder recorder;
  EXPECT_EQ(kf::timePhase(&recorder, "Build", [] { return 7; }), 7);
  EXPECT_EQ(kf::timePhase(nullptr, "Build", [] { return 8; }), 8);
  const auto phases = recorder.phases();
  ASSERT_EQ(phases.size(), 1u);
  EXPECT_EQ(phases[0].name, "Build");
  EXPECT_GE(phases[0].ms, 0.0);
  // 2,500,000 nanoseconds are 2.5 milliseconds.
  EXPECT_EQ(kf::elapsedMilliseconds(1'000'000, 3'500'000), 2.5);
}

TEST(PerfRecorder, phasesRoundTripThroughJson) {
  const kf::PerfRecorder::Phase phase{.name = "Resolve", .ms = 0.125};
  const kf::Json json = kf::toJson(phase);
  const auto decoded = kf::JsonDecode<kf::PerfRecorder::Phase>::decode(json, "");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, phase);
  // An object without its ms field must fail to decode, not default to zero.
  EXPECT_FALSE(kf::JsonDecode<kf::PerfRecorder::Phase>::decode(kf::JsonObject{{"name", "x"}}, "")
                   .has_value());
}

TEST(PerfTally, countsSumsAndKeepsTheMaximum) {
  kf::PerfTally tally;
  tally.record(100, 150);
  tally.record(200, 230);
  // The durations are 50 and 30, so the sum is 80 and the maximum 50.
  EXPECT_EQ(tally, (kf::PerfTally{.count = 2, .totalNs = 80, .maxNs = 50}));

  kf::PerfTally wrapping{.count = 0, .totalNs = std::numeric_limits<uint64_t>::max(), .maxNs = 0};
  wrapping.record(0, 2);
  // The first unit added takes the sum from its maximum to 0, the second to 1.
  EXPECT_EQ(wrapping.totalNs, 1u) << "the sum wraps";
}

}  // namespace
